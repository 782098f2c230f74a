/*
 * Exercises the Python side of plug-in discovery: .py files and extension modules in the plug-ins
 * folder are imported, described, listed and offered for data files through
 * dovant::pyd::plugin_list and plugin_compatible, while trenka::sys::plugin_list_all puts native
 * plug-ins ahead of them. Every test starts from PythonPlugins::SetUp, which starts the shared
 * interpreter session, empties the folder and clears captured console output, so later checks of
 * stdout, stderr and the session log see only that test's text. Sources built by plugin_source
 * leave a marker file when imported, which lets tests prove a module's code never ran. Tables then
 * cover damaged extension modules, plug-ins that break the contract, the choice of a compatible
 * plug-in and stray modules.
 */
#include "base/python/plugins_python.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/plugins.h"
#include "base/python/runtime.h"
#include "base/services/config.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "tests/base/python/python_session.h"
#include "tests/support/damaged_library.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::captured;
using trenka::sys::plugin_t;
using type_t = trenka::sys::plugin_t::type_t;

// A plug-in that keeps the contract, the reader's side included; later
// definitions in `extra` replace the defaults. Importing it leaves "<file>.imported" beside it.
std::string plugin_source(const std::string& name, const std::string& extra = "") {
  // The marker is __file__ plus ".imported"; `extra` is appended last, so a later def replaces a
  // default and a del removes it. config_hints returns three texts against two keys, and the
  // listing test expects the third to be dropped.
  return "import pathlib\n"
         "pathlib.Path(__file__ + '.imported').touch()\n"
         "def plugin_name(): return '" +
         name +
         "'\n"
         "def plugin_version(): return '0.3'\n"
         "def plugin_author(): return 'Py author'\n"
         "def plugin_date(): return '2025-01-02'\n"
         "def plugin_doc(): return '<p>py</p>'\n"
         "def plugin_ext(): return '*.pyt'\n"
         "def config_keys(): return ['Table', 'Mode']\n"
         "def config_hints(): return ['Path to the table', 'How', 'unused']\n"
         "def compatible(path): return path.endswith('.pyt')\n"
         "def init(path, values): return 0\n"
         "def list_names(path): return ['v']\n"
         "def load(path, name): return [0.0], [1.0]\n" +
         extra;
}

class PythonPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix::test::python_session();
    // Everything inside the folder is deleted next, so the folder's path must be known first.
    ASSERT_FALSE(folder().empty());
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
    // Cleared here so take_out and take_err hold only what this test printed.
    captured().clear();
  }

  static fs::path folder() { return trenka::sys::plugin_path(); }
  static void write(const std::string& name, const std::string& source) {
    ombrix::test::write_file(folder() / name, source);
  }
  static bool error_pending() {
    // The GIL is taken before the interpreter's error state is read.
    python::gil_lock_t lock;
    return python::has_error();
  }
  // The marker written by the first line of plugin_source; with no marker, the module's code never
  // ran.
  static bool imported(const fs::path& file) { return fs::exists(file.string() + ".imported"); }

  // The file a module was imported from; releases the module.
  static std::string file_of(void* module) {
    python::gil_lock_t lock;
    auto* object = static_cast<PyObject*>(module);
    PyObject* file = python::PyObject_GetAttrString(object, "__file__");
    std::string text = file != nullptr ? python::to_string(file) : "";
    if (file != nullptr) python::Py_DecRef(file);
    // The module reference passed in is released here, so callers hand the result of
    // plugin_compatible straight in and must not release it again.
    python::Py_DecRef(object);
    return text;
  }
};

TEST_F(PythonPlugins, ListsPythonPluginsAfterNativeOnes) {
  write("b_reader.py", plugin_source("Bravo"));
  write("a_reader.py", plugin_source("Alpha", "def config_keys(): return []\ndef config_hints(): return []\n"));
  // Named like a standard module: still this file, not the standard one.
  write("csv.py", plugin_source("Csv plug-in"));
  write("autosave.py", plugin_source("Autosave"));
  write("notes.txt", plugin_source("Notes"));
  fs::copy_file(OMBRIX_TEST_READER_PLUGIN, folder() / "z_native.so");

  // native_plugin is not Python, yet plugin_list_all lists it too, ahead of the Python plug-ins.
  const auto all = trenka::sys::plugin_list_all();
  std::vector<std::string> names;
  for (const auto& p : all) names.push_back(p.name);
  // Python plug-ins come in file-name order: a_reader, b_reader, then csv.py, which is loaded from
  // this folder as a plug-in even though a standard module has its name. autosave.py and notes.txt
  // are left out.
  EXPECT_EQ(names, (std::vector<std::string>{"Test reader", "Alpha", "Bravo", "Csv plug-in"}));
  // Checked after the names, so a wrong count still prints the readable name list before the test
  // stops.
  ASSERT_EQ(all.size(), 4u);

  const plugin_t& alpha = all[1];
  EXPECT_TRUE(alpha.enabled);
  EXPECT_FALSE(alpha.realtime);
  EXPECT_TRUE(alpha.has_extension);
  EXPECT_EQ(alpha.path, (folder() / "a_reader.py").string());
  EXPECT_TRUE(alpha.config_keys.empty());
  EXPECT_TRUE(alpha.config_hints.empty());
  EXPECT_TRUE(alpha.config_types.empty());

  const plugin_t& bravo = all[2];
  EXPECT_EQ(bravo.version, "0.3");
  EXPECT_EQ(bravo.author, "Py author");
  EXPECT_EQ(bravo.date, "2025-01-02");
  EXPECT_EQ(bravo.html, "<p>py</p>");
  EXPECT_EQ(bravo.extension, "*.pyt");
  EXPECT_EQ(bravo.config_keys, (std::vector<std::string>{"Table", "Mode"}));
  // Only two hints are listed: the third has no key to go with.
  EXPECT_EQ(bravo.config_hints, (std::vector<std::string>{"Path to the table", "How"}));
  // Each key of a Python plug-in gets the type `other`.
  EXPECT_EQ(bravo.config_types, (std::vector<type_t>{type_t::other, type_t::other}));

  EXPECT_FALSE(imported(folder() / "autosave.py"));
  EXPECT_FALSE(imported(folder() / "notes.txt"));
  // A second listing finds the modules already imported.
  fs::remove(folder() / "b_reader.py.imported");
  // Three, because plugin_list holds only the Python plug-ins. With b_reader's marker removed, a
  // listing that imported it again would write the marker anew; the next line expects none.
  EXPECT_EQ(dovant::pyd::plugin_list().size(), 3u);
  EXPECT_FALSE(imported(folder() / "b_reader.py"));
}

TEST_F(PythonPlugins, ExtensionModulesArePythonPlugins) {
  // One extension module under five file names; the test expects only the abi3 and cpython-tagged
  // ext_reader files to be Python plug-ins.
  for (const char* name : {"ext_reader.cpython-311-x86_64-linux-gnu.so", "ext_reader.abi3.so", "ext_reader.so",
                           "ombrix.cpython-311-x86_64-linux-gnu.so", "ombrix.so"}) {
    fs::copy_file(OMBRIX_TEST_EXT_PLUGIN, folder() / name);
  }
  const auto list = dovant::pyd::plugin_list();
  // Sorted by file name, so ext_reader.abi3.so comes before the cpython-tagged copy; the bare
  // ext_reader.so and both ombrix copies are not listed.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, (folder() / "ext_reader.abi3.so").string());
  EXPECT_EQ(list[1].path, (folder() / "ext_reader.cpython-311-x86_64-linux-gnu.so").string());
  for (const auto& p : list) {
    EXPECT_EQ(p.name, "Extension reader");
    EXPECT_EQ(p.version, "1.1");
    EXPECT_EQ(p.extension, "*.ext");
    EXPECT_EQ(p.config_keys, std::vector<std::string>{"Ext key"});
    EXPECT_EQ(p.config_hints, std::vector<std::string>{"Ext hint"});
  }
  // A bare .so is a native plug-in; this one has none of the exports.
  EXPECT_TRUE(trenka::sys::plugin_list().empty());
  // The first plug-in in name order that accepts the .ext file wins, which is the abi3 copy.
  EXPECT_EQ(file_of(dovant::pyd::plugin_compatible("/d/x.ext")), (folder() / "ext_reader.abi3.so").string());
  const std::string out = captured().take_out();
  EXPECT_EQ(out.find("Error while loading"), std::string::npos) << out;
  // The bare ext_reader.so was opened as a native plug-in and reported for lacking GetConfigCount,
  // while no Python loading error was printed.
  EXPECT_NE(out.find("Could not load function 'GetConfigCount'"), std::string::npos) << out;
}

// An extension module that the dynamic loader would refuse, or fault in, is
// imported in a checking process first and never here: the good one beside
// it is listed and accepts its files, and the damaged one is named once.
struct damaged_module_case_t {
  const char* name;
  const char* file;
  // Turns the bytes of a built library into the damaged file's contents.
  std::string (*damage)(std::string);
  const char* notice;  // after "skipped: "
};

void PrintTo(const damaged_module_case_t& c, std::ostream* os) { *os << c.name; }

class DamagedExtensionModule : public PythonPlugins, public ::testing::WithParamInterface<damaged_module_case_t> {};

TEST_P(DamagedExtensionModule, IsNeverImportedHere) {
  const damaged_module_case_t& c = GetParam();
  // A log session is started so the skip notices can be read back from the log file.
  trenka::log::start_session();
  fs::copy_file(OMBRIX_TEST_EXT_PLUGIN, folder() / "ext_reader.cpython-311-x86_64-linux-gnu.so");
  const fs::path damaged = folder() / c.file;
  // The damaged module is a rewritten copy of a library from the binary folder; its name sorts
  // before ext_reader, so each walk meets it first.
  ombrix::test::write_file(damaged, c.damage(ombrix::test::read_file(fs::path(OMBRIX_BIN_DIR) / "fdrdeck.so")));
  // The second walk must neither import the damaged file nor name it again.
  for (int round = 0; round < 2; ++round) {
    const auto list = dovant::pyd::plugin_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Extension reader");
    EXPECT_EQ(file_of(dovant::pyd::plugin_compatible("/d/x.ext")),
              (folder() / "ext_reader.cpython-311-x86_64-linux-gnu.so").string());
  }
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  const std::string named = "Plugin '" + damaged.string() + "' skipped: ";
  std::size_t n = 0;
  // Each search resumes one past the last hit, so every occurrence of the notice is counted.
  for (auto at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
  // Exactly one notice across both walks.
  EXPECT_EQ(n, 1u) << log;
  EXPECT_NE(log.find(named + c.notice), std::string::npos) << log;
}

// Fills the library's dynamic section with 0xff bytes.
std::string overwritten(std::string bytes) { return ombrix::test::with_dynamic_section_filled(std::move(bytes), 0xff); }
std::string versym_moved(std::string bytes) {
  // Moves the DT_VERSYM entry within the dynamic section by the given amount.
  return ombrix::test::with_dynamic_entry_moved(std::move(bytes), DT_VERSYM, 2);
}

// Each damage is paired with both tagged extension-module names: a filled dynamic section is
// expected to kill the checking process with signal 11, a moved version-symbol entry to be refused
// there by the dynamic loader, and each notice follows "skipped: ".
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedExtensionModule,
    ::testing::Values(
        damaged_module_case_t{"overwritten_cpython", "a_damaged.cpython-311-x86_64-linux-gnu.so", overwritten,
                              "loading it ended a checking process with signal 11"},
        damaged_module_case_t{"overwritten_abi3", "a_damaged.abi3.so", overwritten,
                              "loading it ended a checking process with signal 11"},
        damaged_module_case_t{"versym_moved_cpython", "a_damaged.cpython-311-x86_64-linux-gnu.so", versym_moved,
                              "the dynamic loader refused it in a checking process (" },
        damaged_module_case_t{"versym_moved_abi3", "a_damaged.abi3.so", versym_moved,
                              "the dynamic loader refused it in a checking process ("}),
    [](const auto& info) { return std::string(info.param.name); });

// The checking process offers what this process holds: a plug-in bound to the
// running Python runtime, which it does not link, passes and is listed.
TEST_F(PythonPlugins, ANativePluginBoundToTheRuntimeHereIsLoaded) {
  // The log session gives the failure message below a log to show.
  trenka::log::start_session();
  fs::copy_file(OMBRIX_TEST_HOST_SYMBOL_PLUGIN, folder() / "host_symbol.so");
  const auto list = trenka::sys::plugin_list();
  // On failure the log is printed, which tells why the plug-in was passed over.
  ASSERT_EQ(list.size(), 1u) << ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_EQ(list[0].name, "Host symbol reader");
}

TEST_F(PythonPlugins, BrokenNativePluginsAreReportedOnTheConsole) {
  fs::copy_file(OMBRIX_TEST_READER_PLUGIN, folder() / "alpha.so");
  // A config file beside alpha.so; with it the test expects the console to report that
  // GetPluginName gave no text.
  ombrix::test::write_file(folder() / "alpha.so.cfg", "name=(null)\n");
  // A build of the test reader expected to lack GetConfigHint.
  fs::copy_file(OMBRIX_TEST_READER_PLUGIN_INCOMPLETE, folder() / "bravo.so");
  write("c_reader.py", plugin_source("Charlie"));
  const auto all = trenka::sys::plugin_list_all();
  // Neither native plug-in is listed, yet the Python plug-in after them still is.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].name, "Charlie");
  const std::string out = captured().take_out();
  EXPECT_NE(out.find("Plugin '" + (folder() / "alpha.so").string() + "' returned no text from GetPluginName\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Could not load function 'GetConfigHint'\n"), std::string::npos) << out;
}

TEST_F(PythonPlugins, SwitchedOffPluginsAreListedButNeverImported) {
  write("a_reader.py", plugin_source("Alpha"));
  write("b_reader.py", plugin_source("Bravo"));
  // Switched off by file name under the "plugins" section of the config.
  trenka::config::set("plugins", "a_reader.py", false);

  const auto list = dovant::pyd::plugin_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].enabled);
  // Never imported, it is listed under its file name instead of a described name.
  EXPECT_EQ(list[0].name, "a_reader.py");
  EXPECT_TRUE(list[1].enabled);
  EXPECT_EQ(list[1].name, "Bravo");
  // The plug-in that is switched off is passed over for a file both would accept.
  EXPECT_EQ(file_of(dovant::pyd::plugin_compatible("/d/x.pyt")), (folder() / "b_reader.py").string());
  EXPECT_FALSE(imported(folder() / "a_reader.py"));
  // A direct import of the switched-off file gives nullptr as well and leaves no marker.
  EXPECT_EQ(dovant::pyd::plugin_import(folder() / "a_reader.py", true), nullptr);
  EXPECT_FALSE(imported(folder() / "a_reader.py"));
}

// A plug-in that breaks the contract is left out and says why; the process,
// the interpreter and the next plug-in go on.
struct broken_case_t {
  const char* name;
  std::string source;
  // Text expected in stdout; an empty part matches any output, because find("") returns 0.
  std::string out_part;
  // Text expected in stderr, empty under the same rule.
  std::string err_part;
};

void PrintTo(const broken_case_t& c, std::ostream* os) { *os << c.name; }

class BrokenPythonPlugin : public PythonPlugins, public ::testing::WithParamInterface<broken_case_t> {};

TEST_P(BrokenPythonPlugin, IsLeftOutOfTheList) {
  const auto& c = GetParam();
  write("a_bad.py", c.source);
  // a_bad.py sorts first, so the good plug-in is reached only after the failure.
  write("b_good.py", plugin_source("Good"));
  const auto list = dovant::pyd::plugin_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Good");
  const std::string out = captured().take_out();
  const std::string err = captured().take_err();
  EXPECT_NE(out.find(c.out_part), std::string::npos) << out;
  EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
  // Whatever the bad plug-in raised, no Python error is left pending.
  EXPECT_FALSE(error_pending());
  // The interpreter still runs code afterwards; run_text giving 0 shows the statement ran.
  EXPECT_EQ(ombrix::test::python_session().run_text("still_running = True", false), 0);
}

// Failures at import, SystemExit included, print "Error while loading" to stdout; a description
// function that raises prints its traceback to stderr; wrong types, texts not encodable as UTF-8,
// non-list keys and too few hints each print their own message to stdout. Deleting plugin_doc is
// expected to leave the plug-in out with no particular text.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenPythonPlugin,
    ::testing::Values(
        broken_case_t{"import_raises", "raise ValueError('broken at import')\n", "/a_bad.py':\nbroken at import\n", ""},
        broken_case_t{"syntax_error", "def (:\n", "Error while loading Python file '", ""},
        broken_case_t{"exit_at_import", "raise SystemExit(3)\n", "Error while loading Python file '", ""},
        broken_case_t{"description_raises", plugin_source("Bad", "def plugin_date(): raise RuntimeError('no date')\n"),
                      "", "RuntimeError: no date"},
        broken_case_t{"function_missing", plugin_source("Bad", "del plugin_doc\n"), "", ""},
        broken_case_t{"exit_in_description", plugin_source("Bad", "def plugin_ext(): raise SystemExit(2)\n"), "",
                      "SystemExit: 2"},
        broken_case_t{"name_not_text", plugin_source("Bad", "def plugin_name(): return 42\n"),
                      "plugin_name() is not a str", ""},
        broken_case_t{"text_not_encodable", plugin_source("Bad", "def plugin_author(): return '\\udcff'\n"),
                      "plugin_author() cannot be encoded as UTF-8", ""},
        broken_case_t{"keys_not_list", plugin_source("Bad", "def config_keys(): return ('Table',)\n"),
                      "config_keys() did not return a list", ""},
        broken_case_t{"key_not_text", plugin_source("Bad", "def config_keys(): return ['Table', 3]\n"),
                      "config_keys()[1] is not a str", ""},
        broken_case_t{"hints_short", plugin_source("Bad", "def config_hints(): return ['only one']\n"),
                      "config_hints() is shorter than config_keys()", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- compatibility

struct py_plugin_t {
  // The file name, also used as the plug-in's described name.
  std::string name;
  // Definitions appended to the standard source.
  std::string extra;
  // false switches the file off in the config before the search.
  bool enabled = true;
};

struct compatible_case_t {
  const char* name;
  std::vector<py_plugin_t> plugins;
  std::string data;
  // The file expected to win; nullopt when none should accept.
  std::optional<std::string> winner;
  // Text expected in stderr; when empty, stderr must be empty, which is stricter than the
  // broken-plug-in table.
  std::string err_part;
  // Files whose marker must be absent after the search.
  std::vector<std::string> never_imported;
  // In the log after "Plugin '<folder>/" when not empty.
  std::string notice{};
};

void PrintTo(const compatible_case_t& c, std::ostream* os) { *os << c.name; }

class PythonCompatible : public PythonPlugins, public ::testing::WithParamInterface<compatible_case_t> {};

TEST_P(PythonCompatible, FirstAcceptingPluginInNameOrder) {
  const auto& c = GetParam();
  for (const auto& p : c.plugins) {
    write(p.name, plugin_source(p.name, p.extra));
    // Switched off by file name, as a user would.
    if (!p.enabled) trenka::config::set("plugins", p.name, false);
  }
  // Started after the files are written, so the log holds only what the search reports.
  trenka::log::start_session();
  void* module = dovant::pyd::plugin_compatible(c.data);
  if (c.winner) {
    ASSERT_NE(module, nullptr);
    // file_of also releases the module that plugin_compatible returned.
    EXPECT_EQ(file_of(module), (folder() / *c.winner).string());
  } else {
    EXPECT_EQ(module, nullptr);
  }
  const std::string err = captured().take_err();
  if (c.err_part.empty()) {
    EXPECT_EQ(err, "");
  } else {
    EXPECT_NE(err.find(c.err_part), std::string::npos) << err;
  }
  for (const auto& name : c.never_imported) EXPECT_FALSE(imported(folder() / name)) << name;
  EXPECT_FALSE(error_pending());
  if (!c.notice.empty()) {
    const std::string log = ombrix::test::read_file(trenka::sys::log_path());
    // The notice follows the plug-in's full path inside "Plugin '".
    EXPECT_NE(log.find("Plugin '" + (folder() / c.notice).string()), std::string::npos) << log;
  }
}

// compatible() returning 0 refuses and 7, -1, 1 or True accepts. 'yes', 2**200 and 2**31 =
// 2147483648, one past the largest signed 32-bit value 2147483647, are passed over with a notice.
// A plug-in that accepts but lacks init, list_names or a callable load is passed over too. The
// data path reaches compatible() as the str equal to its UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, PythonCompatible,
    ::testing::Values(
        compatible_case_t{"first_of_two", {{"b.py", ""}, {"a.py", ""}}, "/d/x.pyt", "a.py", "", {}},
        compatible_case_t{"refusal_goes_on",
                          {{"a.py", "def compatible(path): return 0\n"}, {"b.py", "def compatible(path): return 7\n"}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {}},
        compatible_case_t{"raising_goes_on",
                          {{"a.py", "def compatible(path): raise KeyError('nope')\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "KeyError: 'nope'",
                          {}},
        compatible_case_t{"without_compatible",
                          {{"a.py", "del compatible\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over: it has no function 'compatible'"},
        compatible_case_t{"neither_int_nor_bool",
                          {{"a.py", "def compatible(path): return 'yes'\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over for '/d/x.pyt': compatible() returned 'yes', which is neither a bool "
                          "nor an integer of 32 bits"},
        compatible_case_t{"answer_of_200_bits",
                          {{"a.py", "def compatible(path): return 2**200\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over for '/d/x.pyt': compatible() returned 16069380442589902755419620923411626"},
        compatible_case_t{"answer_past_32_bits",
                          {{"a.py", "def compatible(path): return 2**31\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over for '/d/x.pyt': compatible() returned 2147483648,"},
        compatible_case_t{"negative_answer_accepts",
                          {{"a.py", "def compatible(path): return -1\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "a.py",
                          "",
                          {}},
        compatible_case_t{"without_init",
                          {{"a.py", "def compatible(path): return True\ndel init\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over for '/d/x.pyt': Plugin does not implement 'init'"},
        compatible_case_t{"load_not_callable",
                          {{"a.py", "load = 5\n"}, {"b.py", ""}},
                          "/d/x.pyt",
                          "b.py",
                          "",
                          {},
                          "a.py' passed over for '/d/x.pyt': Plugin does not implement 'load'"},
        compatible_case_t{"greedy_without_list_names_alone",
                          {{"a.py", "def compatible(path): return 1\ndel list_names\n"}},
                          "/d/x.csv",
                          std::nullopt,
                          "",
                          {},
                          "a.py' passed over for '/d/x.csv': Plugin does not implement 'list_names'"},
        compatible_case_t{"switched_off", {{"a.py", "", false}, {"b.py", ""}}, "/d/x.pyt", "b.py", "", {"a.py"}},
        compatible_case_t{"path_as_given",
                          {{"a.py", "def compatible(path): return path == '/d/\\u00e9t\\u00e9 1.pyt'\n"}},
                          "/d/\xc3\xa9t\xc3\xa9 1.pyt",
                          "a.py",
                          "",
                          {}},
        compatible_case_t{"none_accepts", {{"a.py", ""}, {"b.py", ""}}, "/d/x.csv", std::nullopt, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A module in the folder that is no plug-in is passed over by every walk and
// named once, however often the folder is walked.
struct stray_case_t {
  const char* name;
  // Its name in the plug-ins folder; each sorts after b_good.py.
  const char* file;
  // Python source that makes the module something other than a plug-in.
  std::string source;
};

void PrintTo(const stray_case_t& c, std::ostream* os) { *os << c.name; }

class StrayModule : public PythonPlugins, public ::testing::WithParamInterface<stray_case_t> {};

TEST_P(StrayModule, IsPassedOverWithOneNotice) {
  const auto& c = GetParam();
  trenka::log::start_session();
  write(c.file, c.source);
  write("b_good.py", plugin_source("Good"));
  // Three walks, each both searching and listing, so every walk meets the stray module again.
  for (int walk = 0; walk < 3; ++walk) {
    EXPECT_EQ(file_of(dovant::pyd::plugin_compatible("/d/x.pyt")), (folder() / "b_good.py").string());
    const auto list = dovant::pyd::plugin_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Good");
  }
  EXPECT_FALSE(error_pending());
  // The log, stdout and stderr together, so a notice printed anywhere counts.
  const std::string said =
      ombrix::test::read_file(trenka::sys::log_path()) + captured().take_out() + captured().take_err();
  // The stray file's full path in quotes, as the notices name it.
  const std::string named = "'" + (folder() / c.file).string() + "'";
  std::size_t n = 0;
  for (auto at = said.find(named); at != std::string::npos; at = said.find(named, at + 1)) ++n;
  // One notice in all, however many walks met the file.
  EXPECT_EQ(n, 1u) << said;
}

// One module that imports the standard module its name shadows, one that is a copy of it using
// relative imports, a helper with no plug-in functions, and a plug-in lacking plugin_doc.
INSTANTIATE_TEST_SUITE_P(
    Table, StrayModule,
    ::testing::Values(stray_case_t{"standard_module_name", "json.py", "from json import *\n"},
                      stray_case_t{"standard_module_copy", "json.py",
                                   "from .decoder import JSONDecoder, JSONDecodeError\n"},
                      stray_case_t{"helper_module", "c_helper.py", "VALUE = 5\n"},
                      stray_case_t{"description_missing", "c_reader.py", plugin_source("Bad", "del plugin_doc\n")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PythonPlugins, ForcedPluginsSkipTheSwitchAndAddTheirFolderOnce) {
  const fs::path elsewhere = ombrix::test::scratch_dir("elsewhere");
  ombrix::test::write_file(elsewhere / "helper_mod.py", "VALUE = 5\n");
  ombrix::test::write_file(
      elsewhere / "ext_reader.py",
      plugin_source("External", "import helper_mod\ndef plugin_version(): return str(helper_mod.VALUE)\n"));
  // Switched off by name, yet the forced loads below still import it.
  trenka::config::set("plugins", "ext_reader.py", false);

  // Held for the rest of the test, which calls the C API directly.
  python::gil_lock_t lock;
  void* first = dovant::pyd::plugin_forced(elsewhere / "ext_reader.py");
  void* second = dovant::pyd::plugin_forced(elsewhere / "ext_reader.py");
  ASSERT_NE(first, nullptr);
  // A forced load returns a new reference to the same module object, so each result is released on
  // its own.
  EXPECT_EQ(first, second) << "the interpreter keeps the imported module";
  const fs::path relative = fs::relative(elsewhere / "ext_reader.py");
  ASSERT_TRUE(relative.is_relative());
  void* third = dovant::pyd::plugin_forced(relative);
  // A relative path to the same file gives the same module, not a second import.
  EXPECT_EQ(third, first) << "one module per file, however the path is written";
  // Released now; first and second are still used below and released after the call.
  if (third != nullptr) python::Py_DecRef(static_cast<PyObject*>(third));
  // plugin_version gives "5" only if helper_mod was imported from the plug-in's own folder.
  PyObject* version = python::PyObject_CallMethod2(static_cast<PyObject*>(first), "plugin_version", nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(python::to_string(version), "5");
  python::Py_DecRef(version);
  python::Py_DecRef(static_cast<PyObject*>(first));
  python::Py_DecRef(static_cast<PyObject*>(second));

  PyObject* path = python::PySys_GetObject("path");
  // The folder appears once in sys.path although the plug-in was forced three times.
  PyObject* count = python::PyObject_CallMethod2(path, "count", "s", elsewhere.c_str());
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(python::PyLong_AsLong(count), 1);
  python::Py_DecRef(count);

  // A file that is not a plug-in and a file that does not exist both give nullptr.
  EXPECT_EQ(dovant::pyd::plugin_forced(elsewhere / "helper_mod.txt"), nullptr);
  EXPECT_EQ(dovant::pyd::plugin_forced(elsewhere / "missing.py"), nullptr);
  // Neither refusal leaves a Python error pending.
  EXPECT_FALSE(python::has_error());
}

}  // namespace
