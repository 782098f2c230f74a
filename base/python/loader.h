#pragma once
// Owner of one library loaded at run time. Users look functions up on
// `handle` themselves; sharing goes through std::shared_ptr<Loader>.
#include <filesystem>

namespace trenka::dll {

class Loader {
 public:
  enum class scope_t {
    local,   // plug-ins: symbols stay private to the library
    global,  // the Python runtime: extension modules resolve against it
  };

  Loader() = default;
  // Loads the library (the path is made absolute first); throws
  // std::runtime_error "Could not load dynamic library at ..." on failure.
  explicit Loader(const std::filesystem::path& library, scope_t scope = scope_t::local);
  // Loads `image`, a private copy of `library` (local scope); `path` names
  // `library`, a failure the copy.
  Loader(const std::filesystem::path& library, const std::filesystem::path& image);
  ~Loader();

  // A copy would free the library twice.
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  Loader(Loader&& other) noexcept;
  Loader& operator=(Loader&& other) noexcept;

  // Address of an exported symbol, or null.
  void* symbol(const char* name) const;

  std::filesystem::path path;  // the library (a plug-in's own file, also when its copy is mapped)
  void* handle = nullptr;
};

}  // namespace trenka::dll
