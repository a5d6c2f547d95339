# arm64 (64-bit Raspberry Pi OS, Debian arm64): cmake -DCMAKE_TOOLCHAIN_FILE=this.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(NEMBRA_TRIPLET aarch64-linux-gnu)
set(NEMBRA_QEMU /usr/bin/qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
