/*
 * Tests trenka::config, the settings store that keeps a JSON file at trenka::sys::config_path()
 * and answers get(section, key) with typed var_t values. Each fixture test starts the library with
 * init_app and shuts it down afterwards, and the test bodies work on the file directly through
 * store, content and siblings. Groups of tests cover defaults when no file exists, the exact
 * written layout, set/get round trips and typed overload matching, loading tolerant of damaged or
 * mistyped values, migration of the legacy "settings" section, preset selection and plugin keys,
 * the bounded recent list, keeping an unreadable file as a config.dat.bad- copy before replacing
 * it, and concurrent updates. Both the safe and unsafe entry points are exercised: the unsafe ones
 * throw on failure, while the safe ones log the problem and keep their defaults.
 */
#include "base/services/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/services/app.h"
#include "base/services/format.h"
#include "base/services/sys.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
namespace config = trenka::config;
using json = nlohmann::json;
using ombrix::test::read_file;
using ombrix::test::write_file;

// Each test runs inside a started library (folders under the test's HOME, a log).
class Config : public ::testing::Test {
 protected:
  // XDG_DATA_HOME is removed before init_app runs, so any value in the shell running the tests
  // cannot reach it. argv gives init_app a program path, as a normal start would.
  void SetUp() override {
    unsetenv("XDG_DATA_HOME");
    char* argv[] = {argv0_.data(), nullptr};
    trenka::init_app(1, argv);
    // Every helper below derives its path from config_path(), so an empty path stops the test
    // here; a failed ASSERT in SetUp skips the test body.
    ASSERT_FALSE(trenka::sys::config_path().empty());
  }
  void TearDown() override {
    // Resetting to an empty function stops a source installed by one test, which may capture that
    // test's locals by reference, from being called after the test has ended.
    config::set_plugin_keys_source({});
    trenka::shut();
  }

  // Each helper reads the path afresh, so all of them follow whatever path the running library
  // reports.
  static fs::path file() { return trenka::sys::config_path(); }
  static std::string content() { return read_file(file()); }
  static void store(const std::string& text) { write_file(file(), text); }

  // Collects only the log lines marked " ## error ## "; tests use this to prove that no error, or
  // exactly one, was logged.
  static std::vector<std::string> error_lines() {
    std::vector<std::string> out;
    std::istringstream in(read_file(trenka::sys::log_path()));
    for (std::string line; std::getline(in, line);) {
      if (line.find(" ## error ## ") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  // Lists the files next to config.dat whose names start with "config.dat" but are not that file,
  // such as temporary files and kept ".bad-" copies; rfind with position 0 acts as a starts-with
  // test.
  static std::vector<fs::path> siblings() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file().parent_path())) {
      const auto name = e.path().filename().string();
      if (name.rfind("config.dat", 0) == 0 && name != "config.dat") out.push_back(e.path());
    }
    return out;
  }

 private:
  // Held as a member so that data() yields a writable char* that stays valid for the whole of
  // SetUp.
  std::string argv0_ = "/opt/ombrix/bin/ombrix_app";
};

::testing::AssertionResult var_is(const var_t& v, uint8_t kind, const std::string& text) {
  // Compares both the kind and the string form, and reports both the actual and the wanted values
  // on failure.
  if (v.kind == kind && v.to_string() == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "kind " << int(v.kind) << " value \"" << v.to_string() << "\", want kind " << int(kind)
         << " value \"" << text << "\"";
}

// ------------------------------------------------------------ missing file

struct get_case_t {
  const char* section;
  const char* key;
  uint8_t kind;
  const char* want;
};

// Key lookups are case-sensitive: "General" and "Width" are unknown and answer k_int32 "0".
// general/preset answers the index 0, although the file stores the preset by name, and a plugin
// not listed counts as enabled.
const std::vector<get_case_t> default_cases = {
    {"general", "log", var_t::k_text, "Warning"},
    {"general", "autosave", var_t::k_text, "Every 10 minutes"},
    {"general", "memory", var_t::k_text, "80"},
    {"general", "python311", var_t::k_text, ""},
    {"general", "preset", var_t::k_int32, "0"},
    {"window", "width", var_t::k_int32, "1600"},
    {"window", "height", var_t::k_int32, "900"},
    {"window", "maximized", var_t::k_int32, "0"},
    {"theme", "file", var_t::k_int32, "0"},
    {"theme", "live", var_t::k_int32, "0"},
    {"tweaks", "wheel-lock", var_t::k_bool, "1"},
    {"tweaks", "color-reset", var_t::k_bool, "0"},
    {"plugins", "any.so", var_t::k_bool, "1"},
    {"presets", "tags", var_t::k_text, ""},
    {"version", "major", var_t::k_int32, "0"},
    {"General", "log", var_t::k_int32, "0"},
    {"window", "Width", var_t::k_int32, "0"},
};

// No file yet is the first start: the defaults answer and nothing is logged.
TEST_F(Config, MissingFileGivesDefaultsAndLogsNothing) {
  // Streaming section/key into the failure message names the row that failed.
  for (const auto& c : default_cases) {
    EXPECT_TRUE(var_is(config::get(c.section, c.key), c.kind, c.want)) << c.section << "/" << c.key;
  }
  EXPECT_EQ(error_lines(), std::vector<std::string>());
  // Reading the defaults never creates the file.
  EXPECT_FALSE(fs::exists(file()));
}

struct first_start_case_t {
  const char* name;
  std::function<void()> call;
  bool writes;  // the call stores the file
};

// std::function cannot be printed, so this gives gtest the case name to show in messages.
void PrintTo(const first_start_case_t& c, std::ostream* os) { *os << c.name; }

class ConfigFirstStart : public Config, public ::testing::WithParamInterface<first_start_case_t> {};

// Every way in on a machine without the file: no error line, the file made
// only by a call that stores something.
TEST_P(ConfigFirstStart, LogsNoError) {
  // Three calls per case catch an error that would appear only when the still-missing file is
  // visited a second or third time.
  for (int i = 0; i < 3; ++i) GetParam().call();
  EXPECT_EQ(error_lines(), std::vector<std::string>());
  // The file exists exactly when the case's call stores something.
  EXPECT_EQ(fs::exists(file()), GetParam().writes);
}

const std::vector<first_start_case_t> first_start_cases = {
    {"get", [] { (void)config::get("presets", "tags"); }, false},
    {"load_lite_safe", [] { config::config_t cfg; config::load_lite_safe(cfg); }, false},
    {"load_full_safe", [] { config::config_t cfg; config::load_full_safe(cfg); }, false},
    {"set_text", [] { config::set("presets", "tags", "/t.tsv"); }, true},
    {"set_int", [] { config::set("window", "width", 1200); }, true},
    {"set_bool", [] { config::set("tweaks", "wheel-lock", false); }, true},
    {"push_recent", [] { config::push_recent("/data/x.h5", recent_t::data); }, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigFirstStart, ::testing::ValuesIn(first_start_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read is named once, however often it is read.
TEST_F(Config, UnreadableFileIsLoggedOnce) {
  // The trailing comma makes the parse fail. Each get then falls back to the default "Warning",
  // and five gets plus one load still produce a single error line.
  store(R"({"general": {"log": "Info",}})");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(var_is(config::get("general", "log"), var_t::k_text, "Warning"));
  config::config_t cfg;
  config::load_lite_safe(cfg);
  const auto errors = error_lines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("parse error"), std::string::npos) << errors[0];
}

TEST_F(Config, UnsafeLoadThrowsSafeLoadKeepsDefaults) {
  config::config_t cfg;
  // A missing file makes the unsafe load throw std::system_error. The safe full load swallows the
  // failure and leaves plain defaults, including an empty preset list.
  EXPECT_THROW(config::load_lite_unsafe(cfg), std::system_error);
  config::config_t safe;
  EXPECT_NO_THROW(config::load_full_safe(safe));
  EXPECT_EQ(safe.log, "Warning");
  EXPECT_TRUE(safe.presets.empty());
}

// ------------------------------------------------------------ fresh layout

TEST_F(Config, FreshSetWritesTheExactLayout) {
  // One set on a missing file writes every default section, with keys sorted inside each section
  // and an indent of two spaces. The preset is written by its name "default", and the empty
  // plugins, presets and recent sections are left out.
  config::set("general", "memory", "50");
  const std::string want = R"({
  "general": {
    "autosave": "Every 10 minutes",
    "log": "Warning",
    "memory": "50",
    "preset": "default",
    "python311": ""
  },
  "theme": {
    "file": 0,
    "live": 0
  },
  "tweaks": {
    "color-reset": false,
    "wheel-lock": true
  },
  "version": {
    "hexcode": 1575936,
    "major": 24,
    "minor": 12,
    "patch": 0
  },
  "window": {
    "height": 900,
    "maximized": 0,
    "width": 1600
  }
})";
  EXPECT_EQ(content(), want);
  // The write must not leave a temporary file or a copy next to the result.
  EXPECT_TRUE(siblings().empty()) << "temporary or kept files left beside config.dat";
}

TEST_F(Config, WrittenSectionsAreSorted) {
  // The stored file already has plugins and presets, and push_recent adds recent, so all eight
  // sections are present and their first positions in the text must be in ascending order.
  store(R"({"presets": {"p": {"tags": "t"}}, "plugins": {"x.so": false}})");
  config::push_recent("/data/a.csv", recent_t::data);
  const std::string text = content();
  std::vector<size_t> at;
  for (const char* key : {"\"general\"", "\"plugins\"", "\"presets\"", "\"recent\"", "\"theme\"",
                          "\"tweaks\"", "\"version\"", "\"window\""}) {
    at.push_back(text.find(key));
    ASSERT_NE(at.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  // The text opens with the brace, a newline and the two-space indent, and the check below shows
  // it ends without a trailing newline.
  EXPECT_EQ(text.substr(0, 15), "{\n  \"general\": ");
  EXPECT_NE(text.back(), '\n');
}

// -------------------------------------------------------------- round trip

struct round_case_t {
  const char* name;
  std::function<void()> change;
  const char* section;
  const char* key;
  uint8_t kind;
  const char* want;
};

void PrintTo(const round_case_t& c, std::ostream* os) { *os << c.name; }

class ConfigRoundTrip : public Config, public ::testing::WithParamInterface<round_case_t> {};

TEST_P(ConfigRoundTrip, SetThenGet) {
  // Each case starts from a file whose only value is the "default" preset's unpack key, so the
  // final check proves the rewrite kept the data the case did not touch.
  store(R"({"presets": {"default": {"unpack": "u.tsv"}}})");
  GetParam().change();
  EXPECT_TRUE(
      var_is(config::get(GetParam().section, GetParam().key), GetParam().kind, GetParam().want));
  // Whatever changed, the other values survive the rewrite.
  EXPECT_TRUE(var_is(config::get("presets", "unpack"), var_t::k_text, "u.tsv"));
}

// Each overload of set writes only keys of its own type. In the last three rows an int sent to the
// text key "log", a bool sent to window/width, and text sent to the index general/preset are all
// ignored, leaving the old values. other_plugin_on shows that disabling one plugin leaves the
// unlisted ones enabled.
const std::vector<round_case_t> round_cases = {
    {"log", [] { config::set("general", "log", "Info"); }, "general", "log", var_t::k_text, "Info"},
    {"python311",
     [] {
       config::set("general", "python311",
                   std::string("/usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0"));
     },
     "general", "python311", var_t::k_text, "/usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0"},
    {"utf8_text", [] { config::set("general", "autosave", "Jede Minute \xc3\xa4"); }, "general",
     "autosave", var_t::k_text, "Jede Minute \xc3\xa4"},
    {"preset_key", [] { config::set("presets", "tags", "/t.tsv"); }, "presets", "tags",
     var_t::k_text, "/t.tsv"},
    {"theme_live", [] { config::set("theme", "live", 3); }, "theme", "live", var_t::k_int32, "3"},
    {"window_width", [] { config::set("window", "width", 1234); }, "window", "width",
     var_t::k_int32, "1234"},
    {"maximized", [] { config::set("window", "maximized", 1); }, "window", "maximized",
     var_t::k_int32, "1"},
    {"wheel_lock", [] { config::set("tweaks", "wheel-lock", false); }, "tweaks", "wheel-lock",
     var_t::k_bool, "0"},
    {"plugin_off", [] { config::set("plugins", "fdrdeck.so", false); }, "plugins", "fdrdeck.so",
     var_t::k_bool, "0"},
    {"other_plugin_on", [] { config::set("plugins", "fdrdeck.so", false); }, "plugins", "other.so",
     var_t::k_bool, "1"},
    {"int_overload_ignores_text_key", [] { config::set("general", "log", 5); }, "general", "log",
     var_t::k_text, "Warning"},
    {"bool_overload_ignores_window", [] { config::set("window", "width", true); }, "window",
     "width", var_t::k_int32, "1600"},
    {"text_overload_ignores_preset_index", [] { config::set("general", "preset", "b"); }, "general",
     "autosave", var_t::k_text, "Every 10 minutes"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigRoundTrip, ::testing::ValuesIn(round_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The stored file lacks a version section, so its presence afterwards proves the ignored set still
// rewrote the file, and the old log value survived that rewrite.
TEST_F(Config, IgnoredKeyStillRewritesTheFile) {
  store(R"({"general": {"log": "Info"}, "presets": {"a": {"k": "v"}}})");
  config::set("general", "preset", "a");
  EXPECT_NE(content().find("\"version\""), std::string::npos);
  EXPECT_TRUE(var_is(config::get("general", "log"), var_t::k_text, "Info"));
}

struct first_preset_case_t {
  const char* name;
  const char* file;  // null: no file yet
  const char* key;
};

class FirstPresetKey : public Config, public ::testing::WithParamInterface<first_preset_case_t> {};

// Without a preset (a new machine, or a file without presets) the first value
// goes to the "default" preset the first start makes, and is kept.
TEST_P(FirstPresetKey, IsStoredInTheDefaultPreset) {
  const first_preset_case_t& c = GetParam();
  if (c.file != nullptr) store(c.file);
  // set_unsafe reports success as true. Any key name is accepted under presets, a plugin-style
  // name included.
  EXPECT_TRUE(config::set_unsafe("presets", c.key, "/first.tsv"));
  EXPECT_TRUE(var_is(config::get("presets", c.key), var_t::k_text, "/first.tsv"));
  // The first value must land under presets.default in the file itself, not only in memory.
  EXPECT_EQ(json::parse(content())["presets"]["default"][c.key], "/first.tsv");
  // A second set overwrites the first value rather than adding another preset.
  config::set("presets", c.key, "/second.tsv");
  EXPECT_TRUE(var_is(config::get("presets", c.key), var_t::k_text, "/second.tsv"));
}

INSTANTIATE_TEST_SUITE_P(Table, FirstPresetKey,
                         ::testing::Values(first_preset_case_t{"no_file_tags", nullptr, "tags"},
                                           first_preset_case_t{"no_file_unpack", nullptr, "unpack"},
                                           first_preset_case_t{"no_file_plugin_key", nullptr, "fdr.deck"},
                                           first_preset_case_t{"empty_presets", R"({"presets": {}})", "tags"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct known_case_t {
  const char* section;
  const char* key;
  bool known;
};

class KnownKeys : public ::testing::TestWithParam<known_case_t> {};

// knows() accepts any key under presets and plugins. Other sections accept only their fixed key
// names, matched exactly, so "wheel_lock" and "window_" are unknown.
TEST_P(KnownKeys, AreThoseTheStoreHolds) {
  EXPECT_EQ(config::knows(GetParam().section, GetParam().key), GetParam().known)
      << GetParam().section << " " << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Table, KnownKeys,
                         ::testing::Values(known_case_t{"general", "memory", true},
                                           known_case_t{"general", "preset", true},
                                           known_case_t{"general", "no-such-key", false},
                                           known_case_t{"general", "width", false},
                                           known_case_t{"window", "width", true},
                                           known_case_t{"window_", "width", false},
                                           known_case_t{"theme", "live", true},
                                           known_case_t{"tweaks", "wheel-lock", true},
                                           known_case_t{"tweaks", "wheel_lock", false},
                                           known_case_t{"presets", "anything", true},
                                           known_case_t{"plugins", "x.so", true}));

// ------------------------------------------------------------ load table

struct load_case_t {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  uint8_t kind;
  const char* want;
};

void PrintTo(const load_case_t& c, std::ostream* os) { *os << c.name; }

class ConfigLoad : public Config, public ::testing::WithParamInterface<load_case_t> {};

TEST_P(ConfigLoad, Get) {
  // Each case writes the file as given and reads one value back with get.
  store(GetParam().file);
  EXPECT_TRUE(
      var_is(config::get(GetParam().section, GetParam().key), GetParam().kind, GetParam().want));
}

// nlohmann::json keeps object keys sorted, so "a" is the first preset here even though "b" is
// written first. Fractions truncate toward zero (-2.9 gives -2), and 1e20 becomes -2147483648. A
// value of the wrong type drops only itself, and a section that is not an object drops only that
// section. CR and CRLF line ends are accepted as whitespace, while comments, trailing text, an
// empty file or an array root leave all defaults.
const std::vector<load_case_t> load_cases = {
    {"preset_named_b",
     R"({"general": {"preset": "b"}, "presets": {"b": {"k": "from b"}, "a": {"k": "from a"}}})",
     "presets", "k", var_t::k_text, "from b"},
    {"unknown_preset_takes_first",
     R"({"general": {"preset": "zz"}, "presets": {"b": {"k": "from b"}, "a": {"k": "from a"}}})",
     "presets", "k", var_t::k_text, "from a"},
    {"preset_names_exact",
     R"({"general": {"preset": "A"}, "presets": {"b": {"k": "from b"}, "a": {"k": "from a"}}})",
     "presets", "k", var_t::k_text, "from a"},
    {"empty_presets_select_nothing", R"({"presets": {}})", "presets", "k", var_t::k_text, ""},
    {"maximized_bool", R"({"window": {"maximized": true}})", "window", "maximized", var_t::k_int32,
     "1"},
    {"width_fraction_truncated", R"({"window": {"width": -2.9}})", "window", "width",
     var_t::k_int32, "-2"},
    {"width_out_of_range", R"({"window": {"width": 1e20}})", "window", "width", var_t::k_int32,
     "-2147483648"},
    {"theme_not_object_ignored", R"({"theme": "dark", "window": {"height": 700}})", "window",
     "height", var_t::k_int32, "700"},
    {"wheel_lock_number_keeps_presets",
     R"({"general": {"log": "Info"}, "tweaks": {"wheel-lock": 3}, "presets": {"default": {"tags": "t"}}})",
     "presets", "tags", var_t::k_text, "t"},
    {"wheel_lock_number_default", R"({"tweaks": {"wheel-lock": 3}})", "tweaks", "wheel-lock",
     var_t::k_bool, "1"},
    {"read_before_wrong_type_kept", R"({"general": {"log": "Info"}, "tweaks": {"wheel-lock": 3}})",
     "general", "log", var_t::k_text, "Info"},
    {"read_after_wrong_type_kept", R"({"tweaks": {"wheel-lock": 3}, "window": {"width": 5}})",
     "window", "width", var_t::k_int32, "5"},
    {"general_not_object", R"({"general": "x", "window": {"width": 5}})", "window", "width",
     var_t::k_int32, "5"},
    {"preset_name_number_selects_default",
     R"({"general": {"preset": 123, "log": "Info"}, "presets": {"b": {"k": "from b"}, "default": {"k": "d"}}})",
     "presets", "k", var_t::k_text, "d"},
    {"preset_value_number_alone_dropped",
     R"({"presets": {"default": {"k": 1, "tags": "/t.tsv"}}})", "presets", "tags", var_t::k_text,
     "/t.tsv"},
    {"plugin_flag_text_alone_dropped", R"({"plugins": {"a.so": "no", "b.so": false}})", "plugins",
     "b.so", var_t::k_bool, "0"},
    {"recent_element_number_alone_dropped",
     R"({"recent": [1], "window": {"height": 700}})", "window", "height", var_t::k_int32, "700"},
    {"crlf_lines", "{\r\n\"general\": {\r\n\"log\": \"Debug\"}\r\n}", "general", "log",
     var_t::k_text, "Debug"},
    {"cr_lines", "{\r\"general\": {\r\"log\": \"Debug\"}\r}", "general", "log", var_t::k_text,
     "Debug"},
    {"comment_rejected", "// note\n{\"general\": {\"log\": \"Debug\"}}", "general", "log",
     var_t::k_text, "Warning"},
    {"trailing_text_rejected", R"({"general": {"log": "Debug"}} x)", "general", "log",
     var_t::k_text, "Warning"},
    {"empty_file", "", "general", "log", var_t::k_text, "Warning"},
    {"array_root", "[1, 2]", "window", "width", var_t::k_int32, "1600"},
    {"plugin_flag", R"({"plugins": {"a.so": false, "b.so": true}})", "plugins", "a.so",
     var_t::k_bool, "0"},
    {"plugin_case_sensitive", R"({"plugins": {"a.so": false}})", "plugins", "A.so", var_t::k_bool,
     "1"},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigLoad, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Config, WrongTypeNamesTheFileAndKeyOnce) {
  // A number where a boolean belongs: the unsafe load must not throw, and must keep the default
  // true.
  store(R"({"tweaks": {"wheel-lock": 3}})");
  config::config_t cfg;
  EXPECT_NO_THROW(config::load_lite_unsafe(cfg));
  EXPECT_TRUE(cfg.wheel_lock);
  std::vector<std::string> notices;
  std::istringstream in(read_file(trenka::sys::log_path()));
  for (std::string line; std::getline(in, line);) {
    if (line.find(" ## warn ## ") != std::string::npos) notices.push_back(line);
  }
  ASSERT_EQ(notices.size(), 1u);
  // The notice names the file path in quotes, the key as "section"."key", the expected and actual
  // JSON types, and says the default is used.
  const std::string want = trenka::format(
      "\"{}\", key \"tweaks\".\"wheel-lock\": type must be boolean, but is number; its default is "
      "used",
      file().string());
  EXPECT_NE(notices[0].find(want), std::string::npos) << notices[0];
}

TEST_F(Config, RecentDateIsUnsigned32BitAndListSortedNewestFirst) {
  // The dates are read as unsigned 32-bit: 4294967296 is 2^32 and wraps to 0, and 200.7 truncates
  // to 200. Sorted newest first, 300, 200, 100, 0 gives /c, /b, /a, /wrapped. An entry without a
  // type reads as data.
  store(R"({"presets": {"d": {"k": "v"}}, "recent": [
    {"date": 100, "path": "/a", "type": 0},
    {"date": 4294967296, "path": "/wrapped", "type": 1},
    {"date": 300, "path": "/c"},
    {"date": 200.7, "path": "/b", "type": 2}]})");
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  ASSERT_EQ(cfg.recent.size(), 4u);
  EXPECT_EQ(cfg.recent[0].path, "/c");
  EXPECT_EQ(cfg.recent[0].type, recent_t::data);  // absent type
  EXPECT_EQ(cfg.recent[1].path, "/b");
  EXPECT_EQ(cfg.recent[1].date, 200);
  EXPECT_EQ(cfg.recent[2].path, "/a");
  EXPECT_EQ(cfg.recent[3].path, "/wrapped");
  EXPECT_EQ(cfg.recent[3].date, 0);
}

// -------------------------------------------------------------- migration

TEST_F(Config, LegacySettingsAreMigratedAndRewrittenAtOnce) {
  store(
      R"({"settings": {"memory": "60", "log": "Info", "tags": "/t.tsv", "autosave": "Disabled"}})");
  config::config_t cfg;
  // Loading migrates the legacy section and rewrites the file at once: memory, log and autosave go
  // to general, and the preset keys go to a single preset named "default".
  config::load_lite_unsafe(cfg);
  EXPECT_EQ(cfg.memory, "60");
  EXPECT_EQ(cfg.log, "Info");
  EXPECT_EQ(cfg.autosave, "Disabled");
  ASSERT_EQ(cfg.presets.size(), 1u);
  EXPECT_EQ(cfg.presets[0].name, "default");
  EXPECT_EQ(cfg.preset, 0u);
  // Every key but memory, python311 and log lands in the preset, autosave too.
  EXPECT_EQ(cfg.presets[0].values, (std::unordered_map<std::string, std::string>{
                                       {"tags", "/t.tsv"}, {"autosave", "Disabled"}}));

  const json written = json::parse(content());
  EXPECT_FALSE(written.contains("settings"));
  EXPECT_EQ(written["general"]["memory"], "60");
  EXPECT_EQ(written["general"]["preset"], "default");
  EXPECT_EQ(written["presets"]["default"]["tags"], "/t.tsv");
  EXPECT_TRUE(var_is(config::get("presets", "tags"), var_t::k_text, "/t.tsv"));
}

TEST_F(Config, GeneralWinsOverLegacySettings) {
  // When both sections give a value, general's log wins, while a preset key found only in the
  // legacy section still reaches the preset.
  store(R"({"general": {"log": "Error"}, "settings": {"log": "Info", "unpack": "/u.tsv"}})");
  EXPECT_TRUE(var_is(config::get("general", "log"), var_t::k_text, "Error"));
  EXPECT_TRUE(var_is(config::get("presets", "unpack"), var_t::k_text, "/u.tsv"));
}

TEST_F(Config, GetRewritesOnlyAnActualLegacyLayout) {
  const std::string without_presets = R"({"general": {"log": "Info"}})";
  store(without_presets);
  // This file has no presets but is not legacy; the default preset is made in memory only, so the
  // file stays byte for byte as written and no copy appears.
  EXPECT_TRUE(var_is(config::get("general", "log"), var_t::k_text, "Info"));
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  ASSERT_EQ(cfg.presets.size(), 1u);  // an empty default preset, in memory only
  EXPECT_EQ(cfg.presets[0].name, "default");
  EXPECT_EQ(content(), without_presets);
  EXPECT_TRUE(siblings().empty());
}

// ---------------------------------------------------------------- presets

TEST_F(Config, PresetIndexOutOfRangeIsSavedAsDefault) {
  // Presets sort to a=0 and b=1. Index 5 is out of range and is saved as "default"; that name
  // matches no preset, so the first one, "a", answers get. Index 1 saves "b", and -1 again saves
  // "default".
  store(R"({"general": {"preset": "b"}, "presets": {"a": {"k": "A"}, "b": {"k": "B"}}})");
  config::set("general", "preset", 5);
  EXPECT_EQ(json::parse(content())["general"]["preset"], "default");
  EXPECT_TRUE(var_is(config::get("presets", "k"), var_t::k_text, "A"));
  config::set("general", "preset", 1);
  EXPECT_EQ(json::parse(content())["general"]["preset"], "b");
  config::set("general", "preset", -1);
  EXPECT_EQ(json::parse(content())["general"]["preset"], "default");
}

TEST_F(Config, PresetWithoutKeysIsNotWritten) {
  config::config_t cfg;
  cfg.presets = {{"empty", {}}, {"full", {{"tags", "t"}}}};
  // The empty preset is skipped when writing, but general/preset still names it, since the index
  // defaults to 0 and index 0 is "empty".
  config::save_unsafe(cfg);
  const json written = json::parse(content());
  EXPECT_FALSE(written["presets"].contains("empty"));
  EXPECT_EQ(written["presets"]["full"]["tags"], "t");
  EXPECT_EQ(written["general"]["preset"], "empty");
}

TEST_F(Config, LoadFullAddsPluginKeysToTheSelectedPreset) {
  store(R"({"general": {"preset": "b"}, "presets": {"a": {"k": "A"}, "b": {"tags": "t"}}})");
  config::config_t before;
  config::load_full_unsafe(before);
  // With no plugin key source installed, preset b keeps only its own tags key.
  EXPECT_EQ(before.presets[1].values.size(), 1u);  // no discovery installed yet

  config::set_plugin_keys_source([] {
    return std::vector<std::string>{"Arinc 717 Data Frame", "tags"};
  });
  config::config_t cfg;
  // With the source installed, its keys are added with empty values to the selected preset only.
  // The existing "tags" keeps its value "t", and preset a keeps its single key.
  config::load_full_unsafe(cfg);
  ASSERT_EQ(cfg.preset, 1u);
  EXPECT_EQ(cfg.presets[1].values, (std::unordered_map<std::string, std::string>{
                                       {"tags", "t"}, {"Arinc 717 Data Frame", ""}}));
  EXPECT_EQ(cfg.presets[0].values.size(), 1u);
}

// Discovery takes the interpreter lock inside the hook, while other threads
// holding that lock read settings: the hook must run outside the store's lock.
TEST_F(Config, PluginKeysAreAskedWithoutHoldingTheStore) {
  store(R"({"general": {"preset": "a"}, "presets": {"a": {}}})");
  bool other_thread_got_in = false;
  // The hook reads settings from another thread and waits for that thread to finish. If
  // load_full_unsafe held the store's lock around the hook, get would block and join would never
  // return, so the test would hang.
  config::set_plugin_keys_source([&] {
    std::thread reader([&] {
      (void)config::get("general", "log");
      other_thread_got_in = true;
    });
    reader.join();
    return std::vector<std::string>{"key"};
  });
  config::config_t cfg;
  config::load_full_unsafe(cfg);
  EXPECT_TRUE(other_thread_got_in);
  EXPECT_EQ(cfg.presets[0].values.count("key"), 1u);
}

// ----------------------------------------------------------------- recent

std::string recent_file(int count) {
  // The date is (i*11)%count+1. For count 14 this gives 1, 4, 7 and onward. Every date appears
  // once because 11 shares no factor with the counts used here: 2, 3 and 14.
  json list = json::array();
  // Stored out of order; dates 1..count, path "/p<date>".
  for (int i = count; i >= 1; --i) {
    const int date = (i * 11) % count + 1;
    list.push_back({{"date", date}, {"path", "/p" + std::to_string(date)}, {"type", 1}});
  }
  return json{{"presets", {{"d", {{"k", "v"}}}}}, {"recent", list}}.dump();
}

TEST_F(Config, PushRecentRefreshesAnExistingPathOnly) {
  // Every stored entry has type 1. Pushing the existing /p1 refreshes only its date, so it reads
  // back first with its stored type, model, and the push's type script is not applied.
  store(recent_file(3));
  config::push_recent("/p1", recent_t::script);
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  ASSERT_EQ(cfg.recent.size(), 3u);
  EXPECT_EQ(cfg.recent[0].path, "/p1");  // newest now
  EXPECT_EQ(cfg.recent[0].type, recent_t::model);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_LE(now - cfg.recent[0].date, 60);
}

TEST_F(Config, PushRecentGrowsToFifteenThenReplacesTheOldest) {
  // 14 stored plus one new entry makes 15, the limit.
  store(recent_file(14));
  config::push_recent("/new15", recent_t::script);
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  ASSERT_EQ(cfg.recent.size(), 15u);
  EXPECT_EQ(cfg.recent[0].path, "/new15");
  EXPECT_EQ(cfg.recent[0].type, recent_t::script);
  // The new entry is saved at the end of the list; loads sort it first.
  EXPECT_EQ(json::parse(content())["recent"].back()["path"], "/new15");

  // A sixteenth path replaces the entry with the oldest date, /p1 (date 1), and keeps the size at
  // 15.
  config::push_recent("/new16", recent_t::data);
  config::config_t full;
  config::load_lite_unsafe(full);
  ASSERT_EQ(full.recent.size(), 15u);
  std::vector<std::string> paths;
  for (const auto& e : full.recent) paths.push_back(e.path);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/p1"), 0) << "the oldest entry must go";
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/p2"), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/new15"), 1);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/new16"), 1);
}

TEST_F(Config, PushRecentIsCaseSensitive) {
  store(recent_file(2));
  // /P1 does not match /p1, so it is added as a third entry.
  config::push_recent("/P1", recent_t::data);
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  EXPECT_EQ(cfg.recent.size(), 3u);
}

// --------------------------------------------------- unreadable files kept

// Valid JSON: n objects, each the one member of the one around it.
std::string nested_objects(std::size_t n) {
  // Builds n nested objects; for n = 2 the result is {"a": {"a": 1}}.
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "{\"a\": ";
  return text + "1" + std::string(n, '}');
}

struct broken_case_t {
  const char* name;
  std::string file;
  bool update_with_push;  // else set window/width
};

void PrintTo(const broken_case_t& c, std::ostream* os) { *os << c.name; }

class ConfigBroken : public Config, public ::testing::WithParamInterface<broken_case_t> {};

TEST_P(ConfigBroken, IsKeptBeforeBeingReplaced) {
  const std::string original = GetParam().file;
  store(original);
  // Reading alone never touches it.
  config::get("general", "log");
  EXPECT_EQ(content(), original);
  EXPECT_TRUE(siblings().empty());

  if (GetParam().update_with_push) {
    EXPECT_NO_THROW(config::push_recent("/data/x.h5", recent_t::data));
  } else {
    config::set("window", "width", 1234);
  }
  // The update keeps exactly one copy, named config.dat.bad- plus a suffix, holding the original
  // bytes, and logs an error line that includes the copy's path.
  const auto kept = siblings();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].filename().string().rfind("config.dat.bad-", 0), 0u) << kept[0];
  EXPECT_EQ(read_file(kept[0]), original);
  bool logged = false;
  for (const auto& line : error_lines()) {
    logged = logged || (line.find("a copy is kept as") != std::string::npos &&
                        line.find(kept[0].string()) != std::string::npos);
  }
  EXPECT_TRUE(logged);
  // The new file is valid and holds the change.
  const json written = json::parse(content());
  if (GetParam().update_with_push) {
    EXPECT_EQ(written["recent"][0]["path"], "/data/x.h5");
  } else {
    EXPECT_EQ(written["window"]["width"], 1234);
  }
  // Later updates find a readable file: no further copies.
  config::set("window", "height", 700);
  EXPECT_EQ(siblings().size(), 1u);
}

// The nesting cases are valid JSON 100000 levels deep, yet they are handled like unreadable files:
// kept as a copy and then replaced.
const std::vector<broken_case_t> broken_cases = {
    {"empty", "", false},
    {"syntax", R"({"general": {"log": "Info",}})", false},
    {"truncated", "{\n  \"general\": {\n    \"log\": \"In", true},
    {"nested_too_deeply", "{\"deep\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
     false},
    {"nested_objects_push", "{\"x\": 1, \"deep\": " + nested_objects(100000) + "}", true},
    {"not_an_object", "[\"a\"]", true},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigBroken, ::testing::ValuesIn(broken_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- values of the wrong JSON type

struct wrong_type_case_t {
  const char* name;
  const char* file;  // OTHERS stands for the values that must be kept
  const char* key;   // named by the one notice
  bool update_with_push;
};

void PrintTo(const wrong_type_case_t& c, std::ostream* os) { *os << c.name; }

class ConfigWrongType : public Config, public ::testing::WithParamInterface<wrong_type_case_t> {};

// The other values are kept through an update, stored as they were, and no
// copy is made: only the mistyped value takes its default.
TEST_P(ConfigWrongType, FallsBackAloneAndKeepsTheRest) {
  const std::string others =
      R"("window": {"width": 1234}, "presets": {"mine": {"tags": "/t.tsv", "Arinc 717 Data Frame": "/fdr.tsv"}})";
  std::string text = GetParam().file;
  // Replaces the six-character placeholder "OTHERS" with the shared values.
  text.replace(text.find("OTHERS"), 6, others);
  store(text);
  if (GetParam().update_with_push) {
    config::push_recent("/data/x.h5", recent_t::data);
  } else {
    config::set("window", "height", 700);
  }
  // These files do parse, so no .bad- copy is made; only the mistyped value is replaced.
  EXPECT_TRUE(siblings().empty());
  const json written = json::parse(content());
  EXPECT_EQ(written["window"]["width"], 1234);
  EXPECT_EQ(written["presets"]["mine"]["tags"], "/t.tsv");
  EXPECT_EQ(written["presets"]["mine"]["Arinc 717 Data Frame"], "/fdr.tsv");
  // The selected preset's name survives the rewrite.
  EXPECT_EQ(written["general"]["preset"], "mine");
  EXPECT_TRUE(var_is(config::get("presets", "Arinc 717 Data Frame"), var_t::k_text, "/fdr.tsv"));
  std::size_t named = 0;
  std::istringstream in(read_file(trenka::sys::log_path()));
  for (std::string line; std::getline(in, line);) {
    if (line.find(" ## warn ## ") != std::string::npos && line.find(GetParam().key) != std::string::npos &&
        line.find("its default is used") != std::string::npos) {
      ++named;
    }
  }
  // One notice, at the update's read: the file then holds the default.
  EXPECT_EQ(named, 1u);
}

// Each row gives the text the single notice must contain. An array of numbers under recent is
// named by element index, and a plugins section that is a list is named as a section.
const std::vector<wrong_type_case_t> wrong_type_cases = {
    {"log_number", R"({"general": {"preset": "mine", "log": 5}, OTHERS})", "key \"general\".\"log\"", false},
    {"wheel_lock_number", R"({"general": {"preset": "mine"}, "tweaks": {"wheel-lock": 1}, OTHERS})",
     "key \"tweaks\".\"wheel-lock\"", false},
    {"recent_numbers", R"({"general": {"preset": "mine"}, "recent": [1, 2], OTHERS})", "recent[1]", true},
    {"plugins_list", R"({"general": {"preset": "mine"}, "plugins": [true], OTHERS})", "section \"plugins\"",
     false},
    {"memory_number", R"({"general": {"preset": "mine", "memory": 60}, OTHERS})", "key \"general\".\"memory\"",
     true},
};

INSTANTIATE_TEST_SUITE_P(Table, ConfigWrongType, ::testing::ValuesIn(wrong_type_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Config, SelectedPresetOfTheWrongTypeFallsBackToTheDefaultName) {
  store(R"({"general": {"preset": 123}, "window": {"width": 1234},
            "presets": {"a": {"k": "from a"}, "default": {"k": "from default"}}})");
  // A numeric preset name selects "default" and is saved as "default"; the other preset and the
  // window width are rewritten unchanged.
  config::set("window", "height", 700);
  const json written = json::parse(content());
  EXPECT_EQ(written["window"]["width"], 1234);
  EXPECT_EQ(written["presets"]["a"]["k"], "from a");
  EXPECT_EQ(written["general"]["preset"], "default");
  EXPECT_TRUE(var_is(config::get("presets", "k"), var_t::k_text, "from default"));
}

TEST_F(Config, FailedSerialisationLeavesTheFileAlone) {
  config::set("general", "log", "Info");
  const std::string before = content();
  // 0xff is not valid UTF-8, so serialising fails. The set is dropped, and the file keeps its
  // earlier contents with no temporary file left behind.
  config::set("general", "autosave", "bad \xff byte");
  EXPECT_EQ(content(), before);
  EXPECT_TRUE(siblings().empty());
  config::config_t cfg;
  // A lone 0xc3 begins a two-byte UTF-8 sequence with nothing after it. nlohmann's dump throws
  // type_error on it, which save_unsafe lets through and save_safe swallows.
  cfg.log = "\xc3";
  EXPECT_THROW(config::save_unsafe(cfg), json::type_error);
  EXPECT_NO_THROW(config::save_safe(cfg));
  // Neither failed save reached the file, which shows serialisation finishes before the file is
  // touched.
  EXPECT_EQ(content(), before);
}

TEST_F(Config, ConcurrentUpdatesAreAllKept) {
  // Each of 8 threads adds one plugin and one recent entry; all 16 changes must survive, so no
  // read-modify-write may overwrite another's result.
  constexpr int thread_count = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < thread_count; ++i) {
    threads.emplace_back([i] {
      config::set("plugins", trenka::format("p{}.so", i), false);
      config::push_recent(trenka::format("/data/{}.csv", i), recent_t::data);
    });
  }
  for (auto& t : threads) t.join();
  config::config_t cfg;
  config::load_lite_unsafe(cfg);
  EXPECT_EQ(cfg.plugins.size(), static_cast<size_t>(thread_count));
  EXPECT_EQ(cfg.recent.size(), static_cast<size_t>(thread_count));
}

TEST(ConfigNotStarted, UpdatesWriteNothing) {
  // With the paths reset the library counts as not started: updates silently do nothing, get
  // answers defaults, and save_unsafe throws std::runtime_error.
  trenka::sys::reset_paths();
  ASSERT_TRUE(trenka::sys::config_path().empty());
  const auto cwd_before = std::distance(fs::directory_iterator("."), fs::directory_iterator());
  EXPECT_NO_THROW(config::set("window", "width", 5));
  EXPECT_NO_THROW(config::push_recent("/x", recent_t::data));
  EXPECT_TRUE(var_is(config::get("window", "width"), var_t::k_int32, "1600"));
  config::config_t cfg;
  EXPECT_THROW(config::save_unsafe(cfg), std::runtime_error);
  // An unchanged entry count shows the empty path was not resolved against the working directory.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), cwd_before);
}

// ---------------------------------------------------------- settings table

TEST(ConfigSettings, TableMatchesTheStoreDefaults) {
  const config::config_t defaults;
  // The table holds six rows, in this key order.
  ASSERT_EQ(config::settings.size(), 6u);
  const char* keys[] = {"autosave", "log", "python311", "memory", "tags", "unpack"};
  const uint64_t kinds[] = {3, 3, 1, 0, 1, 1};
  for (size_t i = 0; i < config::settings.size(); ++i) {
    EXPECT_EQ(config::settings[i].key, keys[i]);
    EXPECT_EQ(config::settings[i].kind, kinds[i]);
  }
  // The defaults shown in the table must equal those of a default config_t.
  EXPECT_EQ(config::settings[0].value, defaults.autosave);
  EXPECT_EQ(config::settings[1].value, defaults.log);
  EXPECT_EQ(config::settings[2].value, defaults.python311);
  EXPECT_EQ(config::settings[3].value, defaults.memory);
  // Each choice default is one of its options.
  for (size_t i : {0u, 1u}) {
    const auto& row = config::settings[i];
    EXPECT_NE(std::find(row.options.begin(), row.options.end(), row.value), row.options.end());
  }
  EXPECT_EQ(config::settings[1].options[6], "Trace");
  EXPECT_NE(config::settings[1].help.find("C:\\USERS\\<USER>\\.OMBRIX\\LOGS."),
            std::string_view::npos);
}

}  // namespace
