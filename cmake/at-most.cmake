# Fails unless FILE is at most MAX bytes:
#   cmake -DFILE=path -DMAX=bytes -P at-most.cmake
file(SIZE ${FILE} size)
if(size GREATER MAX)
  message(FATAL_ERROR "${FILE} is ${size} bytes, more than ${MAX}")
endif()
message(STATUS "${FILE} is ${size} bytes, at most ${MAX}")
