# Lays the skill tree out again with game_databuild --layout-tree into a copy
# of the committed room file and compares it byte for byte with the original:
# the committed positions are the layout's own.
# -DGAME_DATABUILD=<tool> -DTABLE=<node table> -DROOM=<room file> -DOUT=<copy>
configure_file(${ROOM} ${OUT} COPYONLY)
execute_process(COMMAND ${GAME_DATABUILD} --layout-tree ${TABLE} ${OUT} RESULT_VARIABLE code ERROR_VARIABLE errors)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "game_databuild --layout-tree exited with ${code}\n${errors}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${ROOM} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${ROOM}: the committed layout is not the tool's")
endif()
