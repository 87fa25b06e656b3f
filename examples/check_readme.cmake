# Fails unless README.md holds examples/embed.c verbatim, so the copy there
# cannot drift from the example the tests build and run.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```c\n${example}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not hold examples/embed.c verbatim")
endif()
