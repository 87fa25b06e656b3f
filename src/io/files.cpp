/* File-system and process built-ins: directory?, file-exists?, delete-file,
 * getenv, system, directory->list and file-mtime. Names and commands go to
 * the system as they are given: no ~ expansion, no load-path search. */
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/blocks.h"
#include "core/error.h"
#include "core/lets.h"
#include "core/symbols.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "io/ports.h"

// stat follows symbolic links, so a link to a directory counts. A name that can't be examined
// gives false.
static bool is_directory_name(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

/* The typed variants skip the method lookup. */
static bool not_a_string(zv_scheme *sc, zv_pointer p, zv_pointer symbol) {
  // The false below only gives the bool callers a value to return; the error is the real outcome.
  wrong_type_error_nr(sc, symbol, 0, p, a_string_string);
  return false;
}

zv_pointer g_is_directory(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->is_directory_symbol, args, T_STRING);
  return is_directory_name(string_value(name)) ? sc->T : sc->F;
}

bool is_directory_b_7p(zv_scheme *sc, zv_pointer p) {
  if (!is_string(p)) return not_a_string(sc, p, sc->is_directory_symbol);
  return is_directory_name(string_value(p));
}

zv_pointer g_file_exists(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->file_exists_symbol, args, T_STRING);
  // F_OK tests existence alone, not permission to read. Links are followed, so a dangling one
  // counts as absent.
  return (access(string_value(name), F_OK) == 0) ? sc->T : sc->F;
}

bool file_exists_b_7p(zv_scheme *sc, zv_pointer p) {
  if (!is_string(p)) return not_a_string(sc, p, sc->file_exists_symbol);
  return access(string_value(p), F_OK) == 0;
}

zv_pointer g_delete_file(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->delete_file_symbol, args, T_STRING);
  // Failure raises no error: the caller gets unlink's own result, 0 or -1.
  return zv_make_integer(sc, unlink(string_value(name)));
}

zv_pointer g_getenv(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->getenv_symbol, args, T_STRING);
  const char *value = getenv(string_value(name));
  // An unset variable gives the same empty string as one set to nothing. The value is copied
  // because getenv's storage belongs to the environment and may change later.
  return value ? make_string_with_length(sc, value, zv_int(strlen(value))) : nil_string;
}

/* The whole standard output of a command, NUL bytes included. A command
 * that cannot be started gives the empty string. */
static zv_pointer command_output(zv_scheme *sc, const char *command) {
  FILE *fp = popen(command, "r");
  if (!fp) return nil_string;
  block_t *b = mallocate_or_null(sc, 512);
  zv_int len = 0;
  while (b) {
    // With a 512-byte block the first read asks for 511 bytes. If they all arrive, the block
    // doubles to 1024 and the next read asks for 512.
    size_t room = size_t(b->size) - size_t(len) - 1; /* a byte kept for the NUL */
    size_t got = fread((char *)b->dx.data + len, 1, room, fp);
    len += zv_int(got);
    // fread comes up short only at end of file or on an error, so a full read means there may be
    // more.
    if (got < room) break;
    block_t *bigger = reallocate_or_null(sc, b, size_t(b->size) * 2);
    // A failed reallocation leaves the old block to be released here; b then becomes null, which
    // ends the loop.
    if (!bigger) liberate(sc, b);
    b = bigger;
  }
  // Closed before the memory error is raised, so the stream and the child process are not left
  // behind. The command's exit status is dropped.
  pclose(fp);
  if (!b) out_of_memory_error(sc, "the output of system");
  if (len == 0) {
    // No string takes over the block in this case, so it is released here.
    liberate(sc, b);
    return nil_string;
  }
  return block_to_string(sc, b, len);
}

zv_pointer g_system(zv_scheme *sc, zv_pointer args) {
  zv_pointer command = car(args);
  if (!is_string(command)) return method_or_bust_one_arg(sc, command, sc->system_symbol, args, T_STRING);
  // Only #t itself asks for the output; any other second argument is ignored and the status is
  // returned.
  if (is_pair(cdr(args)) && cadr(args) == sc->T) return command_output(sc, string_value(command));
  // This is the raw status from system, not the plain exit code: on Linux, exit 1 comes back as
  // 256.
  return zv_make_integer(sc, system(string_value(command)));
}

zv_pointer g_directory_to_list(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->directory_to_list_symbol, args, T_STRING);
  // The growing list stays in sc->w, not just in a C local, while further strings and pairs are
  // allocated.
  sc->w = sc->nil;
  DIR *dir = opendir(string_value(name));
  if (dir) {
    struct dirent *entry;
    // Entries come out in the reverse of readdir's order, with "." and ".." included when it
    // reports them. Each name is copied, since a later readdir may overwrite it. A directory that
    // can't be opened gives ().
    while ((entry = readdir(dir)) != nullptr) {
      zv_pointer s = make_string_with_length(sc, entry->d_name, zv_int(strlen(entry->d_name)));
      sc->w = cons(sc, s, sc->w);
    }
    closedir(dir);
  }
  zv_pointer result = sc->w;
  sc->w = sc->nil;
  return result;
}

zv_pointer g_file_mtime(zv_scheme *sc, zv_pointer args) {
  zv_pointer name = car(args);
  if (!is_string(name)) return method_or_bust_one_arg(sc, name, sc->file_mtime_symbol, args, T_STRING);
  struct stat st;
  // Unlike the existence tests above, a failed stat raises an error here, with the system's
  // reason.
  if (stat(string_value(name), &st) != 0) return file_error(sc, "file-mtime", strerror(errno), string_value(name));
  return zv_make_integer(sc, zv_int(st.st_mtime));
}
