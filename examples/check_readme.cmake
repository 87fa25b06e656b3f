# Fails unless README.md holds the example EXAMPLE verbatim, so the copy there
# cannot drift from the example the tests build and run.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```c\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not hold ${EXAMPLE} verbatim")
endif()
