# Linux plug-ins as they are shipped, built with Zig's clang: linked against the symbol versions of glibc
# ZEL_GLIBC_BASELINE (the C library Zig describes for that release) and carrying Zig's own libc++ and
# libc++abi, so that the libraries load on every system with that glibc or a later one and need nothing
# else. Included by zig-linux-x86_64.cmake and zig-linux-arm.cmake, which name the processor and flags;
# cmake/ZelShipped.cmake builds with them (-DZEL_SHIPPED_PLUGINS=ON -DZEL_ZIG=<zig>).
include(${CMAKE_CURRENT_LIST_DIR}/../ZelGlibcBaseline.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(ZEL_ZIG_TARGET ${ZEL_ZIG_ARCH}-linux-${ZEL_ZIG_ABI}.${ZEL_GLIBC_BASELINE})

include(${CMAKE_CURRENT_LIST_DIR}/zig-compiler.cmake)
# Zig builds its C++ runtime for the optimisation, debug information, code model and link-time
# optimisation of what it links, and CMake's identification of the compiler links a program already: with
# these from the first program on, that runtime is the very one the plug-ins take (built once, not twice).
set(CMAKE_C_FLAGS_INIT "-target ${ZEL_ZIG_TARGET} ${ZEL_ZIG_FLAGS} -O2 -g -fPIC -fno-lto")
set(CMAKE_CXX_FLAGS_INIT "-target ${ZEL_ZIG_TARGET} ${ZEL_ZIG_FLAGS} -O2 -g -fPIC -fno-lto")
# CMake's compiler checks compile without linking: two programs fewer for Zig to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-linux-rules.cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
