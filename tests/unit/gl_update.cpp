// The host hook the library calls; the unit tests have nothing to update.
#include "zv.h"

extern "C" void GL_update(void) {}
