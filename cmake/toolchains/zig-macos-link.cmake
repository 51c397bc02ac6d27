# Link rules of the Zig macOS toolchain (zig-macos-x86_64.cmake): ld64.lld called directly, since Zig's
# own Mach-O linker refuses an exported-symbols list. Every program and bundle carries the C++ runtime and
# an ad-hoc code signature, which hosts under a hardened runtime want and no Linux tool could add later.
set(_runtime "")
foreach(_file IN LISTS ZEL_MACOS_RUNTIME)
  string(APPEND _runtime " \"${_file}\"")
endforeach()
set(_ld "<CMAKE_LINKER> -arch x86_64 -platform_version macos ${ZEL_MACOS_MINIMUM} ${ZEL_MACOS_MINIMUM} -dead_strip -adhoc_codesign")
foreach(_lang C CXX)
  set(CMAKE_${_lang}_CREATE_SHARED_MODULE "${_ld} -bundle <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>${_runtime}")
  set(CMAKE_${_lang}_CREATE_SHARED_LIBRARY
      "${_ld} -dylib -install_name @rpath/<TARGET_SONAME> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>${_runtime}")
  set(CMAKE_${_lang}_LINK_EXECUTABLE "${_ld} -execute <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>${_runtime}")
  # LINKER: options reach ld64.lld as they are, without the compiler driver's -Wl, prefix.
  set(CMAKE_${_lang}_LINKER_WRAPPER_FLAG "")
  set(CMAKE_${_lang}_LINKER_WRAPPER_FLAG_SEP "")
endforeach()
# Zig rejects the linker half of CMake's "-v -Wl,-v" when it only compiles, which fails CMake's probe.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
