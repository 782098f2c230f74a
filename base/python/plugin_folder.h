#pragma once
// What both kinds of plug-in discovery share: which files are plug-ins of
// which kind, the walk of the plug-ins folder in name order, the enable
// switches, the trust test before loading code, and the descriptions kept for
// plug-ins that are switched off (which are never loaded).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/plugin_check.h"
#include "base/python/plugins.h"
#include "platform/os/file_system.h"

namespace trenka::sys {

enum class plugin_kind_t { none, native, python };

// The kind by file name, case-sensitive: ".py" and Python extension modules
// (".cpython-311-x86_64-linux-gnu.so", ".abi3.so") are Python plug-ins, any
// other ".so" a native one. The module itself ("ombrix.so" and its extension
// names) and "autosave.py" are never plug-ins.
plugin_kind_t plugin_kind(const std::filesystem::path& file);

// The key of a plug-in's switch in section "plugins": its file name.
std::string plugin_key(const std::filesystem::path& file);

// A plug-in file's absolute path with no dot parts, so that one file always
// has one name; the path as given when the working folder cannot be told.
std::filesystem::path plugin_file_path(const std::filesystem::path& file);

// The entries of a folder in file-name order (byte order). Throws
// std::filesystem::filesystem_error when the folder cannot be read.
std::vector<std::filesystem::directory_entry> plugin_entries(const std::filesystem::path& folder);

// The switch of a plug-in file (absent means enabled).
bool plugin_enabled(const std::filesystem::path& file);

// False, with a warning in the log, when code must not be loaded from the
// file (see platform/os/file_trust.h).
bool plugin_trusted(const std::filesystem::path& file);

// Whether a folder entry is a regular file. An entry whose status cannot be
// read (a loop of symbolic links, a vanished target) counts as none and is
// named in one notice in the log.
bool plugin_entry_regular(const std::filesystem::directory_entry& entry);

// The check of a library in a process of its own (base/python/plugin_check.h).
using library_check_t = std::function<plugin_check_t(const std::filesystem::path&)>;

// Whether a library file may be handed to the dynamic loader: a complete
// shared library, its segments inside the file (platform/os/elf_check.h),
// that `check` passed. The answer is kept per version of the file (its path,
// device, inode, size, modification and change times); a file that fails is
// named in one notice in the log per version of it. The versions that passed
// are also kept in the user's cache folder: a check that cannot run for a
// reason of the machine loads a version an earlier check (of any process)
// passed, and otherwise skips the file, named once per process with the
// reason, to be checked again at its next use.
bool plugin_loadable(const std::filesystem::path& file, const library_check_t& check);

// True the first time it is asked about this version of a plug-in file (as
// plugin_loadable keys it) and this subject, false afterwards: a notice
// written when it is true names each fault of a file once.
bool plugin_first_notice(const std::filesystem::path& file, std::string_view subject);

struct plugin_image_t;  // base/python/plugin_copy.h

// Remembers what the dynamic loader mapped for a library file (a native
// plug-in or a Python extension module): the file's version, taken before it
// was mapped, and the private copy mapped, if it was.
void plugin_mapped(const std::filesystem::path& file, const plugin_image_t& image);

// Empty while the file of a mapped library is as it was mapped, or names
// another file now (replaced by rename: the mapping stays the old file's).
// Once it was rewritten in place (the same device and inode, another size,
// modification or change time) the mapping changed under the library, which
// must not be called again in this process: the warning "Plugin '...'
// changed on disk since it was loaded: restart to use the new version",
// written to the log the first time.
std::string plugin_rewritten(const std::filesystem::path& file);

// Keeps the description of a plug-in that was listed while enabled.
void plugin_remember(const plugin_t& plugin);

// The entry listed for a switched-off plug-in: the remembered description
// with `enabled` false, or only its path and its file name as `name`.
plugin_t plugin_switched_off(const std::filesystem::path& file);

// The description of a plug-in read from the library this process maps.
using running_description_t = std::function<std::optional<plugin_t>()>;

// The entry listed for a plug-in file that plugin_rewritten names, with its
// switch and `changed` set; nullopt for any other file. It describes the
// version this process runs: the description remembered, else the one
// `describe` reads, once, from the library while it is mapped from its
// private copy and that copy is as it was mapped (a library mapped from the
// rewritten file itself is not called again), else only its path and its file
// name as `name`.
std::optional<plugin_t> plugin_changed_entry(const std::filesystem::path& file, const running_description_t& describe);

}  // namespace trenka::sys
