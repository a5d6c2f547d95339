# Shared by the toolchain files of this folder: a cross build on Debian 12
# against the target's multiarch packages (dpkg --add-architecture; the
# libraries in /usr/lib/<triplet>, the headers in /usr/include), with the
# Debian cross compiler, and qemu-user to run what the build or the tests
# execute. The caller sets CMAKE_SYSTEM_PROCESSOR, NEMBRA_TRIPLET and
# NEMBRA_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${NEMBRA_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${NEMBRA_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${NEMBRA_TRIPLET})

# The target's files live in the host's own tree, under the multiarch
# folders: the root is /, programs come from the host, and libraries,
# headers and CMake packages are looked for in the target's folders only
# (CMAKE_LIBRARY_ARCHITECTURE keeps the amd64 ones out).
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers with the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${NEMBRA_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Qt's build tools (moc, rcc, uic) stay the host's: qt6-base-dev-tools,
# whose CMake packages are in the host's multiarch folder.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
  OUTPUT_VARIABLE nembra_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${nembra_build_multiarch}/cmake
  CACHE PATH "The CMake packages of the host's Qt tools")

# Programs of this build that the build itself runs (the manual page writer)
# and the unit tests run under qemu-user, without binfmt: -L / finds the
# target's loader and libraries in the multiarch folders.
set(CMAKE_CROSSCOMPILING_EMULATOR ${NEMBRA_QEMU} -L /)
