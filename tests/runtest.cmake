# Runs one test executable in a fresh scratch directory (its working directory).
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/config ${SCRATCH}/xdg ${SCRATCH}/runtime ${SCRATCH}/work)
execute_process(COMMAND chmod 700 ${SCRATCH}/runtime)
execute_process(COMMAND ${EXE} WORKING_DIRECTORY ${SCRATCH}/work RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "test exited with ${rc}")
endif()
