// The plug-ins tab over a real plug-ins folder, with the real interpreter:
// beside plug-ins that would end the process or that accept files they cannot
// read, the tab lists the good plug-ins and examples/flight.csv still opens.
// Runs in a child process with a time limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/python/host.h"
#include "tests/support/damaged_library.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/temp_home.h"
#include "ui/shell/tb2.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned limit_seconds = 120;

const char* const good_python =
    "def plugin_name(): return 'Good Python reader'\n"
    "def plugin_version(): return '1'\n"
    "def plugin_author(): return 'tests'\n"
    "def plugin_date(): return '2026-12-15'\n"
    "def plugin_doc(): return ''\n"
    "def plugin_ext(): return '*.good'\n"
    "def config_keys(): return []\n"
    "def config_hints(): return []\n"
    "def compatible(path): return path.endswith('.good')\n"
    "def init(path, values): return 0\n"
    "def list_names(path): return ['level']\n"
    "def load(path, name): return [0.0], [1.0]\n";

// Fills the plug-ins folder: the good native and Python plug-ins and the bad ones.
void fill(const fs::path& plugins) {
  const fs::path bin = OMBRIX_BIN_DIR;
  const fs::path test_plugin = bin.parent_path() / "tests" / "test_reader_plugin.so";
  fs::create_directories(plugins);
  ombrix::test::write_file(plugins / "a_damaged.so",
                           ombrix::test::with_damaged_dynamic_section(ombrix::test::read_file(bin / "fdrdeck.so"), 1));
  fs::copy_file(test_plugin, plugins / "b_aborts.so");
  ombrix::test::write_file(plugins / "b_aborts.so.cfg", "on_load=abort\n");
  fs::copy_file(test_plugin, plugins / "c_faults.so");
  ombrix::test::write_file(plugins / "c_faults.so.cfg", "name=(fault)\n");
  ombrix::test::write_file(plugins / "a_greedy.py",
                           std::string(good_python) +
                               "def plugin_name(): return 'Greedy reader'\n"
                               "def compatible(path): return True\n"
                               "del init\n");
  ombrix::test::write_file(plugins / "b_huge.py",
                           std::string(good_python) +
                               "def plugin_name(): return 'Huge answer reader'\n"
                               "def compatible(path): return 2**200\n");
  ombrix::test::write_file(plugins / "json.py", "from json import *\n");
  fs::copy_file(test_plugin, plugins / "z_good.so");
  ombrix::test::write_file(plugins / "z_good.so.cfg", "name=Good native reader\n");
  ombrix::test::write_file(plugins / "z_good.py", good_python);
}

TEST(TB2Folder, ListsTheGoodPluginsAndFlightCsvOpens) {
  fill(ombrix::test::home() / ".ombrix" / "plugins");
  const fs::path flight = ombrix::test::source_dir() / "examples" / "flight.csv";
  const auto check = [&] {
    alarm(limit_seconds);
    python::IPythonWrap* host = ombrix::test::start_real_interpreter();
    if (host == nullptr) {
      std::fprintf(stderr, "no interpreter\n");
      std::exit(1);
    }
    std::string fault;
    for (int shown = 0; shown < 2; ++shown) {
      selkar::tb2::TB2 tab;
      tab.on_visible();
      std::string names;
      for (const auto& row : tab.rows) names += row.name + ";";
      // The Python ones that accept wrongly describe themselves well.
      if (names != "Good native reader;Greedy reader;Huge answer reader;Good Python reader;") fault += "listed " + names + "\n";
    }
    const std::string open = "import ombrix\n"
                             "for _ in range(2):\n"
                             "    c = ombrix.Container(path=r'" + flight.string() + "')\n"
                             "    assert sorted(vars(c)) == ['Airspeed__m_s_', 'Altitude__m_', 'Flaps'], vars(c)\n";
    if (host->run_text(open, false) != 0) fault += "flight.csv did not open\n";
    std::fprintf(stderr, "%s\n", fault.empty() ? "held" : fault.c_str());
    std::exit(fault.empty() ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "held");
}

}  // namespace
