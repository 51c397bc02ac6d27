# Checks that a library's AVX2 and AVX-512 code never moves 256- or 512-bit values with an aligned move,
# which faults on the 16-byte-aligned stack slots MinGW's g++ spills to; and that there is code for both at
# all, so that the check says something.
#   cmake -DLIBRARY=<file> -DOBJDUMP=<objdump> -P check_vector_moves.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY} OUTPUT_VARIABLE code ERROR_VARIABLE error
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "`${OBJDUMP} -d ${LIBRARY}` failed (${rc}): ${error}")
endif()
string(REGEX MATCHALL "vmov(aps|apd|dqa|dqa32|dqa64)[ \t]+[^\n]*%[yz]mm" aligned "${code}")
list(LENGTH aligned aligned_count)
if(aligned_count GREATER 0)
  list(GET aligned 0 first)
  message(FATAL_ERROR "${LIBRARY} has ${aligned_count} aligned 256- or 512-bit moves, e.g. `${first}`")
endif()
string(REGEX MATCHALL "%ymm[0-9]+" wide "${code}")
list(LENGTH wide wide_count)
string(REGEX MATCHALL "%k[1-7]" masks "${code}")
list(LENGTH masks mask_count)
if(wide_count EQUAL 0 OR mask_count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} has no AVX2 or no AVX-512 code (${wide_count} uses of 256-bit, ${mask_count} of mask registers)")
endif()
message(STATUS "${wide_count} uses of 256-bit and ${mask_count} of mask registers, no aligned 256- or 512-bit move")
