# The standalone driver's promises, checked on one harness:
#   - a run leaves nothing in the temporary folder (each input's files go once it has run);
#   - a run that reaches its processor-time cap before its last input fails and says so.
#   cmake -DHARNESS=<harness> -DSEED=<seed file> -DSCRATCH=<folder> -P fuzz/CheckDriver.cmake
foreach(var HARNESS SEED SCRATCH)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH} ${HARNESS} -mutations=20 ${SEED}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run failed (${result}):\n${output}")
endif()
file(GLOB left ${SCRATCH}/*)
if(left)
  message(FATAL_ERROR "the run left its input files behind: ${left}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${SCRATCH} ${HARNESS} -mutations=20
                        -max_cpu_time=0 ${SEED}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "processor time limit of 0 s was reached after [0-9]+ of 21 inputs")
  message(FATAL_ERROR "a run past its cap did not fail saying so (${result}):\n${output}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
