#include "platform/os/dynamic_library.h"

#include <dlfcn.h>

namespace ombrix::os {

void* open_library(const std::filesystem::path& path, const library_options_t& options, std::string& error) {
  int flags = RTLD_NOW | (options.global ? RTLD_GLOBAL : RTLD_LOCAL);
  if (options.keep_loaded) flags |= RTLD_NODELETE;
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

void close_library(void* handle) {
  if (handle != nullptr) dlclose(handle);
}

}  // namespace ombrix::os
