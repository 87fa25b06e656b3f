// The start-up cost of an interpreter: the time zv_init and evaluating "1"
// take, and the process's resident memory once zv_init has returned (and how
// much of it zv_init added). Prints one line of key=value figures for
// bench/run.sh.
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "zv.h"

extern "C" void GL_update(void) {}

namespace {

// Resident memory in kB: the current figure from /proc/self/statm, else the
// peak that getrusage reports.
long resident_kb() {
  long size = 0, resident = 0;
  if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
    int got = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (got == 2) return resident * (sysconf(_SC_PAGESIZE) / 1024);
  }
  struct rusage usage;
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
  using clock = std::chrono::steady_clock;
  long before = resident_kb();
  auto t0 = clock::now();
  zv_scheme *sc = zv_init();
  auto t1 = clock::now();
  if (!sc) {
    std::fprintf(stderr, "zv_startup: out of memory\n");
    return 2;
  }
  long after = resident_kb();  // read between the timed spans: it is not start-up work
  auto t2 = clock::now();
  zv_pointer one = zv_eval_c_string(sc, "1");
  auto t3 = clock::now();
  bool right = zv_is_integer(one) && zv_integer(one) == 1;
  zv_free(sc);
  if (!right) {
    std::fprintf(stderr, "zv_startup: evaluating 1 did not give 1\n");
    return 1;
  }
  std::printf("startup_ms=%.3f rss_kb=%ld init_rss_kb=%ld\n", milliseconds((t1 - t0) + (t3 - t2)), after,
              after - before);
  return 0;
}
