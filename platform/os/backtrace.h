#pragma once
// Writes the calling thread's stack as text (one frame a line) to a new file.
// Stands in for a crash dump: no memory contents are written.
#include <filesystem>

namespace ombrix::os {

// False when the file cannot be created.
bool write_backtrace(const std::filesystem::path& file);

}  // namespace ombrix::os
