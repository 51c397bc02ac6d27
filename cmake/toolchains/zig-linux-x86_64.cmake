# The shipped Linux x86-64 plug-ins: Zig's clang for glibc 2.28 and later (see zig-linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ZEL_ZIG_ARCH x86_64)
set(ZEL_ZIG_ABI gnu)
set(ZEL_ZIG_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
