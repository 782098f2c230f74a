// Libraries kept loaded by name: a library whose path holds the name stays
// mapped after its last close; any other library unloads as usual.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/os/dynamic_library.h"

namespace {

// A library of its own for each case: a kept library stays for the process.
struct keep_case {
  const char* name;
  const char* path;
  const char* name_part;  // passed to keep_loaded_libraries
  bool stays_loaded;
};

const keep_case keep_cases[] = {
    {"file_name", OMBRIX_TEST_READER_PLUGIN_SILENT, "test_reader_plugin_silent.so", true},
    {"part_of_the_name", OMBRIX_TEST_READER_PLUGIN_START_ONLY, "plugin_start", true},
    {"other_name", OMBRIX_TEST_READER_PLUGIN_INCOMPLETE, "no_such_library_loaded", false},
};

class KeepLoaded : public ::testing::TestWithParam<keep_case> {};

TEST_P(KeepLoaded, OnlyMatchingLibrariesOutliveTheirLastClose) {
  const auto& c = GetParam();
  const char* path = c.path;
  std::string error;
  void* handle = ombrix::os::open_library(path, {}, error);
  ASSERT_NE(handle, nullptr) << error;
  ombrix::os::keep_loaded_libraries(c.name_part);
  ombrix::os::close_library(handle);
  void* again = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(again != nullptr, c.stays_loaded);
  if (again != nullptr) dlclose(again);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepLoaded, ::testing::ValuesIn(keep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
