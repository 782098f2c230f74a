#pragma once
// Archive extraction into a folder. The archive path is handed to C-level open
// functions, so its text must be followed by a NUL. Output files are written below
// the folder under their stored names; existing files of the same name are
// replaced. Entries whose names are absolute or hold ".." are never written.
#include <cstdint>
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

// The bytes the archive's file entries declare, summed (the largest size when
// the sum does not fit), read without writing anything: from the zip's central
// directory, from the tar headers (the data passed over) or from the 7z
// database. Links are not counted: they are never extracted. Throws as the
// extractor does when the archive cannot be opened.
std::uint64_t declared_size_zip(std::string_view archive);
std::uint64_t declared_size_tgz(std::string_view archive);
std::uint64_t declared_size_7zip(std::string_view archive);

}  // namespace trenka::zip
