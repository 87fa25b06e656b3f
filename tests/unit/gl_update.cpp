// The host hook the library calls; the unit tests count the calls (several
// interpreters may run at once on threads of their own, hence the atomic).
#include <atomic>

#include "zv.h"

std::atomic<long> gl_update_calls{0};

extern "C" void GL_update(void) { gl_update_calls.fetch_add(1, std::memory_order_relaxed); }
