// The host hook the library calls; the unit tests count the calls.
#include "zv.h"

long gl_update_calls = 0;

extern "C" void GL_update(void) { gl_update_calls++; }
