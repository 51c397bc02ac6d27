# Checks a built Linux plug-in: the only defined dynamic symbol is its entry point (EXPORT, VSTPluginMain
# unless given), and the only libraries it
# needs are the C library, the maths library and the loader. Sanitizer builds carry their runtime (and the
# shared C++ runtime) as extra dependencies, so only the symbol check applies there.
# Inputs: LIBRARY, READELF, SANITIZED, EXPORT.
if(NOT DEFINED EXPORT)
  set(EXPORT VSTPluginMain)
endif()

execute_process(COMMAND ${READELF} --wide --dyn-syms ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf --dyn-syms failed on ${LIBRARY}")
endif()

# Symbol table rows: Num: Value Size Type Bind Vis Ndx Name
set(exported "")
string(REPLACE "\n" ";" rows "${symbols}")
foreach(row IN LISTS rows)
  if(row MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +([A-Z_]+) +(GLOBAL|WEAK|GNU_UNIQUE) +([A-Z]+) +([A-Z0-9]+) +([^ ]+)")
    if(NOT CMAKE_MATCH_4 STREQUAL "UND")
      list(APPEND exported "${CMAKE_MATCH_5}")
    endif()
  endif()
endforeach()
if(NOT exported STREQUAL EXPORT)
  message(FATAL_ERROR "${LIBRARY} exports [${exported}], expected only ${EXPORT}")
endif()

if(SANITIZED)
  message(STATUS "sanitizer build: NEEDED entries not checked")
  return()
endif()

execute_process(COMMAND ${READELF} --wide --dynamic ${LIBRARY}
  OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf --dynamic failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_rows "${dynamic}")
set(unexpected "")
foreach(row IN LISTS needed_rows)
  string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" library "${row}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
    list(APPEND unexpected "${library}")
  endif()
endforeach()
if(NOT needed_rows)
  message(FATAL_ERROR "${LIBRARY} lists no NEEDED entries at all")
endif()
if(unexpected)
  message(FATAL_ERROR "${LIBRARY} needs [${unexpected}]; only libc.so.6, libm.so.6 and the loader are allowed")
endif()
