# Zig's clang as the C and C++ compiler of a Zig toolchain file (zig-macos-x86_64.cmake, zig-linux.cmake):
# ZEL_ZIG names the zig program.
# The compiler is tried in nested projects too; those see the environment, not the cache.
if(NOT ZEL_ZIG AND DEFINED ENV{ZEL_ZIG})
  set(ZEL_ZIG $ENV{ZEL_ZIG})
endif()
if(NOT ZEL_ZIG OR NOT EXISTS ${ZEL_ZIG})
  message(FATAL_ERROR "ZEL_ZIG must name the zig program: -DZEL_ZIG=$(scripts/install-zig --print-path)")
endif()
set(ENV{ZEL_ZIG} ${ZEL_ZIG})
set(ZEL_ZIG ${ZEL_ZIG} CACHE FILEPATH "The zig program (scripts/install-zig --print-path)")

set(CMAKE_C_COMPILER ${ZEL_ZIG} cc)
set(CMAKE_CXX_COMPILER ${ZEL_ZIG} c++)
