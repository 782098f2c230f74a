#pragma once
// What the tag and unpack tables share: their file names in the selected preset,
// the splitting and number parsing of their TSV lines, and their trace lines.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace trenka::table_file {

// The selected preset's value for key as a path; empty when unset.
std::filesystem::path preset_path(std::string_view key);

// The first max_fields tab-separated fields of line; fewer when the line has fewer.
std::vector<std::string_view> split(std::string_view line, std::size_t max_fields);

// A number in general floating-point notation (optional minus sign, digits with
// optional point and exponent, or infinity or NaN in any letter case; no plus sign
// or blanks), read up to the first character that does not fit. None when no
// number starts the text.
std::optional<double> parse_double(std::string_view text);

// Writes "<table>.<operation> [enter]" now and "[leave]" at scope exit, at severity
// trace.
class trace_scope_t {
 public:
  trace_scope_t(std::string_view table, std::string_view operation);
  ~trace_scope_t();
  trace_scope_t(const trace_scope_t&) = delete;
  trace_scope_t& operator=(const trace_scope_t&) = delete;

 private:
  std::string_view table_;
  std::string_view operation_;
};

}  // namespace trenka::table_file
