# Cross-compiles for Linux on another machine with Debian's cross compilers
# (g++-<triple>); what it builds runs here under qemu's user-mode emulator
# (qemu-user-static). Each machine's file sets VELKA_TRIPLE, VELKA_QEMU,
# VELKA_DEB_ARCH and CMAKE_SYSTEM_PROCESSOR, then includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VELKA_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VELKA_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VELKA_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests link every program statically (the presets' VELKA_STATIC): a
# dynamic one would need the machine's loader and libraries under qemu. The
# Debian package for arm64 is linked as usual, against arm64's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${VELKA_QEMU}-static)
