// Plug-in libraries are mapped from a private copy in the cache, named like
// the plug-in beside a link to it; a plug-in file rewritten in place after it
// was loaded is listed as changed, with the description of the version
// loaded, and is handed out no more. Both kinds: native plug-ins and Python
// extension modules.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "base/python/capi.h"
#include "base/python/gil_scope.h"
#include "base/python/plugins.h"
#include "base/python/plugins_python.h"
#include "base/python/runtime.h"
#include "base/services/sys.h"
#include "tests/base/python/python_session.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using trenka::sys::plugin_t;

// Another build of a library: the test plug-in without its messages.
constexpr const char* other_build = OMBRIX_TEST_READER_PLUGIN_SILENT;

struct kind_case_t {
  const char* name;
  const char* built;
  const char* file;         // its name in the plug-ins folder
  const char* data;         // a data file it accepts
  const char* description;  // the name it describes itself with
  // The rest of its own description: version, author, date and html.
  std::vector<std::string> described;
  // The file the library is mapped from; whatever finds it releases what it took.
  std::string (*mapped)(const fs::path& plugin, const char* data);
  // Whether the plug-in is handed out for a data file now.
  bool (*handed_out)(const fs::path& plugin, const char* data);
};

void PrintTo(const kind_case_t& c, std::ostream* os) { *os << c.name; }

std::string native_mapped(const fs::path& plugin, const char*) {
  const auto loader = trenka::sys::plugin_forced(plugin);
  if (!loader) return {};
  Dl_info info{};
  void* symbol = loader->symbol("GetPluginName");
  return symbol != nullptr && dladdr(symbol, &info) != 0 ? info.dli_fname : "";
}

bool native_handed_out(const fs::path&, const char* data) { return trenka::sys::plugin_compatible(data) != nullptr; }

// The text of a module's attribute, or of an attribute of that ("__spec__", "origin").
std::string attribute(PyObject* module, const char* first, const char* second) {
  PyObject* outer = python::PyObject_GetAttrString(module, first);
  PyObject* inner = outer != nullptr && second != nullptr ? python::PyObject_GetAttrString(outer, second) : nullptr;
  PyObject* value = second != nullptr ? inner : outer;
  std::string text = value != nullptr ? python::to_string(value) : "";
  if (inner != nullptr) python::Py_DecRef(inner);
  if (outer != nullptr) python::Py_DecRef(outer);
  if (python::PyErr_Occurred() != nullptr) python::PyErr_Clear();
  return text;
}

std::string extension_mapped(const fs::path& plugin, const char* data) {
  auto* module = static_cast<PyObject*>(dovant::pyd::plugin_compatible(data));
  if (module == nullptr) return {};
  python::gil_lock_t lock;
  // The module names the plug-in's file; its loader opened the copy.
  const std::string file = attribute(module, "__file__", nullptr);
  const std::string origin = attribute(module, "__spec__", "origin");
  python::Py_DecRef(module);
  return file == plugin.string() ? origin : "__file__ is " + file;
}

bool extension_handed_out(const fs::path&, const char* data) {
  auto* module = static_cast<PyObject*>(dovant::pyd::plugin_compatible(data));
  if (module == nullptr) return false;
  python::gil_lock_t lock;
  python::Py_DecRef(module);
  return true;
}

// An empty plug-ins folder, with the interpreter running.
class PluginFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ombrix::test::python_session();
    for (const auto& entry : fs::directory_iterator(folder())) fs::remove_all(entry.path());
  }
  static fs::path folder() { return trenka::sys::plugin_path(); }
};

class PluginCopies : public PluginFolder, public ::testing::WithParamInterface<kind_case_t> {
 protected:
  static std::vector<fs::path> copy_folders() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(trenka::sys::cache_path())) {
      if (entry.path().filename().string().starts_with("plugin-copy-")) found.push_back(entry.path());
    }
    return found;
  }
};

// Copies `from` over `to` as cp does: the same file, new bytes.
void rewrite_in_place(const fs::path& from, const fs::path& to) {
  ombrix::test::write_file(to, ombrix::test::read_file(from));
}

TEST_P(PluginCopies, ThePluginIsMappedFromItsPrivateCopy) {
  const kind_case_t& c = GetParam();
  const fs::path plugin = folder() / c.file;
  fs::copy_file(c.built, plugin);
  const fs::path mapped = c.mapped(plugin, c.data);
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.filename(), plugin.filename());
  EXPECT_EQ(mapped.parent_path().parent_path(), trenka::sys::cache_path());
  EXPECT_TRUE(mapped.parent_path().filename().string().starts_with("plugin-copy-")) << mapped;
  EXPECT_EQ(fs::read_symlink(mapped.parent_path() / "source"), plugin);
  EXPECT_EQ(ombrix::test::read_file(mapped), ombrix::test::read_file(plugin));
}

TEST_P(PluginCopies, APluginRewrittenInPlaceIsListedAsChanged) {
  const kind_case_t& c = GetParam();
  const fs::path plugin = folder() / c.file;
  fs::copy_file(c.built, plugin);
  const auto before = trenka::sys::plugin_list_all();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_FALSE(before[0].changed);
  ASSERT_TRUE(c.handed_out(plugin, c.data));
  const fs::path mapped = c.mapped(plugin, c.data);
  const std::string copied = ombrix::test::read_file(mapped);

  rewrite_in_place(other_build, plugin);
  for (int round = 0; round < 2; ++round) {
    const auto after = trenka::sys::plugin_list_all();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].changed);
    EXPECT_EQ(after[0].name, c.description);
    EXPECT_EQ(after[0].path, plugin.string());
    EXPECT_TRUE(after[0].enabled);
    EXPECT_FALSE(c.handed_out(plugin, c.data));
  }
  // What the process maps stays as it was copied.
  EXPECT_EQ(ombrix::test::read_file(mapped), copied);
}

TEST_P(PluginCopies, OneCopyFolderPerVersionOfThePlugin) {
  const kind_case_t& c = GetParam();
  const fs::path plugin = folder() / c.file;
  fs::copy_file(c.built, plugin);
  ASSERT_TRUE(c.handed_out(plugin, c.data));
  ASSERT_TRUE(c.handed_out(plugin, c.data));
  const auto folders = copy_folders();
  std::size_t mine = 0;
  for (const auto& f : folders) mine += fs::read_symlink(f / "source") == plugin ? 1 : 0;
  EXPECT_EQ(mine, 1u);
}

const kind_case_t kKinds[] = {
    {"native",
     OMBRIX_TEST_READER_PLUGIN,
     "counted.so",
     "/d/run.tst",
     "Test reader",
     {"1.0.0", "Test author", "Jan  2 2025", "<p>Reads .tst files</p>"},
     native_mapped,
     native_handed_out},
    {"extension",
     OMBRIX_TEST_EXT_PLUGIN,
     "ext_reader.cpython-311-x86_64-linux-gnu.so",
     "/d/run.ext",
     "Extension reader",
     {"1.1", "Ext author", "2025-02-03", "Built as an extension module"},
     extension_mapped,
     extension_handed_out},
};

INSTANTIATE_TEST_SUITE_P(Table, PluginCopies, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes a file's own bytes over it, in place, a second later: the same inode
// with other times, while a library mapped from it keeps working.
void rewrite_same_bytes(const fs::path& file) {
  const auto time = fs::last_write_time(file);
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
  io.seekp(0);
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  io.close();
  fs::last_write_time(file, time + std::chrono::seconds(1));
}

// Where the version a process runs is mapped from when its plug-in file is
// rewritten in place, and whether the list then describes the plug-in.
struct mapping_case_t {
  const char* name;
  bool copy;  // mapped from its private copy
  // Before the plug-in is loaded.
  void (*before)();
  // After it was used, instead of a listing: rewrites the plug-in in place.
  void (*rewrite)(const fs::path& plugin, const fs::path& mapped);
  bool described;  // with its own description, else only its file name
};

void PrintTo(const mapping_case_t& c, std::ostream* os) { *os << c.name; }

const mapping_case_t kMappings[] = {
    {"its_private_copy", true, [] {},
     [](const fs::path& plugin, const fs::path&) { rewrite_in_place(other_build, plugin); }, true},
    // A copy someone rewrote is no longer known to be the version mapped.
    {"a_private_copy_changed_since", true, [] {},
     [](const fs::path& plugin, const fs::path& mapped) {
       rewrite_same_bytes(mapped);
       rewrite_in_place(other_build, plugin);
     },
     false},
    // No copy can be made: a file stands where the cache folder should be.
    // The library mapped is the file rewritten, so it is not called again.
    {"its_own_file", false,
     [] {
       fs::remove_all(trenka::sys::cache_path());
       ombrix::test::write_file(trenka::sys::cache_path(), "");
     },
     [](const fs::path& plugin, const fs::path&) { rewrite_same_bytes(plugin); }, false},
};

class UsedThenRewritten : public PluginFolder,
                          public ::testing::WithParamInterface<std::tuple<kind_case_t, mapping_case_t>> {};

// A plug-in loaded and used, never listed, then rewritten in place: the list
// names it as the version this process runs describes itself, read from that
// version where it is mapped from its intact private copy, and never from a
// library mapped from the rewritten file.
TEST_P(UsedThenRewritten, IsListedAsTheVersionLoaded) {
  const auto& [kind, mapping] = GetParam();
  const fs::path plugin = folder() / kind.file;
  fs::copy_file(kind.built, plugin);
  mapping.before();
  ASSERT_TRUE(kind.handed_out(plugin, kind.data));
  const fs::path mapped = kind.mapped(plugin, kind.data);
  ASSERT_EQ(mapped != plugin, mapping.copy) << mapped;

  mapping.rewrite(plugin, mapped);
  for (int round = 0; round < 2; ++round) {
    const auto listed = trenka::sys::plugin_list_all();
    ASSERT_EQ(listed.size(), 1u);
    const plugin_t& p = listed[0];
    EXPECT_TRUE(p.changed);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.path, plugin.string());
    const std::vector<std::string> described = {p.version, p.author, p.date, p.html};
    if (mapping.described) {
      EXPECT_EQ(p.name, kind.description);
      EXPECT_EQ(described, kind.described);
    } else {
      EXPECT_EQ(p.name, plugin.filename().string());
      EXPECT_EQ(described, std::vector<std::string>(4));
    }
    EXPECT_FALSE(kind.handed_out(plugin, kind.data));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UsedThenRewritten,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::ValuesIn(kMappings)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
