/*
 * Loads one dynamic library through the platform's open call and owns the handle it returns. A
 * constructor makes the path absolute, opens the library with either global, keep-loaded options
 * or default ones for a private image, and throws std::runtime_error on failure. The destructor
 * and move assignment close the held handle. Moves hand the handle over and leave the source with
 * a null handle and an empty path. symbol() looks names up in whatever handle is held.
 */
#include "base/python/loader.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/os/dynamic_library.h"

namespace trenka::dll {

namespace {

std::filesystem::path absolute_path(const std::filesystem::path& file) {
  std::error_code ec;
  const auto path = std::filesystem::absolute(file, ec);
  // An error from absolute() is not fatal: the path goes on to the loader exactly as given.
  return ec ? file : path;
}

void* open_or_throw(const std::filesystem::path& file, const ombrix::os::library_options_t& options) {
  std::string error;
  void* handle = ombrix::os::open_library(file, options, error);
  if (handle == nullptr) {
    std::string message = "Could not load dynamic library at " + file.string();
    // The system's text is appended only when the open call filled it in.
    if (!error.empty()) message += ". System error message: " + error;
    throw std::runtime_error(message);
  }
  return handle;
}

}  // namespace

Loader::Loader(const std::filesystem::path& library, scope_t scope) {
  ombrix::os::library_options_t options;
  options.global = scope == scope_t::global;
  // The runtime stays mapped after its last close: extension modules and exit
  // handlers still point into it when the process ends.
  options.keep_loaded = scope == scope_t::global;
  const std::filesystem::path file = absolute_path(library);
  handle = open_or_throw(file, options);
  // path is set only after a successful open; a throw leaves no object to destroy.
  path = file;
}

Loader::Loader(const std::filesystem::path& library, const std::filesystem::path& image)
    : handle(open_or_throw(absolute_path(image), {})) {
  path = absolute_path(library);
}

Loader::~Loader() {
  ombrix::os::close_library(handle);
  handle = nullptr;
  path.clear();
}

// The source keeps no handle, so only this object ever closes the library.
Loader::Loader(Loader&& other) noexcept : path(std::move(other.path)), handle(std::exchange(other.handle, nullptr)) {
  other.path.clear();
}

Loader& Loader::operator=(Loader&& other) noexcept {
  if (this != &other) {
    // The library held so far is closed before the other's handle is taken over.
    ombrix::os::close_library(handle);
    path = std::move(other.path);
    handle = std::exchange(other.handle, nullptr);
    other.path.clear();
  }
  return *this;
}

void* Loader::symbol(const char* name) const { return ombrix::os::find_symbol(handle, name); }

}  // namespace trenka::dll
