# Writes the window seeds afresh (SEEDS: the FuzzSeeds program, OUT: a scratch
# directory) and fails when one differs from its checked-in copy in CORPUS.
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${SEEDS}" "${OUT}" windows RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "FuzzSeeds failed: ${status}")
endif()
file(GLOB_RECURSE written RELATIVE "${OUT}" "${OUT}/*")
if(NOT written)
  message(FATAL_ERROR "FuzzSeeds wrote no window seeds")
endif()
foreach(seed ${written})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/${seed}" "${CORPUS}/${seed}" RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${seed} is no longer what the program writes: run "
                        "build-test/fuzz/FuzzSeeds fuzz/corpus windows and check the result in")
  endif()
endforeach()
