/* StandardPortsScheme: a bare interpreter with strings, the record's symbol
 * fields, the rootlet and the standard ports at the sizes start-up sets;
 * the ports are freed after the test. PortScheme adds characters, a
 * scratch folder for files and the collector on; it is shared by the port
 * tests. */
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
#include "io/format.h"
#include "io/ports.h"
#include "io/printer.h"

class StandardPortsScheme : public CellScheme {
protected:
  void SetUp() override {
    CellScheme::SetUp();
    init_strings();
    init_port_tables();
    intern_symbol_fields(sc);
    make_rootlet(sc);
    set_port_sizes(sc);
    init_standard_ports(sc);
  }
  void TearDown() override {
    free_ports(sc);
    CellScheme::TearDown();
  }
};

/* StandardPortsScheme with characters, the printer's and format's tables
 * and data, the print settings start-up gives and open lets on, for the
 * tests of writing and format. A fixture built on it turns the collector on
 * when its own set-up is done; the collector is off again before the
 * teardown frees what the printer and format keep. */
class WriterScheme : public StandardPortsScheme {
protected:
  void SetUp() override {
    StandardPortsScheme::SetUp();
    init_chars();
    init_printer_tables();
    init_format_tables();
    sc->readable_keyword = zv_make_keyword(sc, "readable");
    sc->print_length = 12;
    sc->objstr_max_len = ZV_INT_MAX;
    sc->float_format_precision = 16;
    sc->has_openlets = true;
    init_circle_info(sc);
    init_format_data(sc);
  }
  void TearDown() override {
    sc->gc_off = true;
    free_format_data(sc);
    free_circle_info(sc);
    StandardPortsScheme::TearDown();
  }
};

class PortScheme : public StandardPortsScheme {
protected:
  std::string dir;

  void SetUp() override {
    StandardPortsScheme::SetUp();
    init_chars();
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
    StandardPortsScheme::TearDown();
  }

  zv_pointer str(const std::string &s) { return make_string_with_length(sc, s.data(), zv_int(s.size())); }
  static std::string text(zv_pointer s) { return std::string(string_value(s), size_t(string_length(s))); }
  zv_pointer chr(char c) { return &character_cells[uint8_t(c)]; }
};

#endif
