#pragma once
// replace_file: writes bytes to a new uniquely named sibling of `path`, flushes it
//   to disk and renames it over `path`, so a reader (or a crash) sees either the
//   old file whole or the new one whole. The new file keeps the permission bits of
//   the file it replaces. Not a lock: of two concurrent writers the last rename wins.
#include <filesystem>
#include <string_view>

namespace ombrix::os {

// 0 on success, else the errno value of the step that failed (nothing is left behind).
int replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace ombrix::os
