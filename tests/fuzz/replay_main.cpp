/* Runs a fuzz target's entry function on files, without libFuzzer: each
 * argument is a file or a directory of files. The regression tests run the
 * saved reproducers this way in every build. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "harness.h"

static int run_file(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "cannot open %s\n", path);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  uint8_t *data = (uint8_t *)malloc(size_t(size) + 1);
  size_t got = fread(data, 1, size_t(size), f);
  fclose(f);
  LLVMFuzzerTestOneInput(data, got);
  free(data);
  return 0;
}

int main(int argc, char **argv) {
  int failures = 0, files = 0;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "no such file: %s\n", argv[i]);
      failures++;
    } else if (S_ISDIR(st.st_mode)) {
      DIR *d = opendir(argv[i]);
      for (struct dirent *e; d && (e = readdir(d));) {
        if (e->d_name[0] == '.') continue;
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", argv[i], e->d_name);
        failures += run_file(path);
        files++;
      }
      if (d) closedir(d);
    } else {
      failures += run_file(argv[i]);
      files++;
    }
  }
  fuzz_free_shared_scheme();
  printf("%d inputs run\n", files);
  return failures ? 1 : 0;
}
