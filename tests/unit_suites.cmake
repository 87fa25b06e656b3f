# Writes the ctest file that declares one test per suite of the unit test
# program EXE: unit.SUITE runs that suite's cases in one process.
# usage: cmake -DEXE=program -DOUT=file -P unit_suites.cmake
execute_process(COMMAND ${EXE} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc})")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  # a suite line starts in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND content "add_test(\"unit.${suite}\" \"${EXE}\" \"--gtest_filter=${suite}.*\")\n"
                          "set_tests_properties(\"unit.${suite}\" PROPERTIES TIMEOUT 600)\n")
  endif()
endforeach()
file(WRITE "${OUT}" "${content}")
