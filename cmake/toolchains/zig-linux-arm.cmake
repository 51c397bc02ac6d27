# The shipped Linux 32-bit ARM hard-float plug-ins: Zig's clang for glibc 2.28 and later (see
# zig-linux.cmake), ARMv7-A with VFPv3-D16 as in arm-linux-gnueabihf.cmake, so that they load without NEON
# (the NEON kernel is compiled apart and chosen at run time). The LV2 Turtle's program runs under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(ZEL_ZIG_ARCH arm)
set(ZEL_ZIG_ABI gnueabihf)
set(ZEL_ZIG_FLAGS "-mcpu=generic+has_v7+aclass+db+dsp+perfmon+thumb2+vfp3d16")
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;/usr/arm-linux-gnueabihf)
