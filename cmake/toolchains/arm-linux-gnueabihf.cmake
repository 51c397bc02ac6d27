# Linux on 32-bit ARM, hard-float ABI: ARMv7-A with VFPv3-D16, so that it loads without NEON (the NEON
# kernel is compiled apart and chosen at run time). Tests run under qemu-arm with the cross sysroot as the
# library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ZEL_ARM_TRIPLE arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${ZEL_ARM_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZEL_ARM_TRIPLE}-g++)

set(ZEL_ARM_FLAGS "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${ZEL_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ZEL_ARM_FLAGS}")

set(CMAKE_FIND_ROOT_PATH /usr/${ZEL_ARM_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/${ZEL_ARM_TRIPLE})
