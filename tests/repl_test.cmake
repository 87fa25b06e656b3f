# Drives the host's read-eval-print loop with the file INPUT on standard input
# and checks that standard output is exactly the file EXPECTED (the prompts
# and values, and the newline that end of input writes), that the standard
# error matches ERROR (the errors reported without ending the loop) and, when
# NOT_ERROR is given, does not match it, and that the exit status is 0.
execute_process(COMMAND ${ZV} INPUT_FILE ${INPUT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "stdout was:\n[${out}]\nwant:\n[${want}]")
endif()
if(NOT err MATCHES "${ERROR}")
  message(FATAL_ERROR "stderr was [${err}], want a match of [${ERROR}]")
endif()
if(DEFINED NOT_ERROR AND err MATCHES "${NOT_ERROR}")
  message(FATAL_ERROR "stderr was [${err}], want no match of [${NOT_ERROR}]")
endif()
message(STATUS "1 passed, 0 failed")
