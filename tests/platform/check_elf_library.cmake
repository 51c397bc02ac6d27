# Checks a built Linux plug-in library: the only defined dynamic symbol is its entry point (EXPORT), the
# only libraries it needs are glibc's own (the C, maths, threads and dynamic-linking libraries and the
# loader), and, given GLIBC_BASELINE, no glibc symbol version it asks for is later than that release.
# Prints the highest glibc version it needs. Sanitizer builds carry their runtime (and the shared C++
# runtime) as extra dependencies, so only the symbol check applies there.
#   cmake -DLIBRARY=<file> -DREADELF=<readelf> -DEXPORT=<name> [-DSANITIZED=ON] [-DGLIBC_BASELINE=<x.y>]
#         [-DATTRIBUTES=<regex;...>] -P check_elf_library.cmake
function(read_elf out)
  execute_process(COMMAND ${READELF} --wide ${ARGN} ${LIBRARY} OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf ${ARGN} failed on ${LIBRARY}: ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Symbol table rows: Num: Value Size Type Bind Vis Ndx Name
read_elf(symbols --dyn-syms)
set(exported "")
string(REPLACE "\n" ";" rows "${symbols}")
foreach(row IN LISTS rows)
  if(row MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +([A-Z_]+) +(GLOBAL|WEAK|GNU_UNIQUE) +([A-Z]+) +([A-Z0-9]+) +([^ ]+)")
    if(NOT CMAKE_MATCH_4 STREQUAL "UND")
      string(REGEX REPLACE "@.*" "" name "${CMAKE_MATCH_5}")
      list(APPEND exported "${name}")
    endif()
  endif()
endforeach()
if(NOT exported STREQUAL EXPORT)
  message(FATAL_ERROR "${LIBRARY} exports [${exported}], expected only ${EXPORT}")
endif()

if(ATTRIBUTES)
  # What the file must carry for the loader, e.g. the ARM hard-float ABI.
  read_elf(attributes --file-header --arch-specific)
  foreach(attribute IN LISTS ATTRIBUTES)
    if(NOT attributes MATCHES "${attribute}")
      message(FATAL_ERROR "${LIBRARY} lacks the attribute '${attribute}'")
    endif()
  endforeach()
endif()

if(SANITIZED)
  message(STATUS "sanitizer build: NEEDED entries not checked")
  return()
endif()

read_elf(dynamic --dynamic)
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_rows "${dynamic}")
set(unexpected "")
foreach(row IN LISTS needed_rows)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${row}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|libpthread\\.so\\.0|libdl\\.so\\.2|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
    list(APPEND unexpected "${library}")
  endif()
endforeach()
if(NOT needed_rows)
  message(FATAL_ERROR "${LIBRARY} lists no NEEDED entries at all")
endif()
if(unexpected)
  message(FATAL_ERROR "${LIBRARY} needs [${unexpected}]; only glibc's libc, libm, libpthread, libdl and the loader are allowed")
endif()

# The symbol versions it needs from glibc; a private one is no interface at all.
read_elf(versions --version-info)
string(REGEX MATCHALL "Name: GLIBC_[0-9A-Z_.]+" names "${versions}")
set(highest "")
foreach(name IN LISTS names)
  string(REPLACE "Name: GLIBC_" "" version "${name}")
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "${LIBRARY} needs the glibc symbol version GLIBC_${version}")
  endif()
  if(NOT highest OR version VERSION_GREATER highest)
    set(highest ${version})
  endif()
endforeach()
if(NOT highest)
  message(FATAL_ERROR "${LIBRARY}: no glibc symbol versions found; readelf's output was not understood")
endif()
message(STATUS "${LIBRARY}: exports ${EXPORT}, needs GLIBC_${highest} at most")
if(GLIBC_BASELINE AND highest VERSION_GREATER GLIBC_BASELINE)
  message(FATAL_ERROR "${LIBRARY} needs GLIBC_${highest}, later than the baseline ${GLIBC_BASELINE}")
endif()
