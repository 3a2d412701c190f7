# Cross build for 64-bit ARM Linux with Debian's cross compiler and the arm64
# libraries of a multiarch system (dpkg --add-architecture arm64). The
# programs it builds run here under qemu's user-mode emulator, so ctest runs
# the arm64 tests on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: headers in /usr/include, libraries and their CMake packages in
# /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# No -L: qemu then loads the arm64 libraries where the program's own loader
# finds them, the multiarch ones, and never mixes in the cross toolchain's C
# library from /usr/aarch64-linux-gnu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 CACHE STRING "What runs the arm64 programs on this machine")
