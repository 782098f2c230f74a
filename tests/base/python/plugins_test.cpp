/*
 * Tests how plug-ins are found, described, loaded and chosen for a data file. It covers which file
 * names count as native or Python plug-ins, how the native listing reads and caches each plug-in's
 * description, and how the first accepting plug-in in name order is picked. Each test starts from
 * an empty plug-ins folder and installs copies of built test-plug-in variants, each steered by a
 * sibling .cfg file. Results are observed through marker files the plug-in writes (.loaded,
 * .asked) and through the session log. Damaged or process-ending entries are expected to be judged
 * in a separate checking process, skipped, and logged once; cases that could end this process run
 * in a child under EXPECT_EXIT.
 */
#include "base/python/plugins.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/python/plugin_folder.h"
#include "base/services/config.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "tests/base/python/python_session.h"
#include "tests/support/damaged_library.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using trenka::sys::plugin_kind_t;
using trenka::sys::plugin_t;
using type_t = trenka::sys::plugin_t::type_t;

// The variants of the test plug-in, as built.
constexpr const char* full = OMBRIX_TEST_READER_PLUGIN;
// The listing test expects these variants to differ in their exports: plain gives no extension and
// is not realtime, start_only has Start without Stop, and incomplete lacks GetConfigHint.
constexpr const char* plain = OMBRIX_TEST_READER_PLUGIN_PLAIN;
constexpr const char* start_only = OMBRIX_TEST_READER_PLUGIN_START_ONLY;
constexpr const char* incomplete = OMBRIX_TEST_READER_PLUGIN_INCOMPLETE;

// The library started once per process; every test gets an empty plug-ins folder.
class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The function-local static runs start_library only on the first SetUp in the process; later
    // tests reuse the started library.
    static const bool started = [] {
      ombrix::test::start_library(std::string(OMBRIX_BIN_DIR) + "/ombrix_app");
      return true;
    }();
    (void)started;
    // The clean-up below removes everything under folder(), so an empty path is rejected before it
    // runs.
    ASSERT_FALSE(folder().empty());
    // Settings files, marker files and subfolders go too, so each test sees only what it installs.
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
  }

  // The plug-ins folder of the started library; every helper below builds its paths in it.
  static fs::path folder() { return trenka::sys::plugin_path(); }

  // A copy of a built variant, with its settings file when given.
  static void install(const char* built, const std::string& name, const std::string& settings = "") {
    // overwrite_existing lets a name already present be installed again.
    fs::copy_file(built, folder() / name, fs::copy_options::overwrite_existing);
    // Without settings no .cfg is written, leaving the copy on the variant's defaults.
    if (!settings.empty()) ombrix::test::write_file(folder() / (name + ".cfg"), settings);
  }
  // The test plug-in leaves a <name>.loaded marker once loaded; tests rely on its absence to show
  // a file was never loaded.
  static bool loaded(const std::string& name) { return fs::exists(folder() / (name + ".loaded")); }
  // The paths IsCompatible was asked here, without the checking process's probe files.
  static std::string asked(const std::string& name) {
    std::string here;
    std::istringstream lines(ombrix::test::read_file(folder() / (name + ".asked")));
    // Each line of the .asked file is one path given to IsCompatible; probe lines are dropped, so
    // one real query yields that path followed by a newline.
    for (std::string line; std::getline(lines, line);) {
      if (line.find("/ombrix-plugin-probe-") == std::string::npos) here += line + "\n";
    }
    return here;
  }
  static std::string asked_probes(const std::string& name) {
    std::string probes;
    std::istringstream lines(ombrix::test::read_file(folder() / (name + ".asked")));
    // The opposite filter: only probe lines are kept, cut to their file names and each followed by
    // ';', so a probe ending in two_lines.csv adds "two_lines.csv;".
    for (std::string line; std::getline(lines, line);) {
      if (line.find("/ombrix-plugin-probe-") != std::string::npos) probes += fs::path(line).filename().string() + ";";
    }
    return probes;
  }
};

// ---------------------------------------------------------------- file kinds

struct kind_case_t {
  // One row: a bare file name and the kind plugin_kind is expected to give it inside a plug-ins
  // folder.
  const char* name;
  plugin_kind_t kind;
};

// Lets gtest show a row by its file name in messages instead of raw bytes.
void PrintTo(const kind_case_t& c, std::ostream* os) { *os << c.name; }

class Kind : public ::testing::TestWithParam<kind_case_t> {};

TEST_P(Kind, ByFileName) {
  // The folder part is fixed, so only the file name decides the kind.
  EXPECT_EQ(trenka::sys::plugin_kind(fs::path("/p/plugins") / GetParam().name), GetParam().kind);
}

// The rows pin the rules by example: only lower-case .so and .py count, a .so with a cpython- or
// abi3 tag is a Python plug-in, a stem of ombrix, the name autosave.py and the bare ".so" are
// refused, and anything after .so, as in .so.cfg, is no plug-in.
INSTANTIATE_TEST_SUITE_P(
    Table, Kind,
    ::testing::Values(kind_case_t{"reader.so", plugin_kind_t::native}, kind_case_t{"reader.SO", plugin_kind_t::none},
                      kind_case_t{"reader.dll", plugin_kind_t::none}, kind_case_t{"reader.so.cfg", plugin_kind_t::none},
                      kind_case_t{".so", plugin_kind_t::none}, kind_case_t{"ombrix.so", plugin_kind_t::none},
                      kind_case_t{"reader.py", plugin_kind_t::python}, kind_case_t{"reader.PY", plugin_kind_t::none},
                      kind_case_t{"reader.pyc", plugin_kind_t::none}, kind_case_t{"autosave.py", plugin_kind_t::none},
                      kind_case_t{"reader.cpython-311-x86_64-linux-gnu.so", plugin_kind_t::python},
                      kind_case_t{"reader.abi3.so", plugin_kind_t::python},
                      kind_case_t{"ombrix.cpython-311-x86_64-linux-gnu.so", plugin_kind_t::none},
                      kind_case_t{"ombrix.abi3.so", plugin_kind_t::none},
                      kind_case_t{"notes.txt", plugin_kind_t::none}),
    [](const auto& info) {
      std::string name;
      // Test names allow only letters, digits and underscores, so every other character becomes
      // '_', e.g. reader.so.cfg gives reader_so_cfg; the cast keeps isalnum off negative char
      // values.
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// ---------------------------------------------------------------- listing

TEST_F(Plugins, ListsNativePluginsInNameOrderWithTheirDescriptions) {
  // zulu.so sets every description field; keys, hints and types are '|'-separated lists that line
  // up by position.
  install(full, "zulu.so",
          "name=Zulu reader\nversion=2.1\nauthor=Z\ndate=Feb  3 2025\nhtml=<b>z</b>\nextension=*.zz\n"
          "keys=Table|Output|Mode|Other\nhints=The table|Where to|How|What\ntypes=file|folder|File|folders\n");
  // An empty keys entry is expected to leave the key, hint and type lists all empty.
  install(plain, "alpha.so", "name=Alpha\nkeys=\n");
  install(start_only, "mike.so", "name=Mike\n");
  install(incomplete, "bravo.so", "name=Bravo\n");  // no GetConfigHint: left out
  install(full, "Reader.SO");                       // capital extension: not a plug-in
  // broken.so and the folder.so directory carry a plug-in suffix yet are left out, as are bravo.so
  // and Reader.SO, which leaves three entries.
  ombrix::test::write_file(folder() / "broken.so", "not a library");
  fs::create_directories(folder() / "folder.so");

  const auto list = trenka::sys::plugin_list();
  // Entries are sorted by file name (alpha, mike, zulu), not by their description names.
  ASSERT_EQ(list.size(), 3u);

  const plugin_t& alpha = list[0];
  EXPECT_EQ(alpha.name, "Alpha");
  EXPECT_EQ(alpha.path, (folder() / "alpha.so").string());
  EXPECT_TRUE(alpha.enabled);
  EXPECT_FALSE(alpha.realtime);
  EXPECT_FALSE(alpha.has_extension);
  EXPECT_EQ(alpha.extension, "");
  EXPECT_TRUE(alpha.config_keys.empty());
  EXPECT_TRUE(alpha.config_hints.empty());
  EXPECT_TRUE(alpha.config_types.empty());

  const plugin_t& mike = list[1];
  EXPECT_EQ(mike.name, "Mike");
  EXPECT_FALSE(mike.realtime) << "Start without Stop is no live source";
  EXPECT_TRUE(mike.has_extension);
  EXPECT_EQ(mike.extension, "*.tst");
  // Only the name comes from mike.so.cfg; the extension, the key and its type are the variant's
  // own defaults.
  EXPECT_EQ(mike.config_keys, std::vector<std::string>{"Table"});
  EXPECT_EQ(mike.config_types, std::vector<type_t>{type_t::file});

  const plugin_t& zulu = list[2];
  EXPECT_EQ(zulu.name, "Zulu reader");
  EXPECT_EQ(zulu.version, "2.1");
  EXPECT_EQ(zulu.author, "Z");
  EXPECT_EQ(zulu.date, "Feb  3 2025");
  EXPECT_EQ(zulu.html, "<b>z</b>");
  EXPECT_TRUE(zulu.realtime);
  EXPECT_TRUE(zulu.has_extension);
  EXPECT_EQ(zulu.extension, "*.zz");
  EXPECT_EQ(zulu.config_keys, (std::vector<std::string>{"Table", "Output", "Mode", "Other"}));
  EXPECT_EQ(zulu.config_hints, (std::vector<std::string>{"The table", "Where to", "How", "What"}));
  // Type words are matched case-sensitively: file and folder are known, while File and folders
  // fall to other.
  EXPECT_EQ(zulu.config_types, (std::vector<type_t>{type_t::file, type_t::folder, type_t::other, type_t::other}));

  // The Reader.SO copy is the full variant, so its missing marker shows the capital suffix kept it
  // from being loaded at all.
  EXPECT_FALSE(loaded("Reader.SO"));
  // Without a running interpreter the whole list is the native one.
  const auto all = trenka::sys::plugin_list_all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].name, "Zulu reader");
}

TEST_F(Plugins, SwitchedOffPluginsAreListedButNeverLoaded) {
  install(full, "alpha.so", "name=Alpha\n");
  install(full, "bravo.so", "name=Bravo\nkeys=K1|K2\n");
  // The switch is kept in the plugins config section under the file name.
  trenka::config::set("plugins", "alpha.so", false);

  auto list = trenka::sys::plugin_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].enabled);
  EXPECT_EQ(list[0].name, "alpha.so") << "nothing known of a plug-in never loaded but its file";
  EXPECT_EQ(list[0].path, (folder() / "alpha.so").string());
  EXPECT_TRUE(list[0].config_keys.empty());
  EXPECT_FALSE(loaded("alpha.so"));
  EXPECT_TRUE(list[1].enabled);
  EXPECT_TRUE(loaded("bravo.so"));

  // Switched off after being listed: the description read then is kept, and
  // the plug-in's exports are not called again.
  trenka::config::set("plugins", "bravo.so", false);
  // If these settings were read they would rename bravo, so the unchanged "Bravo" below shows the
  // description from the earlier listing is kept.
  ombrix::test::write_file(folder() / "bravo.so.cfg", "name=Changed\n");
  list = trenka::sys::plugin_list();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[1].enabled);
  EXPECT_EQ(list[1].name, "Bravo");
  EXPECT_EQ(list[1].config_keys, (std::vector<std::string>{"K1", "K2"}));

  // Switched back on, the plug-in is described again and the changed name appears.
  trenka::config::set("plugins", "bravo.so", true);
  list = trenka::sys::plugin_list();
  EXPECT_TRUE(list[1].enabled);
  EXPECT_EQ(list[1].name, "Changed");
}

// A broken plug-in is left out; the plug-in after it is still listed.
struct broken_case_t {
  // Settings that spoil one part of the full variant's description: a field or list item given as
  // "(null)", or a count larger than its key list.
  const char* name;
  std::string settings;
};

void PrintTo(const broken_case_t& c, std::ostream* os) { *os << c.name; }

class BrokenPlugin : public Plugins, public ::testing::WithParamInterface<broken_case_t> {};

TEST_P(BrokenPlugin, IsLeftOutOfTheList) {
  // alpha.so sorts before bravo.so, so the listing meets the broken plug-in first and must go on
  // past it.
  install(full, "alpha.so", GetParam().settings);
  install(full, "bravo.so", "name=Good\n");
  const auto list = trenka::sys::plugin_list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Good");
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenPlugin,
                         ::testing::Values(broken_case_t{"null_name", "name=(null)\n"},
                                           broken_case_t{"null_version", "version=(null)\n"},
                                           broken_case_t{"null_html", "html=(null)\n"},
                                           broken_case_t{"null_extension", "extension=(null)\n"},
                                           broken_case_t{"null_key", "keys=A|(null)|C\n"},
                                           broken_case_t{"null_hint", "keys=A|B\nhints=a|(null)\n"},
                                           broken_case_t{"null_type", "keys=A|B\ntypes=file|(null)\n"},
                                           broken_case_t{"count_above_keys", "keys=A\ncount=4294967295\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plugins, NothingIsLoadedFromAFolderEveryUserMayWriteTo) {
  install(full, "alpha.so");
  // Write access for others on the folder alone empties both the listing and the compatibility
  // walk, and nothing gets loaded.
  fs::permissions(folder(), fs::perms::others_write, fs::perm_options::add);
  EXPECT_TRUE(trenka::sys::plugin_list().empty());
  EXPECT_FALSE(trenka::sys::plugin_compatible("/data/a.tst"));
  EXPECT_FALSE(loaded("alpha.so"));
  // Cleared again so the next step checks the file's own bit against an ordinary folder.
  fs::permissions(folder(), fs::perms::others_write, fs::perm_options::remove);

  // The same bit on the plug-in file leaves just that file out; once it is removed the one entry
  // returns.
  fs::permissions(folder() / "alpha.so", fs::perms::others_write, fs::perm_options::add);
  EXPECT_TRUE(trenka::sys::plugin_list().empty());
  EXPECT_FALSE(loaded("alpha.so"));
  fs::permissions(folder() / "alpha.so", fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(trenka::sys::plugin_list().size(), 1u);
}

TEST_F(Plugins, AMissingFolderIsAnError) {
  // Both calls are expected to throw rather than return empty; the folder is recreated so the next
  // test's SetUp has something to clean.
  fs::remove_all(folder());
  EXPECT_THROW(trenka::sys::plugin_list(), fs::filesystem_error);
  EXPECT_THROW(trenka::sys::plugin_compatible("/data/a.tst"), fs::filesystem_error);
  fs::create_directories(folder());
}

// ---------------------------------------------------------------- loading

TEST_F(Plugins, LoadersAreCachedAndForcedLoadsSkipTheSwitch) {
  install(full, "alpha.so");
  const fs::path file = folder() / "alpha.so";
  trenka::config::set("plugins", "alpha.so", false);
  // With the switch off a load that respects it yields nothing, whereas plugin_forced below loads
  // regardless.
  EXPECT_FALSE(trenka::sys::plugin_load(file, true));
  EXPECT_FALSE(loaded("alpha.so"));

  const auto forced = trenka::sys::plugin_forced(file);
  ASSERT_TRUE(forced);
  EXPECT_TRUE(loaded("alpha.so"));
  EXPECT_NE(forced->handle, nullptr);
  // The same pointer comes back whatever the flag or switch, so one loader is created per path and
  // shared.
  EXPECT_EQ(trenka::sys::plugin_load(file, false), forced) << "one loader per path";
  trenka::config::set("plugins", "alpha.so", true);
  EXPECT_EQ(trenka::sys::plugin_load(file, true), forced);

  // A settings file is no plug-in, and forcing a missing file gives an empty result rather than an
  // exception.
  EXPECT_FALSE(trenka::sys::plugin_load(folder() / "alpha.so.cfg", false));
  EXPECT_FALSE(trenka::sys::plugin_forced(folder() / "missing.so"));
}

TEST_F(Plugins, LoadsSwitchesAndFailuresAreLogged) {
  // Debug level is set before the session starts so the debug notices about switched-off plug-ins
  // are written.
  trenka::config::set("general", "log", "Debug");
  trenka::log::start_session();
  install(full, "alpha.so");
  install(full, "bravo.so");
  ombrix::test::write_file(folder() / "broken.so", "not a library");
  trenka::config::set("plugins", "bravo.so", false);
  trenka::sys::plugin_list();
  // Nobody accepts: both walks go through every file.
  EXPECT_FALSE(trenka::sys::plugin_compatible("/d/x.csv"));
  EXPECT_FALSE(trenka::sys::plugin_compatible("/d/x.csv"));

  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  };
  // alpha is loaded once over the listing and both walks because its loader is cached.
  EXPECT_EQ(count(" ## info ## Plugin '" + (folder() / "alpha.so").string() + "' loaded\n"), 1u) << log;
  EXPECT_EQ(count("Plugin '" + (folder() / "bravo.so").string() + "' loaded"), 0u) << log;
  // The switched-off notice appears on each of the three passes: the listing and both walks.
  EXPECT_EQ(count(" ## debug ## Plugin 'bravo.so' disabled\n"), 3u) << log;
  // A file that is no library is never handed to the loader, and is named once.
  EXPECT_EQ(count("Could not load dynamic library at " + (folder() / "broken.so").string()), 0u) << log;
  // broken.so is judged before loading and warned about once over three passes, so its verdict is
  // remembered.
  EXPECT_EQ(count(" ## warn ## Plugin '" + (folder() / "broken.so").string() + "' skipped: the file is not an ELF file\n"),
            1u)
      << log;
}

// ---------------------------------------------------------------- hostile files

std::string bytes_of(const char* path) { return ombrix::test::read_file(path); }

struct hostile_case_t {
  const char* name;
  // Makes the entry "x.so" in the plug-ins folder.
  void (*make)(const fs::path&);
  // Only the start of the reason is matched, so rows may end it at a prefix.
  const char* notice;  // the logged reason, after "'<path>' skipped: "
  bool forced = true;  // also named by a user (a looping link has no file to check)
};

void PrintTo(const hostile_case_t& c, std::ostream* os) { *os << c.name; }

// The cut rows keep prefixes of the full variant: 20 bytes end inside the ELF header, while 1000
// and 3000 bytes keep the header but end before a segment does.
const std::vector<hostile_case_t> kHostileCases = {
    {"cut_at_1000", [](const fs::path& p) { ombrix::test::write_file(p, bytes_of(full).substr(0, 1000)); },
     "the file is cut short: a segment reaches past its end"},
    {"cut_at_3000", [](const fs::path& p) { ombrix::test::write_file(p, bytes_of(full).substr(0, 3000)); },
     "the file is cut short: a segment reaches past its end"},
    {"cut_in_the_header", [](const fs::path& p) { ombrix::test::write_file(p, bytes_of(full).substr(0, 20)); },
     "the file is cut short: its ELF header is incomplete"},
    {"empty", [](const fs::path& p) { ombrix::test::write_file(p, ""); }, "the file is not an ELF file"},
    {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "the file is not a regular file"},
    {"symlink_loop", [](const fs::path& p) { fs::create_symlink(p, p); }, "it cannot be inspected (", false},
};

class HostileEntry : public Plugins, public ::testing::WithParamInterface<hostile_case_t> {};

// A cut or odd entry is never loaded: listing and the compatibility walk go
// on with the other plug-ins, and the entry is named once in the log.
TEST_P(HostileEntry, IsSkippedAndNamedOnce) {
  const hostile_case_t& c = GetParam();
  trenka::log::start_session();
  // z_good.so sorts after x.so, so each walk meets the odd entry first and must go on past it.
  install(full, "z_good.so", "accept=.csv\n");
  const fs::path entry = folder() / "x.so";
  c.make(entry);
  // Two passes of both calls; with the log still naming x.so once, the second pass shows the first
  // verdict is kept.
  for (int walk = 0; walk < 2; ++walk) {
    EXPECT_TRUE(trenka::sys::plugin_compatible("/d/x.csv"));
    const auto listed = trenka::sys::plugin_list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, (folder() / "z_good.so").string());
  }
  // Rows with forced unset, such as the looping link, are not named directly.
  if (c.forced) {
    EXPECT_FALSE(trenka::sys::plugin_forced(entry));
  }
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  const std::string named = "'" + entry.string() + "' skipped: ";
  std::size_t n = 0;
  for (auto at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
  EXPECT_EQ(n, 1u) << log;
  // Counted by name first, then checked for the expected reason following it.
  EXPECT_NE(log.find(named + c.notice), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileEntry, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- plug-ins that end the process

struct ending_case_t {
  const char* name;
  // Makes the plug-in "x.so" in the plug-ins folder.
  void (*make)(const fs::path&);
  // The reason most rows share; rows with a more exact reason override it.
  const char* notice = "loading it ended a checking process";  // after "skipped: "
};

void PrintTo(const ending_case_t& c, std::ostream* os) { *os << c.name; }

// A second built plug-in from the build folder; its bytes are the base for the loader and trap
// rows.
std::string fdrdeck() { return ombrix::test::read_file(fs::path(OMBRIX_BIN_DIR) / "fdrdeck.so"); }

// Copies the full variant to a chosen path with its settings; copy_file with default options fails
// if the path already exists.
void install_as(const fs::path& p, const std::string& settings) {
  fs::copy_file(full, p);
  ombrix::test::write_file(p.string() + ".cfg", settings);
}

// Each row makes a plug-in that would end the process loading, describing or unloading it; each
// should be caught in a checking process and logged with its notice.
const std::vector<ending_case_t> kEndingCases = {
    {"damaged_dynamic_section_seed_1",
     [](const fs::path& p) { ombrix::test::write_file(p, ombrix::test::with_damaged_dynamic_section(bytes_of(full), 1)); }},
    {"damaged_dynamic_section_seed_2",
     [](const fs::path& p) { ombrix::test::write_file(p, ombrix::test::with_damaged_dynamic_section(bytes_of(full), 2)); }},
    {"constructor_faults", [](const fs::path& p) { install_as(p, "on_load=fault\n"); }},
    {"constructor_aborts", [](const fs::path& p) { install_as(p, "on_load=abort\n"); }},
    {"destructor_faults", [](const fs::path& p) { install_as(p, "on_unload=fault\n"); }},
    {"description_faults", [](const fs::path& p) { install_as(p, "name=(fault)\n"); }},
    {"constructor_exits", [](const fs::path& p) { install_as(p, "on_load=exit\n"); },
     "loading it ended a checking process with exit status 0 before it finished"},
    {"loader_refuses",
     [](const fs::path& p) {
       // DT_VERSYM is the symbol-version entry of the dynamic section; moving it is expected to
       // make the dynamic loader refuse the library.
       ombrix::test::write_file(p, ombrix::test::with_dynamic_entry_moved(fdrdeck(), DT_VERSYM, 2));
     },
     "the dynamic loader refused it in a checking process ("},
    {"is_compatible_traps",
     [](const fs::path& p) {
       // The two bytes placed at the start of IsCompatible are expected to end the checking
       // process with signal 4 once that export is called.
       const std::string ud2("\x0f\x0b", 2);
       ombrix::test::write_file(p, ombrix::test::with_function_start(fdrdeck(), "IsCompatible", ud2));
     },
     "loading it ended a checking process with signal 4"},
};

class EndingPlugin : public Plugins, public ::testing::WithParamInterface<ending_case_t> {};

// A plug-in that would end the process while it is loaded, described or
// unloaded is never loaded here: opening, listing and naming it go on with
// the good plug-in, and it is named once in the log. Runs in a child process
// with a time limit; the child ends normally only when everything held.
TEST_P(EndingPlugin, IsNeverLoadedAndNamedOnce) {
  // alarm kills a child stuck in a hanging plug-in after two minutes, which EXPECT_EXIT counts as
  // a failure since no exit code is given.
  constexpr unsigned limit_seconds = 120;
  const fs::path entry = folder() / "x.so";
  // Everything runs in this lambda because EXPECT_EXIT runs it in a child; gtest assertions there
  // would not reach the parent, so faults are collected as text and turned into the exit code and
  // stderr line.
  const auto walk = [&] {
    alarm(limit_seconds);
    trenka::log::start_session();
    install(full, "z_good.so", "accept=.csv\n");
    GetParam().make(entry);
    std::string fault;
    for (int round = 0; round < 2; ++round) {
      const auto loader = trenka::sys::plugin_compatible("/d/x.csv");
      // Both the compatibility walk and the listing must land on z_good.so on each of the two
      // rounds.
      if (!loader || loader->path != folder() / "z_good.so") fault += "the good plug-in was not chosen; ";
      const auto listed = trenka::sys::plugin_list();
      if (listed.size() != 1 || listed[0].path != (folder() / "z_good.so").string()) fault += "listed wrong; ";
    }
    if (trenka::sys::plugin_forced(entry)) fault += "loaded when named; ";
    const std::string log = ombrix::test::read_file(trenka::sys::log_path());
    // The count includes the reason, so a notice giving another reason is not counted.
    const std::string named = "Plugin '" + entry.string() + "' skipped: " + GetParam().notice;
    std::size_t n = 0;
    for (auto at = log.find(named); at != std::string::npos; at = log.find(named, at + 1)) ++n;
    if (n != 1) fault += "named " + std::to_string(n) + " times in:\n" + log;
    std::fprintf(stderr, "%s\n", fault.empty() ? "held" : fault.c_str());
    // The child must end itself with a code for EXPECT_EXIT to judge; returning would go on
    // running the test in the child.
    std::exit(fault.empty() ? 0 : 1);
  };
  // Passes only on exit code 0 with "held" on stderr.
  EXPECT_EXIT(walk(), ::testing::ExitedWithCode(0), "held");
}

INSTANTIATE_TEST_SUITE_P(Table, EndingPlugin, ::testing::ValuesIn(kEndingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Plugins, LoadFullAddsTheKeysOfEveryPlugin) {
  install(full, "alpha.so", "keys=Table|Output\n");
  install(full, "bravo.so", "keys=Table|Extra\n");
  // An empty config is saved first, so the keys found below can only come from the installed
  // plug-ins.
  trenka::config::save_unsafe(trenka::config::config_t{});
  trenka::config::config_t cfg;
  trenka::config::load_full_unsafe(cfg);
  // preset must index presets before its values can be read.
  ASSERT_LT(cfg.preset, cfg.presets.size());
  const auto& values = cfg.presets[cfg.preset].values;
  // The union of both key lists is added, Table appearing once, each key with an empty value.
  for (const char* key : {"Table", "Output", "Extra"}) {
    ASSERT_TRUE(values.contains(key)) << key;
    EXPECT_EQ(values.at(key), "");
  }
}

// ---------------------------------------------------------------- compatibility

struct installed_t {
  const char* variant;
  std::string name;
  std::string settings;
  bool enabled = true;
};

struct compatible_case_t {
  const char* name;
  std::vector<installed_t> plugins;
  std::string data;
  std::optional<std::string> winner;  // file name of the accepting plug-in
  // File names whose .loaded marker must be absent after the walk.
  std::vector<std::string> never_loaded;
};

void PrintTo(const compatible_case_t& c, std::ostream* os) { *os << c.name; }

class Compatible : public Plugins, public ::testing::WithParamInterface<compatible_case_t> {};

TEST_P(Compatible, FirstAcceptingPluginInNameOrder) {
  const auto& c = GetParam();
  for (const auto& p : c.plugins) {
    install(p.variant, p.name, p.settings);
    // Switched off after install, so the file is present but must be skipped.
    if (!p.enabled) trenka::config::set("plugins", p.name, false);
  }
  const auto loader = trenka::sys::plugin_compatible(c.data);
  if (c.winner) {
    ASSERT_TRUE(loader);
    EXPECT_EQ(loader->path, folder() / *c.winner);
    // The winner is the very loader plugin_load returns for its path, not a second one.
    EXPECT_EQ(loader, trenka::sys::plugin_load(folder() / *c.winner, true));
    // In this process IsCompatible was asked only the data path, once.
    EXPECT_EQ(asked(*c.winner), c.data + "\n");
    EXPECT_EQ(asked_probes(*c.winner), "empty;two_lines.csv;") << "asked in the checking process first";
  } else {
    EXPECT_FALSE(loader);
  }
  for (const auto& name : c.never_loaded) EXPECT_FALSE(loaded(name)) << name;
}

// The rows show the full variant accepts .tst and refuses .csv by default: first_of_two picks
// alpha by name order despite install order, and accept=.csv makes alpha refuse .tst so bravo
// wins.
INSTANTIATE_TEST_SUITE_P(
    Table, Compatible,
    ::testing::Values(
        compatible_case_t{"first_of_two", {{full, "bravo.so", ""}, {full, "alpha.so", ""}}, "/d/x.tst", "alpha.so", {}},
        compatible_case_t{"refusal_goes_on",
                          {{full, "alpha.so", "accept=.csv\n"}, {plain, "bravo.so", ""}},
                          "/d/x.tst",
                          "bravo.so",
                          {}},
        compatible_case_t{"switched_off_skipped",
                          {{full, "alpha.so", "", false}, {full, "bravo.so", ""}},
                          "/d/x.tst",
                          "bravo.so",
                          {"alpha.so"}},
        compatible_case_t{"without_is_compatible",
                          {{incomplete, "alpha.so", ""}, {full, "bravo.so", ""}},
                          "/d/x.tst",
                          "bravo.so",
                          {}},
        compatible_case_t{
            "none_accepts", {{full, "alpha.so", ""}, {full, "bravo.so", ""}}, "/d/x.csv", std::nullopt, {}},
        compatible_case_t{"all_switched_off", {{full, "alpha.so", "", false}}, "/d/x.tst", std::nullopt, {"alpha.so"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file replaced by another of the same size and modification time is
// checked again: a damaged copy is skipped, the valid one put in its place loads.
TEST_F(Plugins, AReplacementOfTheSameSizeAndTimeIsCheckedAgain) {
  trenka::log::start_session();
  const fs::path file = folder() / "x.so";
  const std::string valid = fdrdeck();
  // The damaged copy has the start of IsCompatible overwritten and is expected to end the checking
  // process with signal 5.
  ombrix::test::write_file(file, ombrix::test::with_function_start(valid, "IsCompatible", std::string("\xcc", 1)));
  EXPECT_TRUE(trenka::sys::plugin_list().empty());
  // Restoring the damaged copy's write time makes size and time match, so only a fresh check tells
  // the valid copy apart.
  const auto time = fs::last_write_time(file);
  ombrix::test::write_file(file, valid);
  fs::last_write_time(file, time);
  const auto listed = trenka::sys::plugin_list();
  ASSERT_EQ(listed.size(), 1u);
  // The name is the plug-in's own description, since no settings file was written.
  EXPECT_EQ(listed[0].name, "Flight Data Recorder - DFD file");
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_NE(log.find("Plugin '" + file.string() + "' skipped: loading it ended a checking process with signal 5"),
            std::string::npos)
      << log;
}

// A library this process holds that fails when the checking process loads it
// is no fault of the plug-in: the plug-in is judged without it and loads.
TEST_F(Plugins, ALibraryOfThisProcessThatFailsThereIsNoFaultOfThePlugin) {
  trenka::log::start_session();
  const fs::path held = ombrix::test::scratch_dir("held") / "held.so";
  fs::copy_file(full, held);
  // Loaded here first, so this process holds the copy before its settings change.
  void* handle = dlopen(held.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // Read by the copy's constructor from now on: it aborts wherever it is loaded next.
  ombrix::test::write_file(held.string() + ".cfg", "on_load=abort\n");
  install(full, "alpha.so", "name=Alpha\n");
  const auto listed = trenka::sys::plugin_list();
  // The log is printed on failure to show why alpha was skipped.
  ASSERT_EQ(listed.size(), 1u) << ombrix::test::read_file(trenka::sys::log_path());
  EXPECT_EQ(listed[0].name, "Alpha");
}

TEST_F(Plugins, NotALibraryIsSkippedByCompatible) {
  // alpha.so sorts first but is no library, so the walk must skip it and reach bravo.so.
  ombrix::test::write_file(folder() / "alpha.so", "not a library");
  install(full, "bravo.so");
  const auto loader = trenka::sys::plugin_compatible("/d/x.tst");
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->path, folder() / "bravo.so");
}

}  // namespace
