# Cross build for arm64 (AArch64) on an amd64 Debian machine: Debian's cross compilers
# (crossbuild-essential-arm64) and the arm64 development packages installed beside the
# amd64 ones (multiarch: libraries in /usr/lib/aarch64-linux-gnu). Programs that the
# build or the tests run go through qemu-user (scripts/install-deps.sh --arm64).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
find_program(RR_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(RR_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RR_QEMU_AARCH64})
endif()
# Only the arm64 libraries and headers, never the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
