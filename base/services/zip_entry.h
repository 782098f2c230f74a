#pragma once
// One entry of a minizip archive read whole and checked: the zip extractor
// and the workbook reader read their entries through it.
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace trenka::zip {

// A minizip or zlib result code in words ("CRC mismatch", ...).
std::string_view reason(int code);

// Takes each piece of an entry's bytes, in order.
using piece_fn = std::function<void(const char* data, std::size_t size)>;

// Reads the current entry of `zip` (an unzFile, opened with
// unzOpenCurrentFile) through `buffer` into `take`, and closes it on every way
// out. A read error, an inflated byte count other than the size the entry
// records, or a CRC-32 that differs throws trenka::exc::error_t
// "<failure>: <reason>" with minizip's code (UNZ_BADZIPFILE for the size); an
// exception of `take` passes through.
void read_current(void* zip, std::span<char> buffer, const piece_fn& take, std::string_view failure);

}  // namespace trenka::zip
