#pragma once
// Archive extraction into a folder. The archive path is handed to C-level open
// functions, so its text must be followed by a NUL. Output files are written below
// the folder under their stored names; existing files of the same name are
// replaced. Entries whose names are absolute or hold ".." are never written.
#include <string_view>

namespace trenka::zip {

// .zip through minizip; throws trenka::exc::error_t ("Error processing zip internal
// file", also for an archive without entries) or std::runtime_error when an output
// file cannot be created.
void extract_zip(std::string_view archive, std::string_view folder);

// .7z; throws std::runtime_error with "Error decompressing file" or an "SZ_ERROR_..."
// text.
void extract_7zip(std::string_view archive, std::string_view folder);

// tar, gzip-compressed or plain; throws trenka::exc::error_t.
void extract_tgz(std::string_view archive, std::string_view folder);

}  // namespace trenka::zip
