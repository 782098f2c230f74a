/*
 * Tests the reader that delegates to a Python plug-in module: discovery of the first compatible
 * module, nesting of dotted names into series, pairing of init and terminate across readers of one
 * path, delivery of paths that are not plain ASCII, the module's reference count, and the error
 * text for each breach of the plug-in contract. Each case writes a module into the plug-ins folder
 * with install_python, built from plugin_source plus definitions that override it. The module
 * appends every call it gets to a side file, and calls() reads those lines back, so the tests
 * compare the exact sequence of calls the reader made. The fixture adds a check that no Python
 * error is left pending after each test.
 */
#include "module/data/readers/reader_plugin_python.h"

#include <Python.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/python/plugins_python.h"
#include "base/services/exc.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "module/data/readers/plugin_readers.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"
#include "tests/module/data/plugin_fixture.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;
using doubles = std::vector<double>;
using texts = std::vector<std::string>;

// A plug-in that keeps the contract; definitions in `extra` replace the
// defaults. It records its calls in "<file>.calls"; variable k of list_names
// loads x = 0, 1, 2 and y = 100 * (k + 1) + x.
std::string plugin_source(const std::string& extra = "") {
  // The log is opened with surrogateescape so that path bytes which are not valid UTF-8 can still
  // be written back. Because extra is appended last, a later def rebinds a name, and "del name"
  // removes a function entirely. For example "alt" is index 2 of list_names, so it loads y = 300,
  // 301, 302.
  return "import pathlib\n"
         "_calls = pathlib.Path(__file__ + '.calls')\n"
         "def _record(*parts):\n"
         "    with _calls.open('a', encoding='utf-8', errors='surrogateescape') as f:\n"
         "        f.write(' '.join(parts) + '\\n')\n"
         "def plugin_name(): return 'Py reader'\n"
         "def plugin_version(): return '1.0'\n"
         "def plugin_author(): return 'Tests'\n"
         "def plugin_date(): return '2025-01-02'\n"
         "def plugin_doc(): return ''\n"
         "def plugin_ext(): return '*.pyt'\n"
         "def config_keys(): return ['Table', 'Mode']\n"
         "def config_hints(): return ['Path to the table', 'How']\n"
         "def compatible(path): return path.endswith('.pyt')\n"
         "def init(path, values):\n"
         "    _record('init', path, '|'.join(values))\n"
         "    return 0\n"
         "def list_names(path): return ['engine.rpm', 'engine.temp', 'alt']\n"
         "def load(path, name):\n"
         "    _record('load', path, name)\n"
         "    k = list_names(path).index(name)\n"
         "    return ([0.0, 1, 2], [100.0 * (k + 1) + i for i in range(3)])\n"
         "def terminate(path): _record('terminate', path)\n" +
         extra;
}

// Shares the plug-in folder helpers of PluginReaders and adds a check on Python's error state.
class PythonReader : public PluginReaders {
 protected:
  void TearDown() override {
    // Checked before it is cleared, so a leaked error fails this test and cannot spill into the
    // next one.
    EXPECT_EQ(PyErr_Occurred(), nullptr) << "a Python error was left pending";
    PyErr_Clear();
    PluginReaders::TearDown();
  }
};

TEST_F(PythonReader, ReadsAFileThroughTheFirstCompatiblePlugin) {
  // Both modules accept .pyt; the checks at the end require that only p_reader.py is ever called.
  const auto plugin = install_python("p_reader.py", plugin_source());
  install_python("q_reader.py", plugin_source());
  // Only Table is preset, so Mode reaches init as the empty text and the joined values read
  // "tbl.txt|".
  use_preset({{"Table", "tbl.txt"}});
  // The data file is empty because this plug-in never opens it.
  const auto data = data_file("flight.pyt", "");

  auto reader = rd::plugin_reader_for(data);
  ASSERT_NE(dynamic_cast<rd::ReaderPluginPYDFile*>(reader.get()), nullptr);
  auto c = std::make_shared<Container>();
  c->insert_reader(reader, true);
  // After the local handle is dropped, only the container and its series keep the reader alive.
  reader.reset();

  // "engine" is a node created from the heads of engine.rpm and engine.temp; it has no data of its
  // own.
  auto engine = c->find("engine").lock();
  ASSERT_NE(engine, nullptr);
  auto temp = engine->find("temp").lock();
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->load(), status_ok);
  EXPECT_EQ(values(temp->x), (doubles{0, 1, 2}));
  // engine.temp is index 1, so y = 100 * 2 + x, i.e. 200, 201, 202.
  EXPECT_EQ(values(temp->y), (doubles{200, 201, 202}));
  auto alt = c->find("alt").lock();
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->load(), status_ok);
  EXPECT_EQ(values(alt->y), (doubles{300, 301, 302}));

  // The series hold the reader; dropping them all terminates the path.
  engine.reset();
  temp.reset();
  alt.reset();
  c.reset();
  rd::bank.reset();
  const std::string p = data.string();
  // One init, a load only for each series actually loaded (engine.rpm never was), and terminate
  // once the last holder is gone.
  EXPECT_EQ(calls(plugin),
            (texts{"init " + p + " tbl.txt|", "load " + p + " engine.temp", "load " + p + " alt", "terminate " + p}));
  // The second compatible module was never called.
  EXPECT_TRUE(calls(folder() / "q_reader.py").empty());
}

// The plug-in receives the path's bytes as the file system decodes them, so
// its own open() of the path finds the file.
class PythonPaths : public PythonReader, public ::testing::WithParamInterface<const char*> {};

// The overriding init records the file's content, so "content" in the log proves that the
// plug-in's own open(path) found the file.
TEST_P(PythonPaths, ReachThePluginIntact) {
  const auto plugin = install_python("p_reader.py", plugin_source("def init(path, values):\n"
                                                                  "    _record('init', path, open(path).read())\n"
                                                                  "    return 0\n"));
  // The data file holds "content", which the overriding init reads back into the log.
  const auto data = data_file(GetParam(), "content");
  auto reader = rd::plugin_reader_for(data);
  ASSERT_NE(reader, nullptr);
  reader->scan();
  rd::rto_t request;
  request.full_name = "engine.rpm";
  reader->load(request);
  EXPECT_EQ(values(request.y), (doubles{100, 101, 102}));
  const std::string p = data.string();
  EXPECT_EQ(calls(plugin), (texts{"init " + p + " content", "load " + p + " engine.rpm"}));
}

// One name in valid non-ASCII UTF-8 and one with bytes that are not valid UTF-8; there is no name
// generator, so the cases get numbered names.
INSTANTIATE_TEST_SUITE_P(Cases, PythonPaths, ::testing::Values("fl\xc3\xbcge \xe2\x84\x96 1.pyt", "raw \xff\xfe.pyt"));

TEST_F(PythonReader, ReleasesTheModuleItHolds) {
  const auto plugin = install_python("p_reader.py", plugin_source());
  const auto data = data_file("flight.pyt", "");
  // The test takes its own handle on the module so it can watch the reference count from outside
  // the reader.
  PyObject* module = static_cast<PyObject*>(dovant::pyd::plugin_forced(plugin));
  ASSERT_NE(module, nullptr);
  const Py_ssize_t before = Py_REFCNT(module);
  {
    auto reader = rd::make_named_plugin_reader(data, plugin);
    EXPECT_EQ(static_cast<rd::ReaderPluginPYDFile&>(*reader).module, module);
    // The reader holds exactly one extra reference for as long as it lives.
    EXPECT_EQ(Py_REFCNT(module), before + 1);
    // Loading the unlisted name "nope" must fail; the reference must still be released afterwards.
    EXPECT_NE(failure_of([&] {
                rd::rto_t request;
                request.full_name = "nope";
                reader->scan();
                reader->load(request);
              }).message,
              "");
  }
  // Destruction returns the count to its value before the reader existed, even after the failed
  // load.
  EXPECT_EQ(Py_REFCNT(module), before);
  // Drops the reference this test holds, once the count has been checked.
  Py_DECREF(module);
}

TEST_F(PythonReader, BrokenModuleIsRefused) {
  // A syntax error in the module makes it fail to load.
  const auto plugin = install_python("p_reader.py", "def broken(:\n");
  const auto data = data_file("flight.pyt", "");
  EXPECT_EQ(failure_of([&] { rd::make_named_plugin_reader(data, plugin); }).message,
            "Error while loading compatible plugin");
  EXPECT_EQ(failure_of([&] { rd::ReaderPluginPYDFile reader(data); }).message, "Error while loading compatible plugin");
}

// Without terminate, destroying a reader after a scan must not raise.
TEST_F(PythonReader, TerminateIsOptional) {
  const auto plugin = install_python("p_reader.py", plugin_source("del terminate\n"));
  const auto data = data_file("flight.pyt", "");
  {
    rd::ReaderPluginPYDFile reader(data, plugin);
    reader.scan();
  }
  // No preset here, so both keys are empty and the joined values are "" + "|" + "", giving " |"
  // after the path.
  EXPECT_EQ(calls(plugin), (texts{"init " + data.string() + " |"}));
}

struct order_t {
  const char* name;
  std::string extra;
  texts steps;     // new<i>, scan<i>, drop<i>
  texts observed;  // the steps with the calls each made
};

void PrintTo(const order_t& c, std::ostream* os) { *os << c.name; }

class PythonUseCounts : public PythonReader, public ::testing::WithParamInterface<order_t> {};

TEST_P(PythonUseCounts, KeepInitAndTerminatePaired) {
  const order_t& c = GetParam();
  const auto plugin = install_python("p_reader.py", plugin_source(c.extra));
  const auto data = data_file("flight.pyt", "");
  // Two readers of the same path and plug-in, made and dropped in the order the case lists.
  std::unique_ptr<rd::ReaderPluginPYDFile> readers[2];
  texts observed;
  std::size_t seen = 0;
  for (const std::string& step : c.steps) {
    // The step's last character is '1' or '2', giving reader index 0 or 1.
    const std::size_t i = static_cast<std::size_t>(step.back() - '1');
    observed.push_back(step);
    if (step.starts_with("new")) readers[i] = std::make_unique<rd::ReaderPluginPYDFile>(data, plugin);
    // A trailing "!" marks a scan that raised; it is added before that step's calls are appended.
    if (step.starts_with("scan") && !failure_of([&] { readers[i]->scan(); }).message.empty()) observed.back() += "!";
    if (step.starts_with("drop")) readers[i].reset();
    const texts lines = calls(plugin);
    // Log lines not yet seen are appended by their first word after each step, so observed
    // interleaves each step with the calls it caused.
    for (; seen < lines.size(); ++seen) observed.push_back(lines[seen].substr(0, lines[seen].find(' ')));
  }
  EXPECT_EQ(observed, c.observed);
}

// init runs on the first scan of a path, not when a reader is made, and a second reader's scan
// does not repeat it; terminate follows only the last drop. A path whose init returned a failure
// code is never terminated.
INSTANTIATE_TEST_SUITE_P(Cases, PythonUseCounts,
                         ::testing::Values(order_t{"both_made_before_scanning",
                                                   "",
                                                   {"new1", "new2", "scan1", "scan2", "drop1", "drop2"},
                                                   {"new1", "new2", "scan1", "init", "scan2", "drop1", "drop2",
                                                    "terminate"}},
                                           order_t{"made_again_after_the_last_went",
                                                   "",
                                                   {"new1", "scan1", "drop1", "new2", "scan2", "drop2"},
                                                   {"new1", "scan1", "init", "drop1", "terminate", "new2", "scan2",
                                                    "init", "drop2", "terminate"}},
                                           order_t{"failed_init_is_not_terminated",
                                                   "def init(path, values):\n    _record('init')\n    return 2\n",
                                                   {"new1", "scan1", "drop1"},
                                                   {"new1", "scan1!", "init", "drop1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plug-in that breaks the contract: the error names what was wrong.
struct broken_t {
  const char* name;
  std::string extra;
  bool on_load;  // fails on loading 'alt' rather than on scan
  std::string message;
  int code;
};

void PrintTo(const broken_t& c, std::ostream* os) { *os << c.name; }

class PythonMisbehaviour : public PythonReader, public ::testing::WithParamInterface<broken_t> {};

// For the on_load cases scan must succeed first, so that the error comes from loading 'alt'.
TEST_P(PythonMisbehaviour, GivesAClearError) {
  const broken_t& c = GetParam();
  const auto plugin = install_python("p_reader.py", plugin_source(c.extra));
  const auto data = data_file("flight.pyt", "");
  rd::ReaderPluginPYDFile reader(data, plugin);
  failure_t f = failure_of([&] { reader.scan(); });
  if (c.on_load) {
    ASSERT_EQ(f.message, "");
    rd::rto_t request;
    request.full_name = "alt";
    f = failure_of([&] { reader.load(request); });
  }
  EXPECT_EQ(f.message, c.message);
  EXPECT_EQ(f.code, c.code);
}

// An init returning True counts as code 1, 2 ** 40 does not fit and becomes -1, and a non-integer
// gives code 0. An exception raised in load passes its own message through, while one raised in
// init or list_names is reported as a null return. The text_item case reports index 1 of the y
// list.
INSTANTIATE_TEST_SUITE_P(
    Cases, PythonMisbehaviour,
    ::testing::Values(
        broken_t{"sizes_differ", "def load(path, name): return ([1, 2], [3])\n", true,
                 "Lists sizes do not match (x-axis has 2 elements, y-axis has 1 elements)", 0},
        broken_t{"empty_lists", "def load(path, name): return ([], [])\n", true,
                 "Both lists must not be empty (x-axis has 0 elements, y-axis has 0 elements)", 0},
        broken_t{"list_not_tuple", "def load(path, name): return [[1], [2]]\n", true,
                 "API function 'load' must return a tuple of two lists (it returned list)", 0},
        broken_t{"tuple_of_tuples", "def load(path, name): return ((1,), (2,))\n", true,
                 "API function 'load' must return a tuple of two lists (it returned tuple)", 0},
        broken_t{"one_list", "def load(path, name): return ([1],)\n", true,
                 "API function 'load' must return a tuple of two lists (it returned tuple)", 0},
        broken_t{"none", "def load(path, name): return None\n", true,
                 "API function 'load' must return a tuple of two lists (it returned NoneType)", 0},
        broken_t{"text_item", "def load(path, name): return ([0, 1], [2, 'x'])\n", true,
                 "API function 'load' returned an item that is not a number (y-axis item 1: must be real number, "
                 "not str)",
                 0},
        broken_t{"raises", "def load(path, name): raise ValueError('frame 12 is cut')\n", true, "frame 12 is cut", 0},
        broken_t{"no_load", "del load\n", true, "Plugin does not implement 'load'", 0},
        broken_t{"init_true", "def init(path, values): return True\n", false,
                 "API function 'init' returned error code 1", 1},
        broken_t{"init_code", "def init(path, values): return 7\n", false, "API function 'init' returned error code 7",
                 7},
        broken_t{"init_huge", "def init(path, values): return 2 ** 40\n", false,
                 "API function 'init' returned error code -1", -1},
        broken_t{"init_text", "def init(path, values): return 'ok'\n", false,
                 "API function 'init' must return an integer", 0},
        broken_t{"init_raises", "def init(path, values): raise OSError('no table')\n", false,
                 "API function 'init' has returned null", 0},
        broken_t{"no_init", "del init\n", false, "Plugin does not implement 'init'", 0},
        broken_t{"keys_not_list", "def config_keys(): return 'Table'\n", false,
                 "API function 'config_keys' must return a list", 0},
        broken_t{"key_not_text", "def config_keys(): return [1]\n", false, "Object is not unicode", 0},
        broken_t{"no_keys", "del config_keys\n", false, "Plugin does not implement 'config_keys'", 0},
        broken_t{"names_not_list", "def list_names(path): return ('a',)\n", false,
                 "API function 'list_names' must return a list", 0},
        broken_t{"name_not_text", "def list_names(path): return ['a', 3]\n", false, "Object is not unicode", 0},
        broken_t{"names_raise", "def list_names(path): raise KeyError(path)\n", false,
                 "API function 'list_names' has returned null", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
