# Runs zel info on one plug-in and requires a pattern in what it prints (standard output and error).
#   -DZEL=... -DPLUGIN=... -DEXPECT_EXIT=0|1 -DPATTERN=<regular expression>
execute_process(COMMAND "${ZEL}" info "${PLUGIN}" RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
  TIMEOUT 120)
message("${out}${err}")
if(EXPECT_EXIT EQUAL 0 AND NOT code EQUAL 0)
  message(FATAL_ERROR "zel info failed (exit status ${code})")
elseif(NOT EXPECT_EXIT EQUAL 0 AND code EQUAL 0)
  message(FATAL_ERROR "zel info succeeded on a plug-in that must not start")
endif()
if(NOT "${out}${err}" MATCHES "${PATTERN}")
  message(FATAL_ERROR "zel info did not say: ${PATTERN}")
endif()
