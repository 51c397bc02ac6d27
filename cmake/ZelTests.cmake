# zel_add_gtest(<name> <sources>...)
# One GoogleTest program registered with CTest as one test. Cross builds run it through
# CMAKE_CROSSCOMPILING_EMULATOR, which CTest puts in front of the program by itself.
set(ZEL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for builds that cannot use the host's copy")
if(CMAKE_CROSSCOMPILING)
  # Debian's GoogleTest is built for the host; cross builds compile it from its sources.
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${ZEL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Third-party code: our warning set (and -Werror) is not its contract.
    foreach(_gtest_target gtest gtest_main)
      target_compile_options(${_gtest_target} PRIVATE -w)
    endforeach()
  endif()
  set(ZEL_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(ZEL_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()
find_package(Threads REQUIRED)

# Emulated programs run 5 to 20 times slower; a hung one must still end the run.
if(CMAKE_CROSSCOMPILING)
  set(ZEL_TEST_TIMEOUT 600 CACHE STRING "Seconds one test program may run")
else()
  set(ZEL_TEST_TIMEOUT 300 CACHE STRING "Seconds one test program may run")
endif()

function(zel_add_gtest name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zel_sdk zel_harness ${ZEL_GTEST_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)  # "support/..." from every test
  if(WIN32)
    # wine finds no MinGW runtime DLLs: carry libstdc++, libgcc and winpthread inside the program.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  elseif(CMAKE_CROSSCOMPILING AND NOT APPLE)
    target_link_options(${name} PRIVATE -static-libgcc -static-libstdc++)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ZEL_TEST_TIMEOUT})
endfunction()
