#pragma once
// Plug-in libraries (native plug-ins and Python extension modules) are mapped
// from a private copy, never from the user's file: rewriting that file in
// place (cp new.so over it) would change the pages of the mapped library, and
// the process's exit would then run code that is no longer there.
//
// A copy keeps the plug-in's file name, in a folder of the cache named by a
// hash of the plug-in's path and bytes ("plugin-copy-<hash>"), beside a link
// "source" to the plug-in's file. The same version of a file reuses its
// folder; each process holds the copies it maps while it runs
// (platform/os/held_file.h), and copies of the file's other versions are
// removed when a new one is taken, unless a process holds them. Where no copy
// can be made (no cache folder, a full or read-only one) or mapped (a cache on
// a noexec mount), the plug-in is mapped from its own file as before, with
// one warning per plug-in file and process.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/python/plugin_folder.h"
#include "platform/os/file_system.h"

namespace trenka::sys {

struct plugin_image_t {
  std::filesystem::path file;                // what to map: the private copy, else the plug-in's own file
  bool copy = false;                         // `file` is the private copy
  ombrix::os::file_identity_t version;       // the plug-in file's version checked (and copied)
  ombrix::os::file_identity_t copy_version;  // the copy's own, as held (when `copy`)
};

// Checks a plug-in library with `check` (plugin_loadable) and gives the file
// to map for it: the private copy of the version checked, else the plug-in's
// own file. A file that changes meanwhile is checked again, a few times.
// nullopt when it must not be mapped. The copy of one version is made once
// per process.
std::optional<plugin_image_t> plugin_checked_image(const std::filesystem::path& file, const library_check_t& check);

// The warning, once per plug-in file and process, that the library is mapped
// from its own file: "Plugin '...' is loaded from its own file: {reason}".
void plugin_from_own_file(const std::filesystem::path& file, std::string_view reason);

// A private copy the dynamic loader refused: plugin_from_own_file, and
// `image` names the plug-in's own file instead.
void plugin_copy_unmapped(const std::filesystem::path& file, std::string_view error, plugin_image_t& image);

}  // namespace trenka::sys
