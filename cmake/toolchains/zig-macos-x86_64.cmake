# macOS x86-64 built on Linux. Zig's clang compiles against the macOS headers and the libc++ Zig bundles;
# Debian's ld64.lld links with the libc++, libc++abi and compiler-rt archives Zig builds from source and
# Zig's libSystem text stub, so the C++ runtime goes inside and libSystem is all a program needs. Nothing
# built here runs on Linux: the tests are compiled and linked, and run on a Mac.
#   cmake --preset macos -DZEL_ZIG=$(scripts/install-zig --print-path)
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The oldest release whose headers Zig bundles.
set(ZEL_MACOS_MINIMUM 11.0)
set(ZEL_MACOS_TARGET x86_64-macos.${ZEL_MACOS_MINIMUM})

include(${CMAKE_CURRENT_LIST_DIR}/zig-compiler.cmake)
set(CMAKE_C_FLAGS_INIT "-target ${ZEL_MACOS_TARGET}")
set(CMAKE_CXX_FLAGS_INIT "-target ${ZEL_MACOS_TARGET}")
find_program(CMAKE_LINKER NAMES ld64.lld-14 ld64.lld REQUIRED)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

# The runtime archives, as Zig's own linker would take them for a C++ program of this target: Zig builds
# them on first use (about a minute) and prints their paths in its cache.
if(NOT DEFINED ENV{ZEL_MACOS_RUNTIME})
  set(_probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/zig-runtime)
  file(MAKE_DIRECTORY ${_probe_dir})
  file(WRITE ${_probe_dir}/probe.cpp "#include <string>\nint main() { return int(std::string(\"x\").size()); }\n")
  execute_process(
    COMMAND ${ZEL_ZIG} build-exe probe.cpp -lc++ -target ${ZEL_MACOS_TARGET} -O ReleaseFast --verbose-link
    WORKING_DIRECTORY ${_probe_dir} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _link)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "zig could not build the macOS C++ runtime: ${_link}")
  endif()
  string(FIND "${_link}" "zig ld " _at)
  string(SUBSTRING "${_link}" ${_at} -1 _link)
  set(_runtime "")
  foreach(_archive "libc\\+\\+" "libc\\+\\+abi" "libcompiler_rt")
    string(REGEX MATCH "[^ \t\r\n]*/${_archive}\\.a" _path "${_link}")
    if(NOT _path)
      message(FATAL_ERROR "zig's link line names no ${_archive}.a: ${_link}")
    endif()
    list(APPEND _runtime ${_path})
  endforeach()
  get_filename_component(_zig_home ${ZEL_ZIG} DIRECTORY)
  list(APPEND _runtime ${_zig_home}/lib/libc/darwin/libSystem.11.tbd)
  set(ENV{ZEL_MACOS_RUNTIME} "${_runtime}")
endif()
set(ZEL_MACOS_RUNTIME "$ENV{ZEL_MACOS_RUNTIME}")

set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-macos-link.cmake)
