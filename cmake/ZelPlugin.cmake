# zel_add_plugin(<target> <output-name> <sources>... [LIBRARIES <libs>...])
# Builds a VST 2 plug-in library at the top of the build folder, where hosts and the README expect it,
# that exports VSTPluginMain and nothing else and carries its own C++ runtime, so that a host needs only
# the C library to load it. With ZEL_SHIPPED_PLUGINS the target is the shipped build's file instead.
function(zel_add_plugin target output_name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "LIBRARIES")
  if(ZEL_SHIPPED_DIR)
    zel_use_shipped_plugin(${target} ${output_name}${CMAKE_SHARED_MODULE_SUFFIX})
    return()
  endif()
  add_library(${target} MODULE ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE zel_sdk ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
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
    zel_link_elf_plugin(${target} ${ZEL_CMAKE_DIR}/exports.map)
  endif()
endfunction()

# zel_link_elf_plugin(<target> <version-script>)
# The link rules of a Linux plug-in library: it exports only the names the version script makes global
# and carries its own C++ runtime. Built with Zig (the shipped builds, ZEL_ZIG_TARGET), it gets the
# unloading step of GCC's startup files (toolchains/zig-linux-finalize.c) and is split after linking: the
# library loses its debug information and symbol table, which go to <library>.debug beside it, found by
# debuggers through the library's debug link.
function(zel_link_elf_plugin target version_script)
  # Sanitizer runtimes cannot be linked statically into a shared object; keep them shared there.
  # clang links them into the executable and leaves their symbols undefined in the plug-in.
  if(NOT ZEL_SANITIZE)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ "LINKER:--no-undefined")
  endif()
  target_link_options(${target} PRIVATE "LINKER:--version-script,${version_script}" "LINKER:--as-needed")
  if(NOT ZEL_ZIG_TARGET)
    # Zig's libc++ is hidden already and its linker has no such option.
    target_link_options(${target} PRIVATE "LINKER:--exclude-libs,ALL")
    return()
  endif()
  target_sources(${target} PRIVATE ${ZEL_CMAKE_DIR}/toolchains/zig-linux-finalize.c)
  set(library $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZEL_ZIG} objcopy --strip-all --extract-to ${library}.debug ${library} ${library}.stripped
    COMMAND ${CMAKE_COMMAND} -E rename ${library}.stripped ${library}
    VERBATIM)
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
