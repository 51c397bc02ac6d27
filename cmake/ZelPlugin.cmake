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
    # libc++ is part of every macOS release and Apple ships no static copy; everything else is
    # libSystem. Exported are VSTPluginMain and the older entry name main_macho.
    target_link_options(${target} PRIVATE
      "LINKER:-exported_symbols_list,${ZEL_CMAKE_DIR}/exports.macos" "LINKER:-dead_strip")
    _zel_add_macos_bundle(${target} ${output_name})
  elseif(WIN32)
    # The DLL imports only KERNEL32.dll and msvcrt.dll: libstdc++, libgcc and winpthread go inside.
    # Only symbols marked dllexport (VSTPluginMain) are exported.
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

# macOS hosts load a bundle: <Folder>.vst/Contents/MacOS/<output-name> with Info.plist and PkgInfo
# next to MacOS. <Folder> is the name of the plug-in's source folder, whose macos/ subfolder holds
# both resources. The plain library stays at $<TARGET_FILE> for the tests; the bundle is assembled
# from it after every link, at the top of the build folder.
function(_zel_add_macos_bundle target output_name)
  get_filename_component(bundle_name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(resources ${CMAKE_CURRENT_SOURCE_DIR}/macos)
  set(contents ${CMAKE_BINARY_DIR}/${bundle_name}.vst/Contents)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/MacOS
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${contents}/MacOS/${output_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${resources}/Info.plist ${resources}/PkgInfo ${contents}/
    VERBATIM)
  find_program(ZEL_CODESIGN codesign)
  if(ZEL_CODESIGN)
    # An ad-hoc signature: unsigned code is refused by hosts under hardened runtimes.
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${ZEL_CODESIGN} --force --sign - ${CMAKE_BINARY_DIR}/${bundle_name}.vst
      VERBATIM)
  endif()
endfunction()

set(ZEL_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
