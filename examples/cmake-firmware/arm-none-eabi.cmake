# Bare-metal Arm Cortex-M with Debian's gcc-arm-none-eabi. CMake finds the
# matching nm (arm-none-eabi-nm) from the compiler's name.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)

# No C library to link a test program against: check the compiler by
# building a static library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Programs, nmtonoi among them, run on the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
