/*
 * Finds files on disk for running code: the shared object holding an address (dladdr), the
 * executable (/proc/self/exe), and a named program next to a library.
 */
#include "platform/os/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <system_error>

namespace ombrix::os {

std::filesystem::path library_file(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return {};
  }
  char resolved[PATH_MAX];
  // realpath resolves links and dots. When it fails, the name is only made absolute against the
  // current folder.
  if (realpath(info.dli_fname, resolved) != nullptr) return resolved;
  std::error_code ec;
  auto abs = std::filesystem::absolute(info.dli_fname, ec);
  return ec ? std::filesystem::path() : abs;
}

std::filesystem::path executable_file() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::filesystem::path program_beside_library(const void* address, std::string_view name) {
  const std::filesystem::path here = library_file(address).parent_path();
  // The library's own folder is tried first, then the bin folder beside it. Example:
  // /opt/x/lib/libfoo.so gives /opt/x/lib/name, then /opt/x/bin/name.
  for (const std::filesystem::path& folder : {here, here.parent_path() / "bin"}) {
    std::filesystem::path candidate = folder / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace ombrix::os
