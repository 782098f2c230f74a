/*
 * Holds the unpack table for the whole process in one shared state guarded by a reader-writer
 * mutex. load reads the file named by the preset line by line, turns each line into a row through
 * row_of and swaps the new rows in under an exclusive lock. is_empty, list_rows and get only take
 * the shared lock. An index from list_rows names a row only until a later load replaces the rows.
 */
#include "base/services/unpack.h"

#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>

#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "base/services/table_file.h"

namespace fs = std::filesystem;

namespace trenka::unpack {

namespace {

// Lines with fewer than required_fields fields are skipped without a log entry; the three column
// constants are 1-based field numbers.
constexpr std::size_t unpack_fields = 9;
constexpr std::size_t required_fields = 6;
constexpr std::size_t note_column = 7;
constexpr std::size_t type_column = 8;
constexpr std::size_t base_column = 9;

// path and time tell which version of which file the rows came from; the default time means
// nothing has been read yet.
struct state_t {
  std::shared_mutex mutex;
  std::vector<row_t> rows;
  fs::path path;
  fs::file_time_type time{};
};

state_t& state() {
  // The reference is fetched once, on the first call; C++ makes that initialization thread-safe.
  static auto& s = lasting<state_t>();
  return s;
}

// Decimal digits accumulated as value * 10 + (c - '0') over every character.
template <typename T>
T accumulate_digits(std::string_view text) {
  T value = 0;
  for (const char c : text) {
    // For example "12" gives (0·10+1)·10+2 = 12.
    value = static_cast<T>(value * 10 + static_cast<T>(c - '0'));
  }
  return value;
}

bool same_letters(std::string_view a, std::string_view b) {
  // The size test comes first, so strncasecmp compares exactly the same number of bytes on both
  // sides. Unknown text gives type_none.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::uint8_t type_of(std::string_view text) {
  if (same_letters(text, "SGN")) return type_sgn;
  if (same_letters(text, "2C")) return type_2c;
  if (same_letters(text, "USGN")) return type_usgn;
  if (same_letters(text, "BCD")) return type_bcd;
  return type_none;
}

// The row of one line's fields, or none (with the reason logged) when it cannot be
// unpacked safely.
std::optional<row_t> row_of(const std::vector<std::string_view>& fields, const fs::path& path,
                            std::uint64_t line) {
  // The caller has made sure fields[0] to fields[5] exist.
  row_t row;
  row.source = fields[0];
  row.target = fields[1];
  row.msb = accumulate_digits<std::uint32_t>(fields[2]);
  row.lsb = accumulate_digits<std::uint32_t>(fields[3]);
  const auto gain = table_file::parse_double(fields[4]);
  const auto bias = table_file::parse_double(fields[5]);
  row.note = fields.size() >= note_column ? std::string(fields[note_column - 1]) : "n/a";
  row.type = fields.size() >= type_column ? type_of(fields[type_column - 1])
                                          : static_cast<std::uint8_t>(type_none);
  row.base =
      fields.size() >= base_column ? accumulate_digits<std::uint64_t>(fields[base_column - 1]) : 0;
  if (!gain || !bias) {
    log::write_format(log::error, "{:s} line {}: gain \"{:s}\" or bias \"{:s}\" is not a number",
                      path.string(), line, fields[4], fields[5]);
    return std::nullopt;
  }
  // For example MSB 7, LSB 0, base 0 is kept; MSB 7 with LSB 8 is refused.
  if (row.msb > max_bit || row.lsb > row.msb || row.base > row.lsb) {
    log::write_format(log::error,
                      "{:s} line {}: bits MSB {} LSB {} base {} are not in 0...{} with base <= LSB "
                      "<= MSB",
                      path.string(), line, row.msb, row.lsb, row.base, max_bit);
    return std::nullopt;
  }
  row.gain = *gain;
  row.bias = *bias;
  return row;
}

std::vector<row_t> read_rows(const fs::path& path) {
  sys::File file(path, sys::File::mode_read);
  std::vector<row_t> rows;
  file.readline();  // first line: column titles
  std::uint64_t line_number = 1;
  while (const char* line = file.readline()) {
    ++line_number;
    const auto fields = table_file::split(line, unpack_fields);
    if (fields.size() < required_fields) {
      continue;
    }
    if (auto row = row_of(fields, path, line_number)) {
      rows.push_back(std::move(*row));
    }
  }
  // A null line ends the loop both at the end and on a read error; ferror tells the two apart.
  if (std::ferror(file.handle()) != 0) {
    throw std::runtime_error(trenka::format("Error reading {}", path.string()));
  }
  return rows;
}

}  // namespace

void load() {
  const table_file::trace_scope_t trace("Unpack", "load");
  // Declared outside the try so that the catch can name the file.
  fs::path path;
  try {
    path = table_file::preset_path("unpack");
    // No table named is the ordinary state: nothing to read, nothing to tell.
    if (path.empty()) return;
    auto& s = state();
    {
      // Fast path under the shared lock: an unchanged file is not read again.
      const std::shared_lock lock(s.mutex);
      if (path == s.path && fs::last_write_time(path) == s.time) {
        return;
      }
    }
    // The file is read with no lock held, so readers keep the old rows meanwhile; two threads that
    // both read simply overwrite each other with the same file.
    std::vector<row_t> rows = read_rows(path);
    const fs::file_time_type time = fs::last_write_time(path);
    const std::unique_lock lock(s.mutex);
    s.rows = std::move(rows);
    s.path = path;
    s.time = time;
  } catch (const std::exception& e) {
    // Every container made asks again: the same failure is told once.
    log::write_once(log::error, e.what(), path.string());
  }
}

bool is_empty() {
  auto& s = state();
  const std::shared_lock lock(s.mutex);
  return s.rows.empty();
}

std::vector<std::uint64_t> list_rows(std::string_view name) {
  auto& s = state();
  const std::shared_lock lock(s.mutex);
  std::vector<std::uint64_t> found;
  for (std::uint64_t i = 0; i < s.rows.size(); ++i) {
    if (s.rows[i].source == name) {
      found.push_back(i);
    }
  }
  return found;
}

row_t get(std::uint64_t index) {
  auto& s = state();
  const std::shared_lock lock(s.mutex);
  // at throws std::out_of_range for an index past the end; the copy stays valid after a later
  // load.
  return s.rows.at(index);
}

}  // namespace trenka::unpack
