# zel_add_plugin(<target> <output-name> <sources>...)
# Builds a VST 2 plug-in library that exports VSTPluginMain and nothing else and carries its own C++
# runtime, so that a host needs only the C and maths libraries to load it.
function(zel_add_plugin target output_name)
  add_library(${target} MODULE ${ARGN})
  target_link_libraries(${target} PRIVATE zel_sdk)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${output_name}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${ZEL_CMAKE_DIR}/exports.macos")
  elseif(WIN32)
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      "LINKER:--exclude-all-symbols")
  else()
    # Sanitizer runtimes cannot be linked statically into a shared object; keep them shared there.
    # clang links them into the executable and leaves their symbols undefined in the plug-in.
    if(NOT ZEL_SANITIZE)
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ "LINKER:--no-undefined")
    endif()
    target_link_options(${target} PRIVATE
      "LINKER:--version-script=${ZEL_CMAKE_DIR}/exports.map"
      "LINKER:--as-needed" "LINKER:--exclude-libs,ALL")
  endif()
endfunction()
set(ZEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
