# macOS on x86-64 with Apple's toolchain (Xcode or its command-line tools), for building by hand on a Mac
# (preset macos-xcode). Its bundle needs the system's libc++; the delivered bundle comes from the Zig
# toolchain (zig-macos-x86_64.cmake), which carries its own. Marking the build as a cross build makes the tests
# compile GoogleTest from source for x86-64 and run through `arch -x86_64`, which works on Intel
# runners and, through Rosetta, on Apple silicon ones.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# 13.3 is the first release whose C++ library has floating-point std::to_chars.
set(CMAKE_OSX_ARCHITECTURES x86_64 CACHE STRING "")
set(CMAKE_OSX_DEPLOYMENT_TARGET 13.3 CACHE STRING "")

find_program(ZEL_XCRUN xcrun REQUIRED)
execute_process(COMMAND ${ZEL_XCRUN} --find clang OUTPUT_VARIABLE ZEL_APPLE_CC OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${ZEL_XCRUN} --find clang++ OUTPUT_VARIABLE ZEL_APPLE_CXX OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${ZEL_XCRUN} --sdk macosx --show-sdk-path OUTPUT_VARIABLE ZEL_APPLE_SDK
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CMAKE_C_COMPILER ${ZEL_APPLE_CC})
set(CMAKE_CXX_COMPILER ${ZEL_APPLE_CXX})
set(CMAKE_OSX_SYSROOT ${ZEL_APPLE_SDK} CACHE PATH "")

set(CMAKE_CROSSCOMPILING_EMULATOR arch;-x86_64)
