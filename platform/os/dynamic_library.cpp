/*
 * Wraps dlopen, dlsym and dlclose: open_library turns the options into flags and returns a handle
 * that find_symbol and close_library take, null standing for no library.
 */
#include "platform/os/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace ombrix::os {

void* open_library(const std::filesystem::path& path, const library_options_t& options, std::string& error) {
  int flags = RTLD_NOW | (options.global ? RTLD_GLOBAL : RTLD_LOCAL);
  if (options.keep_loaded) flags |= RTLD_NODELETE;
  // Clears any earlier error so that the text read after a failed dlopen belongs to this call.
  dlerror();
  void* handle = dlopen(path.c_str(), flags);
  if (handle == nullptr) {
    const char* text = dlerror();
    error = text != nullptr ? text : "";
  }
  return handle;
}

void* find_symbol(void* handle, const char* name) {
  if (handle == nullptr) return nullptr;
  return dlsym(handle, name);
}

void* find_global_symbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

void keep_loaded_libraries(std::string_view name_part) {
  std::vector<std::string> names;
  // Names are collected during the walk and opened only after it, outside the callback; entries
  // with an empty name, such as the main program, are skipped.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  // A no-load open of a loaded library only adds the flag (and a reference).
  for (const std::string& name : names) {
    if (name.find(name_part) != std::string::npos) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

void close_library(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

}  // namespace ombrix::os
