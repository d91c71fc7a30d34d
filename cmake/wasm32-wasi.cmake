# Builds for WebAssembly with WASI preview 1, with clang 14, lld and
# Debian's wasm32 C and C++ libraries (.ci/run names their packages); the
# module runs under Node's WASI (the runner wasi/velka.mjs) and binaryen's
# wasm-opt makes it small.
set(CMAKE_SYSTEM_NAME Generic)  # CMake 3.25 knows no WASI platform
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Debian's wasm32 C++ libraries are built without exceptions.
set(CMAKE_CXX_FLAGS_INIT -fno-exceptions)
set(CMAKE_CROSSCOMPILING_EMULATOR node ${CMAKE_CURRENT_LIST_DIR}/../wasi/velka.mjs)
