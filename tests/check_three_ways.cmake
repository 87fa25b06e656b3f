# Runs a Scheme file whose cases disagree between the three ways of check,
# and checks that each failing way is reported with its case, its form, the
# way, the value got and the value wanted, that agreeing ways stay silent,
# and that the file ends with the count and exit status 1.
execute_process(COMMAND ${ZV} ${FILE} WORKING_DIRECTORY ${DIR} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(want
"FAIL counts-runs: (begin (set! runs (+ runs 1)) runs) by the function's first call: got 2, want 1
FAIL counts-runs: (begin (set! runs (+ runs 1)) runs) by the function's second call: got 3, want 1
FAIL wants-second-run: (begin (set! seen (cons 'run seen)) (length seen)) at top level: got 1, want 2
FAIL wants-second-run: (begin (set! seen (cons 'run seen)) (length seen)) by the function's second call: got 3, want 2
3 passed, 2 failed
")
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit status ${rc}, want 1\nstdout: ${out}\nstderr: ${err}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "stdout was:\n[${out}]\nwant:\n[${want}]")
endif()
message(STATUS "1 passed, 0 failed")
