#pragma once
// Run-time loading of shared libraries on POSIX (dlopen, dlsym, dlclose).
// Only what the base library needs: open by absolute path with immediate
// binding, look a symbol up, close. No search-path handling: callers always
// pass absolute paths, so LD_LIBRARY_PATH never decides which file loads.
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::os {

struct library_options_t {
  // Make the library's symbols visible to libraries loaded later (the Python
  // runtime must be, so that extension modules resolve against it).
  bool global = false;
  // Keep the library mapped after the last close (libraries that register
  // exit handlers or thread-local destructors must outlive their users).
  bool keep_loaded = false;
};

// Opens a library; null with `error` set to the system's text on failure.
void* open_library(const std::filesystem::path& path, const library_options_t& options, std::string& error);

// Address of a symbol in an open library, or null when it has none.
void* find_symbol(void* handle, const char* name);

// Address of a symbol among everything loaded into the process with global
// visibility (the executable and its global libraries), or null.
void* find_global_symbol(const char* name);

// Keeps every library already loaded whose path contains `name_part` mapped
// until the process ends, whoever closes it.
void keep_loaded_libraries(std::string_view name_part);

// Drops one reference to an open library; null does nothing.
void close_library(void* handle);

}  // namespace ombrix::os
