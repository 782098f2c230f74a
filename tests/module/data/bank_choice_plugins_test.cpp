/*
 * Checks which reader the Bank picks for one xlsx workbook when plug-ins sit in the fixture's
 * plug-in folder. Each case installs some mix of three plug-ins and then asks the Bank for a
 * reader of the same workbook: a native library that accepts .xlsx, a Python script whose
 * compatible() takes any path ending in .xlsx, and a library that accepts every file but cannot
 * serve as a reader. The case's predicate then checks the dynamic type of the reader that comes
 * back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "module/data/readers/reader_plugin.h"
#include "module/data/readers/reader_plugin_python.h"
#include "module/data/readers/reader_xlsx.h"
#include "tests/module/data/plugin_fixture.h"

namespace morvit::test {

namespace {

// Plug-ins come before the built-in readers, native ones before Python ones.
struct plugin_first_case_t {
  // Test name suffix; the suite's name generator returns it as the case name.
  const char* name;
  bool native;
  bool python;
  // Predicate on the created reader's dynamic type, always one of the is<T> instantiations below.
  bool (*expected)(const rd::Reader&);
  // A library first in folder order that accepts every file but lacks the
  // reader's exports: passed over for the file.
  bool broken = false;
};

// Matches through dynamic_cast, so a reader of any class derived from T also counts as T.
template <typename T>
bool is(const rd::Reader& r) {
  return dynamic_cast<const T*>(&r) != nullptr;
}

class PluginsFirst : public PluginReaders, public ::testing::WithParamInterface<plugin_first_case_t> {};

TEST_P(PluginsFirst, BeforeTheBuiltInReaders) {
  // The name a_broken.so sorts ahead of the other plug-ins, so the bank meets the library that
  // accepts every file before any working reader.
  if (GetParam().broken) install_native(OMBRIX_TEST_ACCEPTING_PLUGIN, "a_broken.so", "");
  // z_reader.so sorts after a_reader.py, so in NativeBeforePython the native pick cannot come from
  // name order alone.
  if (GetParam().native) install_native(OMBRIX_TEST_READER_PLUGIN, "z_reader.so", "accept=.xlsx\n");
  if (GetParam().python) {
    install_python("a_reader.py",
                   "def plugin_name(): return 'xlsx taker'\n"
                   "def plugin_version(): return '1'\n"
                   "def plugin_author(): return 'Tests'\n"
                   "def plugin_date(): return '2025-01-02'\n"
                   "def plugin_doc(): return ''\n"
                   "def plugin_ext(): return '*.xlsx'\n"
                   "def config_keys(): return []\n"
                   "def config_hints(): return []\n"
                   "def compatible(path): return path.endswith('.xlsx')\n"
                   "def init(path, values): return 0\n"
                   "def list_names(path): return ['v']\n"
                   "def load(path, name): return [0.0], [1.0]\n");
  }
  // The same workbook in every case; with no working plug-in, the built-in ReaderXLSX must take
  // it.
  const auto book = ombrix::test::fixtures_dir() / "xlsx" / "plain.xlsx";
  const auto r = rd::bank->create_reader_from_file(book.string());
  ASSERT_TRUE(r);
  // On failure, the message shows the implementation's name for the chosen reader's type.
  EXPECT_TRUE(GetParam().expected(*r)) << typeid(*r).name();
}

// Cases that omit the last initializer keep broken at its default of false; the lambda turns each
// case's name into the test name.
INSTANTIATE_TEST_SUITE_P(Cases, PluginsFirst,
                         ::testing::Values(plugin_first_case_t{"NoPlugin", false, false, &is<rd::ReaderXLSX>},
                                           plugin_first_case_t{"Python", false, true, &is<rd::ReaderPluginPYDFile>},
                                           plugin_first_case_t{"Native", true, false, &is<rd::ReaderPluginDLLFile>},
                                           plugin_first_case_t{"NativeBeforePython", true, true,
                                                               &is<rd::ReaderPluginDLLFile>},
                                           plugin_first_case_t{"BrokenPassedOver", false, false,
                                                               &is<rd::ReaderXLSX>, true},
                                           plugin_first_case_t{"BrokenThenNative", true, false,
                                                               &is<rd::ReaderPluginDLLFile>, true},
                                           plugin_first_case_t{"BrokenThenPython", false, true,
                                                               &is<rd::ReaderPluginPYDFile>, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
