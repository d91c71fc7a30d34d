# 64-bit ARM (arm64).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELKA_TRIPLE aarch64-linux-gnu)
set(VELKA_QEMU aarch64)
set(VELKA_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
