// What a helper process is offered: the libraries this process holds and the
// loader variables as they were when it started.
#include "platform/os/loader_scope.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/module_path.h"

namespace {

namespace fs = std::filesystem;

// LD_LIBRARY_PATH and LD_PRELOAD when this program started, before any test changed them.
std::optional<std::string> at_start(const char* name) {
  const char* value = getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
const std::optional<std::string> library_path_at_start = at_start("LD_LIBRARY_PATH");
const std::optional<std::string> preload_at_start = at_start("LD_PRELOAD");

std::optional<std::string> value_in(const std::vector<std::string>& environment, const std::string& name) {
  std::optional<std::string> found;
  for (const auto& entry : environment) {
    if (entry.starts_with(name + "=")) {
      EXPECT_FALSE(found) << name << " given twice";
      found = entry.substr(name.size() + 1);
    }
  }
  return found;
}

TEST(LoaderScope, LibrariesInLoadOrderWithoutTheProgram) {
  const auto libraries = ombrix::os::loaded_libraries();
  const fs::path libc = ombrix::os::library_file(reinterpret_cast<const void*>(&::getenv));
  const fs::path libdl = ombrix::os::library_file(reinterpret_cast<const void*>(&::dlopen));
  ASSERT_FALSE(libc.empty());
  std::vector<fs::path> real;
  for (const auto& library : libraries) {
    EXPECT_TRUE(library.is_absolute()) << library;
    std::error_code ec;
    real.push_back(fs::canonical(library, ec));
  }
  EXPECT_NE(std::find(real.begin(), real.end(), libc), real.end());
  EXPECT_NE(std::find(real.begin(), real.end(), libdl), real.end());
  const fs::path program = ombrix::os::executable_file();
  EXPECT_EQ(std::find(real.begin(), real.end(), fs::canonical(program)), real.end());
}

struct variable_case_t {
  const char* name;
  const std::optional<std::string>* start;
};

void PrintTo(const variable_case_t& c, std::ostream* os) { *os << c.name; }

class LoaderVariable : public ::testing::TestWithParam<variable_case_t> {};

// The dynamic loader read the variable when the process started; a later
// change does not reach the helper, and the rest of the environment does.
TEST_P(LoaderVariable, AsAtStart) {
  const variable_case_t& c = GetParam();
  ASSERT_EQ(setenv(c.name, "/changed/later", 1), 0);
  ASSERT_EQ(setenv("OMBRIX_LOADER_SCOPE_TEST", "set later", 1), 0);
  const auto environment = ombrix::os::loader_environment();
  const auto value = value_in(environment, c.name);
  EXPECT_EQ(value_in(environment, "OMBRIX_LOADER_SCOPE_TEST"), "set later");
  if (std::string(c.name) != "LD_PRELOAD") {
    EXPECT_EQ(value, *c.start);
    return;
  }
  // A sanitizer runtime this process holds may come first; the rest is the start's.
  const std::string start = c.start->value_or("");
  if (c.start->has_value()) ASSERT_TRUE(value.has_value());
  const std::string preload = value.value_or("");
  ASSERT_TRUE(preload.ends_with(start)) << preload;
  const auto held = ombrix::os::loaded_libraries();
  std::string added = preload.substr(0, preload.size() - start.size());
  for (std::size_t at = 0; at < added.size();) {
    std::size_t end = added.find(':', at);
    if (end == std::string::npos) end = added.size();
    const fs::path library = added.substr(at, end - at);
    EXPECT_NE(std::find(held.begin(), held.end(), library), held.end()) << library;
    at = end + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, LoaderVariable,
                         ::testing::Values(variable_case_t{"LD_LIBRARY_PATH", &library_path_at_start},
                                           variable_case_t{"LD_PRELOAD", &preload_at_start}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
