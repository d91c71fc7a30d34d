# 32-bit ARM, ARMv7 with hardware floating point (armhf).
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(VELKA_TRIPLE arm-linux-gnueabihf)
set(VELKA_QEMU arm)
set(VELKA_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
