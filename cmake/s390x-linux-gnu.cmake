# IBM Z (s390x), big-endian.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VELKA_TRIPLE s390x-linux-gnu)
set(VELKA_QEMU s390x)
set(VELKA_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
