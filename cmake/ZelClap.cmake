# zel_add_clap_plugin(<target> <output-name> <bundle-name> SOURCES <entry>... [LIBRARIES <libs>...]
#                     IDENTIFIER <bundle-id> VERSION <x.y.z> [COPYRIGHT <text>])
# Builds a CLAP plug-in that exports clap_entry and nothing else and carries its own C++ runtime, as the
# VST 2 library does: <build>/<output-name>.clap on Linux and Windows (a shared library, a DLL), and on
# macOS the bundle <build>/<bundle-name>.clap with Contents/Info.plist (IDENTIFIER, VERSION), Contents/PkgInfo
# and the library as Contents/MacOS/<output-name>. With ZEL_SHIPPED_PLUGINS the target is the shipped
# build's file.
function(zel_add_clap_plugin target output_name bundle_name)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "IDENTIFIER;VERSION;COPYRIGHT" "SOURCES;LIBRARIES")
  if(ZEL_SHIPPED_DIR)
    zel_use_shipped_plugin(${target} ${output_name}.clap)
    return()
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE zel_sdk ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${output_name}
    SUFFIX ".clap"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(APPLE)
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${ZEL_CMAKE_DIR}/exports-clap.macos" "LINKER:-dead_strip")
    _zel_add_clap_bundle(${target} ${output_name} ${bundle_name} "${ARG_IDENTIFIER}" "${ARG_VERSION}"
                         "${ARG_COPYRIGHT}")
  elseif(WIN32)
    # Only clap_entry is marked dllexport; the C++ runtime, libgcc and winpthread go inside.
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
      "LINKER:--exclude-all-symbols")
  else()
    # As the VST 2 library: every reference resolved at link time (hosts load with RTLD_NOW), the C++
    # runtime inside, and only clap_entry global.
    zel_link_elf_plugin(${target} ${ZEL_CMAKE_DIR}/exports-clap.map)
  endif()
endfunction()

# The macOS bundle: the library is linked straight into Contents/MacOS (without the .clap suffix, which
# names the bundle), Info.plist is made from the template beside this file, and the bundle is signed ad hoc
# where codesign exists (ld64.lld signs the binary itself).
function(_zel_add_clap_bundle target output_name bundle_name identifier version copyright)
  set(contents ${CMAKE_BINARY_DIR}/${bundle_name}.clap/Contents)
  set_target_properties(${target} PROPERTIES SUFFIX "" LIBRARY_OUTPUT_DIRECTORY ${contents}/MacOS)
  set(ZEL_CLAP_EXECUTABLE ${output_name})
  set(ZEL_CLAP_NAME ${bundle_name})
  set(ZEL_CLAP_IDENTIFIER ${identifier})
  set(ZEL_CLAP_VERSION ${version})
  set(ZEL_CLAP_COPYRIGHT "${copyright}")
  configure_file(${ZEL_CMAKE_DIR}/clap-Info.plist.in ${contents}/Info.plist @ONLY)
  file(WRITE ${contents}/PkgInfo "BNDL????")
  find_program(ZEL_CODESIGN codesign)
  if(ZEL_CODESIGN)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${ZEL_CODESIGN} --force --sign - ${CMAKE_BINARY_DIR}/${bundle_name}.clap
      VERBATIM)
  endif()
endfunction()
