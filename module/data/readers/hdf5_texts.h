#pragma once
// The texts of a variable-length text dataset as the check program hands them
// back: the library reads such data only in the program's forked process (a
// damaged global heap can corrupt its memory or ask for gigabytes), and the
// reader takes the texts from this payload. Layout: a 64-bit row count, then
// per row a 32-bit byte length and that many bytes, all little-endian as the
// machine writes them. A file cannot hold more text than its own size, which
// bounds both ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvit::rd::hdf5 {

// Most bytes a payload of `rows` texts from a file of `file_size` bytes holds.
std::uint64_t texts_payload_limit(std::uint64_t file_size, std::uint64_t rows);

// Limits of one read of texts from a file of `file_size` bytes. A sound read
// moves no more than the file's bytes, so its CPU time grows with them: a
// large dataset is never cut off, while a damaged one whose read loops in the
// library ends in seconds. The wall clock, which a busy machine stretches,
// allows several times that CPU time.
unsigned texts_cpu_seconds(std::uint64_t file_size);
unsigned texts_wall_seconds(std::uint64_t file_size);

// Appends the row count, then each text.
void begin_texts(std::string& payload, std::uint64_t rows);
void append_text(std::string& payload, std::string_view text);

// The texts of a payload, viewing into it. Throws std::runtime_error when the
// payload does not hold exactly `rows` texts or is larger than the limit.
std::vector<std::string_view> parse_texts(std::string_view payload, std::uint64_t rows, std::uint64_t file_size);

}  // namespace morvit::rd::hdf5
