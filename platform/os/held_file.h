#pragma once
// Files a process holds while it uses them, on POSIX: a shared flock on the
// file, kept for the life of the process (the descriptor is never closed, and
// the kernel lets go when the process ends, however it ends). Removal asks
// for an exclusive lock first, so a held file is never removed; one that is
// removed while a holder waits is seen as unlinked by that holder, which then
// makes it again.
//
// hold_copy: the file `path` with exactly `bytes`, reused when it holds them
//   already, otherwise written to a sibling and renamed into place
//   (platform/os/replace_file.h), so that concurrent processes each end up
//   holding a whole file with those bytes. Nothing ever writes a held copy in
//   place: a library mapped from it keeps its pages.
// remove_unless_held: removes a file, or a folder with what it holds, unless
//   some process holds the file or a file directly in the folder.
//
// Not covered: holders that do not ask for the lock, and files held in
// sub-folders of a removed folder.
#include <filesystem>
#include <string_view>

namespace ombrix::os {

// 0 once `path` holds `bytes` and this process holds it; else the errno value
// of the step that failed (nothing is held then).
int hold_copy(const std::filesystem::path& path, std::string_view bytes);

// True when the entry is gone (or was never there); false while a process holds it.
bool remove_unless_held(const std::filesystem::path& entry);

}  // namespace ombrix::os
