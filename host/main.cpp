// The zv host program: `zv FILE...` loads each file, `zv -e TEXT` evaluates
// TEXT, and with no arguments it runs the interactive loop.
#include <cstdio>

#include "zv.h"

extern "C" void GL_update(void) {}

int main(int, char **) {
  std::fprintf(stderr, "zv: this build cannot evaluate Scheme yet\n");
  return 2;
}
