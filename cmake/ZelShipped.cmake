# The Linux plug-ins as they are shipped: with ZEL_SHIPPED_PLUGINS, every plug-in target of this build
# comes from a build of its own in <build>/shipped, made with the Zig toolchain of this processor
# (cmake/toolchains/zig-linux-*.cmake) for glibc ZEL_GLIBC_BASELINE and later. That build has neither
# tests nor tools, so it builds exactly the plug-ins; here each plug-in target is an imported target of
# its file there (zel_add_plugin and the other plug-in functions call zel_use_shipped_plugin), so the tests
# that load a built library load the file scripts/install installs. It is brought up to date with every
# build of this one.
include(${CMAKE_CURRENT_LIST_DIR}/ZelGlibcBaseline.cmake)
option(ZEL_SHIPPED_PLUGINS "Linux: build the plug-ins with Zig for glibc ${ZEL_GLIBC_BASELINE}, as shipped, and test those" OFF)
set(ZEL_SHIPPED_DIR "")
if(NOT ZEL_SHIPPED_PLUGINS)
  return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR ZEL_SANITIZE)
  message(FATAL_ERROR "ZEL_SHIPPED_PLUGINS builds the Linux plug-ins without sanitizers")
endif()
set(ZEL_ZIG "" CACHE FILEPATH "The zig program (scripts/install-zig --print-path)")
if(NOT EXISTS "${ZEL_ZIG}")
  message(FATAL_ERROR "ZEL_SHIPPED_PLUGINS needs -DZEL_ZIG=$(bash scripts/install-zig --print-path)")
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(_toolchain zig-linux-x86_64.cmake)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(_toolchain zig-linux-arm.cmake)
else()
  message(FATAL_ERROR "No shipped build for the processor ${CMAKE_SYSTEM_PROCESSOR}")
endif()

set(ZEL_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
set(ZEL_LV2_BUNDLES ${ZEL_SHIPPED_DIR}/lv2)
include(ExternalProject)
ExternalProject_Add(zel_shipped
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZEL_SHIPPED_DIR}
  # Inside the shipped build folder, so that removing that folder has it configured again.
  STAMP_DIR ${ZEL_SHIPPED_DIR}/stamp
  TMP_DIR ${ZEL_SHIPPED_DIR}/stamp
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${_toolchain}
    -DZEL_ZIG=${ZEL_ZIG} -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_LINE_TABLES_ONLY=ON -DZEL_WERROR=${ZEL_WERROR}
    -DZEL_BUILD_TESTS=OFF -DZEL_BUILD_TOOLS=OFF -DZEL_BUILD_LV2=${ZEL_BUILD_LV2} -Wno-dev
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")

# zel_use_shipped_plugin(<target> <file>)
# Makes <target> the imported plug-in library <file> (relative to the shipped build folder).
function(zel_use_shipped_plugin target file)
  add_library(${target} MODULE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${ZEL_SHIPPED_DIR}/${file})
  add_dependencies(${target} zel_shipped)
endfunction()
