# Runs the host program ZV with the arguments ARG1 and ARG2 (when given) in the directory
# DIR and checks that its exit status is STATUS, that its standard output
# matches OUT and its standard error ERR, and, when NOT_OUT is given, that
# neither matches NOT_OUT.
execute_process(COMMAND ${ZV} ${ARG1} ${ARG2} WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
set(report "exit status ${rc}\nstdout: [${out}]\nstderr: [${err}]")
if(NOT rc STREQUAL "${STATUS}")
  message(FATAL_ERROR "want exit status ${STATUS}\n${report}")
endif()
if(NOT out MATCHES "${OUT}")
  message(FATAL_ERROR "want stdout to match [${OUT}]\n${report}")
endif()
if(NOT err MATCHES "${ERR}")
  message(FATAL_ERROR "want stderr to match [${ERR}]\n${report}")
endif()
if(DEFINED NOT_OUT AND ("${out}${err}" MATCHES "${NOT_OUT}"))
  message(FATAL_ERROR "want no match of [${NOT_OUT}]\n${report}")
endif()
message(STATUS "1 passed, 0 failed")
