# Runs the vandrel executable and checks its exit code and output.
# -DVANDREL=<executable> -DARGS=<arguments separated by |>
# -DEXPECT_CODE=<exit code> -DEXPECT_OUTPUT=<regular expression>
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND "${VANDREL}" ${arguments}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT code STREQUAL EXPECT_CODE)
  message(FATAL_ERROR "vandrel ${arguments} exited with ${code}, not ${EXPECT_CODE}\n${output}\n${errors}")
endif()
if(NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "vandrel ${arguments}: output does not match '${EXPECT_OUTPUT}'\n${output}\n${errors}")
endif()
