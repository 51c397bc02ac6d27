# zel_add_lv2_plugin(<target> <output-name> <bundle-name> SOURCES <entry>... LIBRARIES <libs>...)
# Builds an LV2 bundle for Linux: <build>/lv2/<bundle-name>.lv2 with the library, which exports
# lv2_descriptor and nothing else and carries its own C++ runtime, and the Turtle that the same entry
# source writes when built as a program (ZEL_LV2_TURTLE_GENERATOR). Cross builds run that program under
# CMAKE_CROSSCOMPILING_EMULATOR, so the Turtle comes from the very descriptors the library holds.
# With ZEL_SHIPPED_PLUGINS the target is the shipped build's library (its bundle in ZEL_LV2_BUNDLES).
function(zel_add_lv2_plugin target output_name bundle_name)
  cmake_parse_arguments(PARSE_ARGV 3 ARG "" "" "SOURCES;LIBRARIES")
  if(ZEL_SHIPPED_DIR)
    zel_use_shipped_plugin(${target} lv2/${bundle_name}.lv2/${output_name}${CMAKE_SHARED_MODULE_SUFFIX})
    return()
  endif()
  set(bundle ${CMAKE_BINARY_DIR}/lv2/${bundle_name}.lv2)

  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE zel_sdk zel_lv2_headers ${ARG_LIBRARIES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${bundle}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  zel_link_elf_plugin(${target} ${ZEL_CMAKE_DIR}/exports-lv2.map)

  add_executable(${target}_turtle ${ARG_SOURCES})
  target_compile_definitions(${target}_turtle PRIVATE ZEL_LV2_TURTLE_GENERATOR)
  # It only writes text once per build: not worth optimising the signal path it includes.
  target_compile_options(${target}_turtle PRIVATE -O0)
  target_link_libraries(${target}_turtle PRIVATE zel_sdk zel_lv2_headers ${ARG_LIBRARIES})
  if(CMAKE_CROSSCOMPILING)
    target_link_options(${target}_turtle PRIVATE -static-libgcc -static-libstdc++)
  endif()
  set(turtle ${bundle}/manifest.ttl ${bundle}/${output_name}.ttl)
  add_custom_command(OUTPUT ${turtle}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}_turtle> ${bundle} $<TARGET_FILE_NAME:${target}>
    DEPENDS ${target}_turtle
    COMMENT "Writing the Turtle of ${bundle_name}.lv2"
    VERBATIM)
  add_custom_target(${target}_ttl DEPENDS ${turtle})
  add_dependencies(${target} ${target}_ttl)
endfunction()

# Debian's lv2-dev headers; they hold no code, so the native copy serves cross builds too.
option(ZEL_BUILD_LV2 "Build the LV2 bundles (Linux)" ${LINUX})
if(ZEL_BUILD_LV2)
  find_path(ZEL_LV2_INCLUDE_DIR lv2/core/lv2.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZEL_LV2_INCLUDE_DIR)
    message(FATAL_ERROR "LV2 headers not found: install Debian's lv2-dev (scripts/install-deps), "
                        "or configure with -DZEL_BUILD_LV2=OFF")
  endif()
  add_library(zel_lv2_headers INTERFACE)
  # Only lv2/ is wanted from that folder; a cross build must not see the native system headers.
  set(_lv2_only ${CMAKE_BINARY_DIR}/lv2-include)
  file(MAKE_DIRECTORY ${_lv2_only})
  file(CREATE_LINK ${ZEL_LV2_INCLUDE_DIR}/lv2 ${_lv2_only}/lv2 SYMBOLIC)
  target_include_directories(zel_lv2_headers SYSTEM INTERFACE ${_lv2_only})
endif()
# The folder holding the LV2 bundles the tests load (the shipped build's with ZEL_SHIPPED_PLUGINS).
set(ZEL_LV2_BUNDLES ${CMAKE_BINARY_DIR}/lv2)
