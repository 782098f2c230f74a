#include "platform/os/loader_scope.h"

#include <link.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

extern char** environ;

namespace ombrix::os {
namespace {

constexpr std::array<std::string_view, 2> loader_variables = {"LD_LIBRARY_PATH=", "LD_PRELOAD="};

bool loader_variable(std::string_view entry) {
  for (const auto name : loader_variables) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::filesystem::path> loaded_libraries() {
  std::vector<std::filesystem::path> files;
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
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!start || !loader_variable(*entry)) environment.emplace_back(*entry);
  }
  const std::string text((std::istreambuf_iterator<char>(start)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view entry(text.data() + at, end - at);
    if (loader_variable(entry)) environment.emplace_back(entry);
    at = end + 1;
  }
  return environment;
}

}  // namespace ombrix::os
