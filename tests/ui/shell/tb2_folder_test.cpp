// The plug-ins tab over a real plug-ins folder, with the real interpreter:
// beside plug-ins that would end the process or that accept files they cannot
// read, the tab lists the good plug-ins and examples/flight.csv still opens.
// Runs in a child process with a time limit.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/host.h"
#include "base/services/sys.h"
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

const fs::path bin = OMBRIX_BIN_DIR;
const fs::path test_plugin = bin.parent_path() / "tests" / "test_reader_plugin.so";
const fs::path ext_plugin = bin.parent_path() / "tests" / "ext_reader.cpython-311-x86_64-linux-gnu.so";

// Fills the plug-ins folder: the good native and Python plug-ins and the bad ones.
void fill(const fs::path& plugins) {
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

// ---------------------------------------------------------------- damaged plug-ins

// The built flight-data plug-in, with one damage each.
std::string fdrdeck() { return ombrix::test::read_file(bin / "fdrdeck.so"); }
std::string versym_moved() { return ombrix::test::with_dynamic_entry_moved(fdrdeck(), DT_VERSYM, 2); }
std::string dynamic_section_overwritten() { return ombrix::test::with_dynamic_section_filled(fdrdeck(), 0xff); }
std::string is_compatible_starting(std::string_view code) {
  return ombrix::test::with_function_start(fdrdeck(), "IsCompatible", code);
}
const std::string ud2("\x0f\x0b", 2);
const std::string int3("\xcc", 1);
// xor eax, eax; mov eax, [rax]
const std::string null_read("\x31\xc0\x8b\x00", 4);

// Writes a file over an existing one of the same size and gives it back its
// modification time: only its inode's change time tells the two apart.
void replace_keeping_time(const fs::path& file, const std::string& bytes) {
  const auto time = fs::last_write_time(file);
  ASSERT_EQ(fs::file_size(file), bytes.size());
  ombrix::test::write_file(file, bytes);
  fs::last_write_time(file, time);
}

const std::string native_names = "Flight Data Recorder - DFD file;Good native reader;";
const std::string python_names = "Extension reader;Good Python reader;";

struct damaged_case_t {
  const char* name;
  const char* file;  // the damaged entry's name in the plug-ins folder
  std::function<void(const fs::path&)> make;
  // Run after the first round, before the second (a replacement of the file).
  std::function<void(const fs::path&)> replace;
  std::string listed;         // the tab's names in both rounds
  std::string listed_after;   // in the second round, when it differs
  unsigned notices = 1;       // "skipped" lines naming the entry
};

void PrintTo(const damaged_case_t& c, std::ostream* os) { *os << c.name; }

const std::vector<damaged_case_t> kDamagedCases = {
    {"versym_moved", "a_damaged.so", [](const fs::path& p) { ombrix::test::write_file(p, versym_moved()); }, {},
     native_names + python_names},
    {"dynamic_section_overwritten_as_extension_module", "a_damaged.cpython-311-x86_64-linux-gnu.so",
     [](const fs::path& p) { ombrix::test::write_file(p, dynamic_section_overwritten()); }, {},
     native_names + python_names},
    {"dynamic_section_overwritten_as_abi3_module", "a_damaged.abi3.so",
     [](const fs::path& p) { ombrix::test::write_file(p, dynamic_section_overwritten()); }, {},
     native_names + python_names},
    {"is_compatible_ud2", "a_damaged.so",
     [](const fs::path& p) { ombrix::test::write_file(p, is_compatible_starting(ud2)); }, {},
     native_names + python_names},
    {"is_compatible_int3", "a_damaged.so",
     [](const fs::path& p) { ombrix::test::write_file(p, is_compatible_starting(int3)); }, {},
     native_names + python_names},
    {"is_compatible_null_read", "a_damaged.so",
     [](const fs::path& p) { ombrix::test::write_file(p, is_compatible_starting(null_read)); }, {},
     native_names + python_names},
    {"constructor_exits", "a_damaged.so",
     [](const fs::path& p) {
       fs::copy_file(test_plugin, p);
       ombrix::test::write_file(p.string() + ".cfg", "name=Exits\non_load=exit\n");
     },
     {}, native_names + python_names},
    // A file the loader refuses, then one whose IsCompatible traps, of the same size and time.
    {"replaced_by_a_damaged_one", "a_damaged.so",
     [](const fs::path& p) { ombrix::test::write_file(p, versym_moved()); },
     [](const fs::path& p) { replace_keeping_time(p, is_compatible_starting(ud2)); }, native_names + python_names, "",
     2},
    // A damaged file, then the valid one of the same size and time: it is checked again and loads.
    {"replaced_by_the_valid_one", "a_damaged.so",
     [](const fs::path& p) { ombrix::test::write_file(p, is_compatible_starting(ud2)); },
     [](const fs::path& p) { replace_keeping_time(p, fdrdeck()); }, native_names + python_names,
     "Flight Data Recorder - DFD file;" + native_names + python_names},
};

class DamagedPlugin : public ::testing::TestWithParam<damaged_case_t> {};

// With the damaged plug-in in the folder beside the built flight-data plug-in
// and good native, Python and extension-module plug-ins, the tab lists the
// good ones and examples/flight.csv opens, in two rounds; the damaged entry is
// named once per version of it.
TEST_P(DamagedPlugin, IsNeverLoadedAndTheGoodOnesAre) {
  const damaged_case_t& c = GetParam();
  const fs::path plugins = ombrix::test::home() / ".ombrix" / "plugins";
  fs::create_directories(plugins);
  fs::copy_file(bin / "fdrdeck.so", plugins / "fdrdeck.so");
  fs::copy_file(test_plugin, plugins / "z_good.so");
  ombrix::test::write_file(plugins / "z_good.so.cfg", "name=Good native reader\n");
  fs::copy_file(ext_plugin, plugins / "ext_reader.cpython-311-x86_64-linux-gnu.so");
  ombrix::test::write_file(plugins / "z_good.py", good_python);
  const fs::path entry = plugins / c.file;
  c.make(entry);
  const fs::path flight = ombrix::test::source_dir() / "examples" / "flight.csv";
  const auto check = [&] {
    alarm(limit_seconds);
    python::IPythonWrap* host = ombrix::test::start_real_interpreter();
    if (host == nullptr) {
      std::fprintf(stderr, "no interpreter\n");
      std::exit(1);
    }
    std::string fault;
    const std::string open = "import ombrix\n"
                             "c = ombrix.Container(path=r'" + flight.string() + "')\n"
                             "assert sorted(vars(c)) == ['Airspeed__m_s_', 'Altitude__m_', 'Flaps'], vars(c)\n";
    for (int round = 0; round < 2; ++round) {
      if (round == 1 && c.replace) c.replace(entry);
      if (host->run_text(open, false) != 0) fault += "flight.csv did not open\n";
      selkar::tb2::TB2 tab;
      tab.on_visible();
      std::string names;
      for (const auto& row : tab.rows) names += row.name + ";";
      const std::string& expected = round == 1 && !c.listed_after.empty() ? c.listed_after : c.listed;
      if (names != expected) fault += "listed " + names + "\n";
    }
    const std::string log = ombrix::test::read_file(trenka::sys::log_path());
    const std::string named = "Plugin '" + entry.string() + "' skipped: ";
    unsigned n = 0;
    for (auto at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
    if (n != c.notices) fault += "named " + std::to_string(n) + " times in:\n" + log;
    std::fprintf(stderr, "%s\n", fault.empty() ? "held" : fault.c_str());
    std::exit(fault.empty() ? 0 : 1);
  };
  EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "held");
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedPlugin, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
