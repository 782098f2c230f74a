/*
 * Reports the shared objects mapped into this process and builds an environment for a helper
 * process. The loader variables in that environment come from /proc/self/environ, which holds the
 * values the process started with. loader_environment uses loaded_libraries to find sanitizer
 * runtimes and puts each at the front of LD_PRELOAD. LD_PRELOAD is dropped when it ends up empty.
 */
#include "platform/os/loader_scope.h"

#include <link.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace ombrix::os {
namespace {

// The trailing "=" makes the match exact, so a longer variable name that merely starts the same
// way is not treated as a loader variable.
constexpr std::array<std::string_view, 2> loader_variables = {"LD_LIBRARY_PATH=", "LD_PRELOAD="};
constexpr std::string_view preload_variable = "LD_PRELOAD=";
// Runtimes that refuse to start unless loaded before every other library.
constexpr std::array<std::string_view, 2> first_runtimes = {"libasan.so", "libtsan.so"};

// The match is a prefix on the file name only, so versioned files such as libasan.so.8 count.
bool first_runtime(const std::filesystem::path& library) {
  const std::string name = library.filename().string();
  for (const auto runtime : first_runtimes) {
    if (name.starts_with(runtime)) return true;
  }
  return false;
}

bool loader_variable(std::string_view entry) {
  for (const auto name : loader_variables) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::filesystem::path> loaded_libraries() {
  std::vector<std::filesystem::path> files;
  // Returning 0 from the callback continues the walk over all objects, and the vector is passed
  // through the void pointer.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        // The program has an empty name; the virtual object has no file.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
          static_cast<std::vector<std::filesystem::path>*>(out)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &files);
  return files;
}

std::vector<std::string> loader_environment() {
  std::vector<std::string> environment;
  // The environment the process started with, NUL-separated; without it the
  // variables stay as they are now.
  std::ifstream start("/proc/self/environ", std::ios::binary);
  // Without /proc, known is false and the current values are kept as they are.
  const bool known = static_cast<bool>(start);
  const std::string text =
      known ? std::string((std::istreambuf_iterator<char>(start)), std::istreambuf_iterator<char>()) : "";
  std::vector<std::string_view> entries;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    entries.emplace_back(text.data() + at, end - at);
    at = end + 1;
  }
  // Current loader variables are dropped here and replaced below by their start-up values. A
  // variable set only after start is left out.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!known || !loader_variable(*entry)) environment.emplace_back(*entry);
  }
  if (known) {
    for (const auto entry : entries) {
      if (loader_variable(entry)) environment.emplace_back(entry);
    }
  }
  auto preload = std::find_if(environment.begin(), environment.end(),
                              [](const std::string& entry) { return entry.starts_with(preload_variable); });
  // The insert returns an iterator to the new empty "LD_PRELOAD=" entry, which the loop below
  // builds on.
  if (preload == environment.end()) preload = environment.insert(environment.end(), std::string(preload_variable));
  for (const auto& library : loaded_libraries()) {
    // A runtime whose path already appears anywhere in the value is not added again.
    if (!first_runtime(library) || preload->find(library.string()) != std::string::npos) continue;
    const bool empty = preload->size() == preload_variable.size();
    // Each runtime goes to the front. Example: "LD_PRELOAD=/a.so" with /x/libasan.so.8 becomes
    // "LD_PRELOAD=/x/libasan.so.8:/a.so".
    preload->insert(preload_variable.size(), library.string() + (empty ? "" : ":"));
  }
  // Only the bare name is left, so the variable is dropped rather than passed on empty.
  if (preload->size() == preload_variable.size()) environment.erase(preload);
  return environment;
}

}  // namespace ombrix::os
