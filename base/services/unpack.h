#pragma once
// The unpack table: bit fields to cut out of raw integer series, read from the TSV
// file named by the selected preset's "unpack" value. First line skipped; then per
// line Source, Target, MSB, LSB, Gain, Bias and optionally Note, Type, Base.
// All operations are safe to call from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trenka::unpack {

// Encodings of the Type column.
enum : std::uint8_t { type_none = 0, type_bcd = 1, type_sgn = 2, type_2c = 3, type_usgn = 4 };

// Highest bit position a row may name.
inline constexpr std::uint64_t max_bit = 62;

struct row_t {
  std::string source;  // series to unpack
  std::string target;  // name of the unpacked series
  std::string note;    // "n/a" when the line has only six columns
  std::uint64_t msb = 0;
  std::uint64_t lsb = 0;
  std::uint64_t base = 0;  // first bit number; subtracted from msb and lsb
  std::uint8_t type = type_none;
  double gain = 0;
  double bias = 0;
};

// Re-reads the file when its name or last-write time changed; the rows read
// replace those held. Rows whose bit positions are out of order or outside
// 0...max_bit, or whose gain or bias is no number, are left out and logged at
// severity error. Never throws: failures are logged and the rows stay as they were.
void load();

// True when no row is held.
bool is_empty();

// Indices of the rows whose source is name (byte comparison), ascending.
std::vector<std::uint64_t> list_rows(std::string_view name);

// A copy of row index; index must be below the number of rows (take it from
// list_rows).
row_t get(std::uint64_t index);

}  // namespace trenka::unpack
