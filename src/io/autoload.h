/* Autoload: the host's built-in name tables and the autoload hash table
 * (zv_autoload and zv_autoload_set_names are declared in zv.h). */
#ifndef ZV_IO_AUTOLOAD_H
#define ZV_IO_AUTOLOAD_H

#include "core/scheme.h"

/* The file name that the built-in tables give symbol, or null; the first
 * table that has it wins. *already_loaded tells whether autoload loaded it
 * before; loading marks it loaded now. */
const char *find_autoload_name(zv_scheme *sc, zv_pointer symbol, bool *already_loaded, bool loading);
/* The library of symbol: the host's name tables first, then the autoload
 * table; #f when neither has it. */
zv_pointer autoload_info(zv_scheme *sc, zv_pointer symbol);
/* Start-up: the library file names, each autoloaded under its own name. */
void init_autoload_table(zv_scheme *sc);
/* Teardown: the arrays behind the built-in tables (the tables are the host's). */
void free_autoload_names(zv_scheme *sc);

zv_pointer g_autoload(zv_scheme *sc, zv_pointer args);
zv_pointer g_autoloader(zv_scheme *sc, zv_pointer args);

#endif
