/* PortScheme: a bare interpreter with strings, characters, the rootlet and
 * the standard ports, a scratch folder for files, and the collector on.
 * Shared by the port tests. */
#ifndef ZV_TESTS_PORT_FIXTURE_H
#define ZV_TESTS_PORT_FIXTURE_H

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "core/lets.h"
#include "core/symbols.h"
#include "data/chars.h"
#include "data/lists.h"
#include "data/numbers.h"
#include "data/strings.h"
#include "fixture.h"
#include "io/ports.h"

class PortScheme : public CellScheme {
protected:
  std::string dir;

  void SetUp() override {
    BareScheme::SetUp();
    init_strings();
    init_port_tables();
    intern_symbol_fields(sc);
    make_rootlet(sc);
    set_port_sizes(sc);
    init_chars();
    init_standard_ports(sc);
    sc->error_data = make_slot(sc, make_symbol(sc, "error-data"), sc->F);
    char templ[] = "/tmp/zv_ports_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    /* the collector runs (every few allocations in stress builds): what a
     * test holds in locals lies within the recent-cell window */
    sc->gc_off = false;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    free_ports(sc);
    BareScheme::TearDown();
  }

  zv_pointer str(const std::string &s) { return make_string_with_length(sc, s.data(), zv_int(s.size())); }
  static std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  zv_pointer chr(char c) { return &character_cells[uint8_t(c)]; }
};

#endif
