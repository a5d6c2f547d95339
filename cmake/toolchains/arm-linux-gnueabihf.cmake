# armhf (32-bit Raspberry Pi OS, Debian armhf): cmake -DCMAKE_TOOLCHAIN_FILE=this.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(NEMBRA_TRIPLET arm-linux-gnueabihf)
set(NEMBRA_QEMU /usr/bin/qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
