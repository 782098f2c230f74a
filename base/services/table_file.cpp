/*
 * Helpers shared by the table readers: a preset's file path from the config, splitting lines at
 * tabs, number parsing, and trace lines for entering and leaving a scope.
 */
#include "base/services/table_file.h"

#include <charconv>
#include <string>

#include "base/services/config.h"
#include "base/services/log.h"

namespace trenka::table_file {

std::filesystem::path preset_path(std::string_view key) {
  return std::filesystem::path(config::get("presets", key).to_string());
}

// Fields are views into line's storage. Example: "a\tb\tc\td" with max_fields 3 gives "a", "b",
// "c", and "d" is dropped; an empty line gives one empty field; "a\t" gives "a" and "".
std::vector<std::string_view> split(std::string_view line, std::size_t max_fields) {
  std::vector<std::string_view> fields;
  while (fields.size() < max_fields) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) {
      break;
    }
    line.remove_prefix(tab + 1);
  }
  return fields;
}

std::optional<double> parse_double(std::string_view text) {
  double value = 0;
  // from_chars may stop early: "12abc" gives 12. A value out of range also gives none.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) {
    return std::nullopt;
  }
  return value;
}

// Only views are stored, so both texts must outlive the scope object.
trace_scope_t::trace_scope_t(std::string_view table, std::string_view operation)
    : table_(table), operation_(operation) {
  log::write_format(log::trace, "{:s}.{:s} [enter]", table_, operation_);
}

trace_scope_t::~trace_scope_t() {
  log::write_format(log::trace, "{:s}.{:s} [leave]", table_, operation_);
}

}  // namespace trenka::table_file
