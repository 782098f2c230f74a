/*
 * Tests the reader that delegates to a native shared-library plug-in, and the builder that nests
 * dotted names into a tree of entries. Native cases install copies of a test plug-in library with
 * a settings text that steers it: the keys it offers, the extension it accepts, the errors it
 * reports, the info it prints and whether it logs its calls. They then read the small flight table
 * through discovery or through a named plug-in. Use-count cases replay new/scan/drop steps over
 * two readers of one file, and the error cases check the exact text and code of each failing call.
 * DottedNames cases add names under a root entry and compare the tree flattened depth first.
 */
#include "module/data/readers/dotted_names.h"
#include "module/data/readers/reader_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/loader.h"
#include "base/services/config.h"
#include "base/services/exc.h"
#include "module/data/container.h"
#include "module/data/readers/plugin_readers.h"
#include "module/data/series.h"
#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"
#include "tests/module/data/plugin_fixture.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;
using doubles = std::vector<double>;
using texts = std::vector<std::string>;

// The time column supplies x = 0, 1, 2; the other three columns are the plug-in's parameters, at
// indexes 0, 1 and 2.
constexpr const char* flight =
    "time,engine.rpm,engine.temp,alt\n"
    "0,100,50,1000\n"
    "1,110,51,1010\n"
    "2,120,52,1020\n";

// The first word of each recorded call that is not a Load.
texts call_kinds(const texts& lines) {
  // Use-count cases track only Initialize, Terminate and other calls; the number of Load lines is
  // not part of what they check.
  texts kinds;
  for (const auto& line : lines) {
    const std::string kind = line.substr(0, line.find(' '));
    if (kind != "Load") kinds.push_back(kind);
  }
  return kinds;
}

using NativeReader = PluginReaders;

TEST_F(NativeReader, ReadsAFileThroughTheFirstCompatiblePlugin) {
  // The first copy offers the keys Table and Mode and logs its calls; the second also accepts .tst
  // but must never be called.
  const auto plugin = install_native(OMBRIX_TEST_READER_PLUGIN, "a_reader.so", "keys=Table|Mode\nrecord_calls=1\n");
  install_native(OMBRIX_TEST_READER_PLUGIN, "b_reader.so", "record_calls=1\n");
  // "Other" is not a key the plug-in offers, so it is not passed to it.
  use_preset({{"Table", "/t/table.txt"}, {"Other", "x"}});
  const auto data = data_file("flight.tst", flight);

  auto reader = rd::plugin_reader_for(data);
  ASSERT_NE(dynamic_cast<rd::ReaderPluginDLLFile*>(reader.get()), nullptr);
  // The reader's loader is the first copy's library path.
  EXPECT_EQ(static_cast<rd::ReaderPluginDLL&>(*reader).loader->path, plugin);
  auto c = std::make_shared<Container>();
  c->insert_reader(reader, true);

  auto engine = c->find("engine").lock();
  ASSERT_NE(engine, nullptr);
  auto rpm = engine->find("rpm").lock();
  ASSERT_NE(rpm, nullptr);
  EXPECT_EQ(rpm->full_name, "engine.rpm");
  EXPECT_EQ(rpm->load(), status_ok);
  EXPECT_EQ(values(rpm->x), (doubles{0, 1, 2}));
  EXPECT_EQ(values(rpm->y), (doubles{100, 110, 120}));
  auto alt = c->find("alt").lock();
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->load(), status_ok);
  EXPECT_EQ(values(alt->y), (doubles{1000, 1010, 1020}));

  // Mode is not in the preset: the plug-in receives the empty text.
  EXPECT_EQ(calls(plugin), (texts{"Initialize " + data.string() + " /t/table.txt|", "Load " + data.string() + " 0",
                                  "Load " + data.string() + " 2"}));
  // The second compatible plug-in was never called.
  EXPECT_TRUE(calls(folder() / "b_reader.so").empty());
}

TEST_F(NativeReader, NamedPluginIsUsedWhateverItsSwitch) {
  const auto plugin =
      install_native(OMBRIX_TEST_READER_PLUGIN, "a_reader.so", "accept=.other\nkeys=Table\nrecord_calls=1\n");
  trenka::config::set("plugins", "a_reader.so", false);
  const auto data = data_file("flight.tst", flight);
  EXPECT_EQ(rd::plugin_reader_for(data), nullptr);

  // Naming the plug-in bypasses both its extension check and its switch.
  auto reader = rd::make_named_plugin_reader(data, plugin);
  ASSERT_NE(dynamic_cast<rd::ReaderPluginDLLFile*>(reader.get()), nullptr);
  reader->scan();
  rd::rto_t request;
  request.full_name = "engine.temp";
  reader->load(request);
  EXPECT_EQ(values(request.y), (doubles{50, 51, 52}));
}

struct refusal_t {
  const char* name;
  // An empty text means the reader is built by discovery rather than from a named plug-in.
  const char* plugin;  // file name in the plug-ins folder; empty: let discovery choose
  std::string message;
};

void PrintTo(const refusal_t& c, std::ostream* os) { *os << c.name; }

class NativeRefusals : public PluginReaders, public ::testing::WithParamInterface<refusal_t> {};

TEST_P(NativeRefusals, GiveAClearError) {
  const refusal_t& c = GetParam();
  // The folder holds a file that is not a library, a real plug-in that accepts only .other, and a
  // .txt file; none of them can serve flight.tst.
  ombrix::test::write_file(folder() / "broken.so", "not a library");
  install_native(OMBRIX_TEST_READER_PLUGIN, "reader.so", "accept=.other\n");
  ombrix::test::write_file(folder() / "reader.txt", "");
  const auto data = data_file("flight.tst", flight);
  const failure_t f = failure_of([&] {
    // The first character tests for the empty name: discovery is used when it is empty.
    if (*c.plugin == 0) {
      rd::ReaderPluginDLLFile reader(data);
    } else {
      rd::make_named_plugin_reader(data, folder() / c.plugin);
    }
  });
  EXPECT_EQ(f.message, c.message);
}

// A named file that fails to load and a named file with the wrong extension each have their own
// message, distinct from finding no compatible plug-in.
INSTANTIATE_TEST_SUITE_P(Cases, NativeRefusals,
                         ::testing::Values(refusal_t{"none_compatible", "", "Error while loading compatible plugin"},
                                           refusal_t{"not_a_library", "broken.so", "Error while loading forced plugin"},
                                           refusal_t{"other_extension", "reader.txt",
                                                     "Extension not supported for plugin"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Readers of one file made, scanned and dropped in some order: the plug-in is
// initialised once per path it does not hold, and terminated only by the last
// reader of a path it holds.
struct order_t {
  const char* name;
  std::string settings;
  texts steps;     // new<i>, scan<i>, drop<i>
  texts observed;  // the steps with the calls each made
};

void PrintTo(const order_t& c, std::ostream* os) { *os << c.name; }

class NativeUseCounts : public PluginReaders, public ::testing::WithParamInterface<order_t> {};

TEST_P(NativeUseCounts, KeepInitializeAndTerminatePaired) {
  const order_t& c = GetParam();
  const auto plugin = install_native(OMBRIX_TEST_READER_PLUGIN, "reader.so", "record_calls=1\n" + c.settings);
  const auto data = data_file("flight.tst", flight);
  std::unique_ptr<rd::ReaderPluginDLLFile> readers[2];
  texts observed;
  std::size_t seen = 0;
  for (const std::string& step : c.steps) {
    // The step's last character '1' or '2' gives reader index 0 or 1.
    const std::size_t i = static_cast<std::size_t>(step.back() - '1');
    observed.push_back(step);
    if (step.starts_with("new")) readers[i] = std::make_unique<rd::ReaderPluginDLLFile>(data);
    // A trailing "!" marks a scan that threw.
    if (step.starts_with("scan") && !failure_of([&] { readers[i]->scan(); }).message.empty()) observed.back() += "!";
    if (step.starts_with("drop")) readers[i].reset();
    const texts kinds = call_kinds(calls(plugin));
    // Recorded kinds not yet seen are appended after each step, so every call sits right after the
    // step that caused it.
    for (; seen < kinds.size(); ++seen) observed.push_back(kinds[seen]);
  }
  EXPECT_EQ(observed, c.observed);
}

// A second reader's scan does not Initialize a path the plug-in already holds, and Terminate
// follows only the drop of the last reader, whichever reader that is. A failed Initialize is not
// held, so the next scan tries again, and neither reader terminates.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeUseCounts,
    ::testing::Values(order_t{"one_after_the_other",
                              "",
                              {"new1", "scan1", "new2", "scan2", "drop1", "drop2"},
                              {"new1", "scan1", "Initialize", "new2", "scan2", "drop1", "drop2", "Terminate"}},
                      order_t{"both_made_before_scanning",
                              "",
                              {"new1", "new2", "scan1", "scan2", "drop2", "drop1"},
                              {"new1", "new2", "scan1", "Initialize", "scan2", "drop2", "drop1", "Terminate"}},
                      order_t{"made_again_after_the_last_went",
                              "",
                              {"new1", "scan1", "drop1", "new2", "scan2", "drop2"},
                              {"new1", "scan1", "Initialize", "drop1", "Terminate", "new2", "scan2", "Initialize",
                               "drop2", "Terminate"}},
                      order_t{"failed_initialize_is_not_terminated",
                              "init_error=No table\n",
                              {"new1", "scan1", "new2", "scan2", "drop1", "drop2"},
                              {"new1", "scan1!", "Initialize", "new2", "scan2!", "Initialize", "drop1", "drop2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the plug-in answers when a call fails or returns garbage.
struct misbehaviour_t {
  const char* name;
  const char* build;
  std::string settings;
  bool on_load;  // fails on load rather than on scan
  std::string message;
  int code;
};

void PrintTo(const misbehaviour_t& c, std::ostream* os) { *os << c.name; }

class NativeMisbehaviour : public PluginReaders, public ::testing::WithParamInterface<misbehaviour_t> {};

TEST_P(NativeMisbehaviour, GivesAClearError) {
  const misbehaviour_t& c = GetParam();
  const auto plugin = install_native(c.build, "reader.so", c.settings);
  const auto data = data_file("flight.tst", flight);
  // The plug-in is named explicitly, so the build under test is the one used.
  rd::ReaderPluginDLLFile reader(data, plugin);
  failure_t f = failure_of([&] { reader.scan(); });
  if (c.on_load) {
    ASSERT_EQ(f.message, "");
    rd::rto_t request;
    request.full_name = "alt";
    f = failure_of([&] { reader.load(request); });
    // A failed load leaves no x values in the request.
    EXPECT_TRUE(request.x.empty());
  }
  std::string expected = c.message;
  // 8 is the length of "{plugin}", which is replaced by the installed library's path.
  if (const auto at = expected.find("{plugin}"); at != std::string::npos) expected.replace(at, 8, plugin.string());
  EXPECT_EQ(f.message, expected);
  EXPECT_EQ(f.code, c.code);
}

// Error texts shorter than three characters, or a build without the error export, fall back to
// "Error N during Initialize plugin call". "(null)" in keys makes key 1, the second one, come back
// without text. load_garbage reports 3 samples for 'alt' but no arrays to go with them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NativeMisbehaviour,
    ::testing::Values(misbehaviour_t{"code_without_text", OMBRIX_TEST_READER_PLUGIN, "init_error=\ninit_code=3\n",
                                     false, "Error 3 during Initialize plugin call", 3},
                      misbehaviour_t{"text_too_short", OMBRIX_TEST_READER_PLUGIN, "init_error=ab\ninit_code=2\n", false,
                                     "Error 2 during Initialize plugin call", 2},
                      misbehaviour_t{"own_text", OMBRIX_TEST_READER_PLUGIN,
                                     "init_error=Table is missing\ninit_code=2\n", false, "Table is missing", 2},
                      misbehaviour_t{"no_error_export", OMBRIX_TEST_READER_PLUGIN_SILENT,
                                     "init_error=Table is missing\n", false, "Error 1 during Initialize plugin call",
                                     1},
                      misbehaviour_t{"null_key", OMBRIX_TEST_READER_PLUGIN, "keys=Table|(null)\n", false,
                                     "Plugin '{plugin}' returned no text from GetConfigKey(1)", 0},
                      misbehaviour_t{"null_parameter_name", OMBRIX_TEST_READER_PLUGIN, "null_name=1\n", false,
                                     "Plugin '{plugin}' returned no text from GetParameterName(1)", 0},
                      misbehaviour_t{"load_fails", OMBRIX_TEST_READER_PLUGIN, "load_error=Bad frame\nload_code=7\n",
                                     true, "Bad frame", 7},
                      misbehaviour_t{"load_without_arrays", OMBRIX_TEST_READER_PLUGIN, "load_garbage=1\n", true,
                                     "Plugin '{plugin}' returned 3 samples of 'alt' without their data", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NativeReader, MissingNameIsAnErrorUnlessTheRequestAllowsIt) {
  const auto data = data_file("flight.tst", flight);
  install_native(OMBRIX_TEST_READER_PLUGIN, "reader.so", "");
  rd::ReaderPluginDLLFile reader(data);
  reader.scan();
  rd::rto_t request;
  // "engine" is only a head of dotted names, not a parameter of the file.
  request.full_name = "engine";
  request.quiet = true;
  // With quiet set, the unknown name fails silently and leaves the request empty.
  EXPECT_EQ(failure_of([&] { reader.load(request); }).message, "");
  EXPECT_TRUE(request.x.empty());
  request.quiet = false;
  EXPECT_EQ(failure_of([&] { reader.load(request); }).message, "'engine' is not a valid parameter name for this file");
}

struct info_case_t {
  const char* name;
  const char* build;
  std::string info;
  std::string printed;  // after scan and one load
};

void PrintTo(const info_case_t& c, std::ostream* os) { *os << c.name; }

class NativeInfo : public PluginReaders, public ::testing::WithParamInterface<info_case_t> {};

TEST_P(NativeInfo, ReportsTextsOfThreeCharactersOrMore) {
  const info_case_t& c = GetParam();
  const auto data = data_file("flight.tst", flight);
  const auto plugin = install_native(c.build, "reader.so", "info=" + c.info + "\n");
  capture_stdout();
  rd::ReaderPluginDLLFile reader(data, plugin);
  reader.scan();
  rd::rto_t request;
  request.full_name = "engine.rpm";
  reader.load(request);
  EXPECT_EQ(values(request.y), (doubles{100, 110, 120}));
  // Texts of three characters or more are printed; "abc" appears twice across the scan and the one
  // load, while "ab", or a build without the info export, prints nothing.
  EXPECT_EQ(captured_stdout(), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeInfo,
                         ::testing::Values(info_case_t{"two", OMBRIX_TEST_READER_PLUGIN, "ab", ""},
                                           info_case_t{"three", OMBRIX_TEST_READER_PLUGIN, "abc", "abc\nabc\n"},
                                           info_case_t{"no_info_export", OMBRIX_TEST_READER_PLUGIN_SILENT, "abc", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dotted names nest; the name ends at a line break.
struct dotted_t {
  const char* name;
  std::string parent_full;
  texts names;
  texts tree;  // "<depth>:<name>=<full name>", depth first
};

void PrintTo(const dotted_t& c, std::ostream* os) { *os << c.name; }

// Writes every entry below e in preorder as "<depth>:<name>=<full name>", the children of the top
// entry at depth 0.
void flatten(const rd::entry_t& e, int depth, texts& out) {
  for (const auto& c : e.children) {
    out.push_back(std::to_string(depth) + ":" + c.name + "=" + c.full_name);
    flatten(c, depth + 1, out);
  }
}

class DottedNames : public ::testing::TestWithParam<dotted_t> {};

TEST_P(DottedNames, NestUnderTheirHeads) {
  const dotted_t& c = GetParam();
  rd::entry_t root;
  // Entries go under root, and each full name is prefixed by parent_full joined with a dot when it
  // is not empty.
  rd::DottedNames names(root, c.parent_full);
  for (const auto& n : c.names) names.add(n);
  texts tree;
  flatten(root, 0, tree);
  EXPECT_EQ(tree, c.tree);
}

// A name after a line break is dropped, so "gear\nx.y" gives only gear. Heads keep the order they
// were first met, and a name met again, whole or as a head, adds nothing. An empty segment such as
// the middle of "a..b" becomes an entry with an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DottedNames,
    ::testing::Values(
        dotted_t{"siblings",
                 "",
                 {"engine.rpm", "engine.temp"},
                 {"0:engine=engine", "1:rpm=engine.rpm", "1:temp=engine.temp"}},
        dotted_t{"three_levels", "", {"a.b.c"}, {"0:a=a", "1:b=a.b", "2:c=a.b.c"}},
        dotted_t{"listed_twice", "", {"alt", "alt"}, {"0:alt=alt"}},
        dotted_t{"parent_listed_too", "", {"engine", "engine.rpm"}, {"0:engine=engine", "1:rpm=engine.rpm"}},
        dotted_t{"line_break_ends_the_name", "", {"speed\r\n", "gear\nx.y"}, {"0:speed=speed", "0:gear=gear"}},
        dotted_t{"under_a_named_parent", "top", {"v.w"}, {"0:v=top.v", "1:w=top.v.w"}},
        // Heads met again after their siblings grew: found, not repeated.
        dotted_t{"head_met_again",
                 "",
                 {"a.x", "b.y", "c.z", "a.w", "b.y.q", "a"},
                 {"0:a=a", "1:x=a.x", "1:w=a.w", "0:b=b", "1:y=b.y", "2:q=b.y.q", "0:c=c", "1:z=c.z"}},
        // An empty head under the unnamed root joins to no dot: ".c" and "c"
        // share a full name yet stay two entries.
        dotted_t{"empty_heads",
                 "",
                 {"a..b", "a.b", ".c", "c"},
                 {"0:a=a", "1:=a.", "2:b=a..b", "1:b=a.b", "0:=", "1:c=c", "0:c=c"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
