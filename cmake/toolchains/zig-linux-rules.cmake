# Rules of the Zig Linux toolchains (zig-linux.cmake), set after CMake's own for Clang.
foreach(_lang C CXX)
  # Zig's own archiver, which reads objects of every target.
  set(CMAKE_${_lang}_ARCHIVE_CREATE "\"${ZEL_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_APPEND "\"${ZEL_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${_lang}_ARCHIVE_FINISH "\"${ZEL_ZIG}\" ranlib <TARGET>")
  # Zig understands linker options given with -Wl, but not all of them after -Xlinker.
  set(CMAKE_${_lang}_LINKER_WRAPPER_FLAG "-Wl,")
  set(CMAKE_${_lang}_LINKER_WRAPPER_FLAG_SEP ",")
endforeach()
# Zig rejects the linker half of CMake's "-v -Wl,-v" when it only compiles, which fails CMake's probe.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
