#include "base/python/loader.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "platform/os/dynamic_library.h"

namespace trenka::dll {

Loader::Loader(const std::filesystem::path& library, scope_t scope) {
  std::error_code ec;
  path = std::filesystem::absolute(library, ec);
  if (ec) path = library;
  ombrix::os::library_options_t options;
  options.global = scope == scope_t::global;
  // The runtime stays mapped after its last close: extension modules and exit
  // handlers still point into it when the process ends.
  options.keep_loaded = scope == scope_t::global;
  std::string error;
  handle = ombrix::os::open_library(path, options, error);
  if (handle == nullptr) {
    std::string message = "Could not load dynamic library at " + path.string();
    if (!error.empty()) message += ". System error message: " + error;
    path.clear();
    throw std::runtime_error(message);
  }
}

Loader::~Loader() {
  ombrix::os::close_library(handle);
  handle = nullptr;
  path.clear();
}

Loader::Loader(Loader&& other) noexcept : path(std::move(other.path)), handle(std::exchange(other.handle, nullptr)) {
  other.path.clear();
}

Loader& Loader::operator=(Loader&& other) noexcept {
  if (this != &other) {
    ombrix::os::close_library(handle);
    path = std::move(other.path);
    handle = std::exchange(other.handle, nullptr);
    other.path.clear();
  }
  return *this;
}

void* Loader::symbol(const char* name) const { return ombrix::os::find_symbol(handle, name); }

}  // namespace trenka::dll
