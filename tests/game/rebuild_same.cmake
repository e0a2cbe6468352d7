# Writes the game's data again into a fresh file with game_databuild and
# compares it byte for byte with the file the build wrote.
# -DGAME_DATABUILD=<tool> -DASSETS=<folder> -DOUT=<fresh file> -DEXPECTED=<file>
file(REMOVE ${OUT})
execute_process(COMMAND ${GAME_DATABUILD} ${ASSETS} ${OUT} RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "game_databuild exited with ${code}\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
