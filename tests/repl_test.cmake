# Drives the host's read-eval-print loop with a file on standard input and
# checks the printed values, that an error is reported without ending the
# loop, and that end of input ends it with a newline and status 0.
execute_process(COMMAND ${ZV} INPUT_FILE ${INPUT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(want "\n> 3\n> \n> \n> (1 \"a\" #\\b)\n> 5\n> 25\n> \n")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit status ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "stdout was:\n[${out}]\nwant:\n[${want}]")
endif()
if(NOT err MATCHES "car argument, 1, is an integer but should be a pair")
  message(FATAL_ERROR "the error was not reported on stderr: [${err}]")
endif()
message(STATUS "1 passed, 0 failed")
