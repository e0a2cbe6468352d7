# Runs the vandrel executable and checks its exit code and output.
# -DVANDREL=<executable> -DARGS=<arguments separated by |>
# -DEXPECT_CODE=<exit code> -DEXPECT_OUTPUT=<regular expression>
# -DHOME_DIR=<folder of this test's own>
# The run's home and XDG folders are emptied and given to it alone: the save
# area (and the debug overlay's "imgui.ini" in it) is never the user's, nor
# one that other tests running at the same time read and write.
if(NOT HOME_DIR)
  message(FATAL_ERROR "run_vandrel.cmake needs -DHOME_DIR")
endif()
file(REMOVE_RECURSE "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}/data" "${HOME_DIR}/config")
set(ENV{HOME} "${HOME_DIR}")
set(ENV{XDG_DATA_HOME} "${HOME_DIR}/data")
set(ENV{XDG_CONFIG_HOME} "${HOME_DIR}/config")
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND "${VANDREL}" ${arguments}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT code STREQUAL EXPECT_CODE)
  message(FATAL_ERROR "vandrel ${arguments} exited with ${code}, not ${EXPECT_CODE}\n${output}\n${errors}")
endif()
if(NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "vandrel ${arguments}: output does not match '${EXPECT_OUTPUT}'\n${output}\n${errors}")
endif()
