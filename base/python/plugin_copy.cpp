#include "base/python/plugin_copy.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "base/services/format.h"
#include "base/services/hash.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/held_file.h"

namespace trenka::sys {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view copy_prefix = "plugin-copy-";
constexpr const char* source_link = "source";
// A folder removed by another process between making it and writing the copy
// is made once more.
constexpr int copy_rounds = 2;

// A file that changes between its check and its copy is checked again, this often.
constexpr int check_rounds = 3;

// The images taken, by plug-in file (one per version: a copy is held for the
// life of the process), and the files named as loaded from their own file.
struct images_t {
  std::mutex mutex;
  std::map<std::string, plugin_image_t> taken;
  std::set<std::string> named;
};

images_t& images() {
  static auto& state = lasting<images_t>();
  return state;
}

// The whole file; false when it cannot be read.
bool read_bytes(const fs::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The copy folder with its link to the plug-in's file; 0 or an errno value.
int make_copy_folder(const fs::path& folder, const fs::path& source) {
  std::error_code ec;
  fs::create_directory(folder, ec);
  if (ec) return ec.value();
  fs::create_symlink(source, folder / source_link, ec);
  // A link already there names the same file: the folder's name says so.
  if (ec && ec != std::errc::file_exists) return ec.value();
  return 0;
}

// The copy folders of the plug-in file's other versions that no process holds.
void remove_other_versions(const fs::path& cache, const fs::path& kept, const fs::path& source) {
  std::error_code ec;
  for (fs::directory_iterator it(cache, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (entry == kept || !entry.filename().string().starts_with(copy_prefix)) continue;
    std::error_code link_ec;
    if (fs::read_symlink(entry / source_link, link_ec) != source || link_ec) continue;
    ombrix::os::remove_unless_held(entry);
  }
}

// The file to map for the version `checked` of a plug-in library (see
// plugin_checked_image); nullopt when the file is no longer that version.
std::optional<plugin_image_t> take_image(const fs::path& file, const ombrix::os::file_identity_t& checked) {
  plugin_image_t image{file, false, checked, {}};
  const fs::path& cache = cache_path();
  if (cache.empty()) {
    plugin_from_own_file(file, "no cache folder is known for its private copy");
    return image;
  }
  std::string bytes;
  if (!read_bytes(file, bytes)) {
    plugin_from_own_file(file, "it could not be read for its private copy");
    return image;
  }
  // Unchanged since before the check, so the bytes are the version checked:
  // any write since would have moved its change time.
  if (ombrix::os::file_identity(file) != checked) return std::nullopt;
  const fs::path source = plugin_file_path(file);
  const std::uint64_t hash = fnv1a_64(bytes, fnv1a_64(source.native() + '\0'));
  const fs::path folder = cache / format("{:s}{:016x}", copy_prefix, hash);
  const fs::path copy = folder / file.filename();
  int error = 0;
  for (int round = 0; round < copy_rounds; ++round) {
    error = make_copy_folder(folder, source);
    if (error == 0) error = ombrix::os::hold_copy(copy, bytes);
    if (error != ENOENT) break;
  }
  if (error != 0) {
    plugin_from_own_file(file, format("no private copy could be made in '{:s}' ({:s})", cache.string(),
                                      std::error_code(error, std::generic_category()).message()));
    return image;
  }
  remove_other_versions(cache, folder, source);
  image.file = copy;
  image.copy = true;
  image.copy_version = ombrix::os::file_identity(copy);
  return image;
}

}  // namespace

void plugin_from_own_file(const fs::path& file, std::string_view reason) {
  auto& state = images();
  const std::lock_guard lock(state.mutex);
  if (!state.named.insert(file.string()).second) return;
  log::write_format(log::warn, "Plugin '{:s}' is loaded from its own file: {:s}", file.string(), reason);
}

void plugin_copy_unmapped(const fs::path& file, std::string_view error, plugin_image_t& image) {
  plugin_from_own_file(file, format("its private copy could not be mapped ({:s})", error));
  image.file = file;
  image.copy = false;
}

std::optional<plugin_image_t> plugin_checked_image(const fs::path& file, const library_check_t& check) {
  auto& state = images();
  for (int round = 0; round < check_rounds; ++round) {
    // The version checked is the version copied: taken before both.
    const auto version = ombrix::os::file_identity(file);
    if (!plugin_loadable(file, check)) return std::nullopt;
    {
      const std::lock_guard lock(state.mutex);
      const auto it = state.taken.find(file.string());
      if (it != state.taken.end() && it->second.version == version) return it->second;
    }
    if (auto image = take_image(file, version)) {
      const std::lock_guard lock(state.mutex);
      state.taken.insert_or_assign(file.string(), *image);
      return image;
    }
  }
  log::write_format(log::warn, "Plugin '{:s}' skipped: it kept changing while it was loaded", file.string());
  return std::nullopt;
}

}  // namespace trenka::sys
