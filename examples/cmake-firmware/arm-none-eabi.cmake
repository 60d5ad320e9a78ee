# Bare-metal Arm Cortex-M with Debian's gcc-arm-none-eabi. CMake finds the
# matching nm (arm-none-eabi-nm) from the compiler's name and sets CMAKE_NM
# to it, which the command file step runs; a toolchain file may also set
# CMAKE_NM itself.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)

# No C library to link a test program against: check the compiler by
# building a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Libraries, headers and CMake packages for the target come from the
# toolchain's own folder only; programs, nmtonoi among them, run on the
# build machine. So find_package(NmToNoi) does not look in /usr or
# /usr/local: name the installed package's folder with -DNmToNoi_DIR.
set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
