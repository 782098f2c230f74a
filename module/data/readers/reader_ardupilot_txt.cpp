#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "base/services/exact_seconds.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/sys.h"
#include "module/data/readers/reader_ardupilot.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

// Tokens of a FMT line: "FMT," type, length, name, format, labels.
constexpr std::size_t fmt_tokens = 6;
constexpr std::size_t at_type = 1;
constexpr std::size_t at_name = 3;
constexpr std::size_t at_format = 4;
constexpr std::size_t at_labels = 5;

std::unique_ptr<trenka::sys::File> open_text(const std::filesystem::path& path) {
  try {
    return std::make_unique<trenka::sys::File>(path, trenka::sys::File::mode_read);
  } catch (const std::exception& e) {
    throw trenka::exc::error_t(trenka::format("Cannot open file '{:s}': {:s}", path.string(), e.what()));
  }
}

// A line without a CR its end-of-line detection left behind (mixed endings).
std::string_view line_of(const char* text) {
  std::string_view line(text);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Token k of a line cut at single spaces; false when the line has fewer.
bool token(std::string_view line, std::uint64_t k, std::string_view& out) {
  std::size_t start = 0;
  for (std::uint64_t n = 0; n < k; ++n) {
    const std::size_t space = line.find(' ', start);
    if (space == std::string_view::npos) return false;
    start = space + 1;
  }
  const std::size_t end = line.find(' ', start);
  out = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  return true;
}

// The decimal number a token begins with (a trailing comma is ignored); NaN
// when it does not begin with one.
double number(std::string_view text) {
  constexpr std::size_t longest = 63;
  char copy[longest + 1];
  const std::size_t n = std::min(text.size(), longest);
  std::copy(text.begin(), text.begin() + n, copy);
  copy[n] = '\0';
  char* end = nullptr;
  const double value = std::strtod(copy, &end);
  return end == copy ? std::numeric_limits<double>::quiet_NaN() : value;
}

// The token of a line without its trailing comma.
std::string_view field(std::string_view token) {
  if (!token.empty() && token.back() == ',') token.remove_suffix(1);
  return token;
}

// Whether a token (without its comma) is a whole count that a double holds
// exactly: an optional '-' and up to 15 digits.
bool exact_count(std::string_view text) {
  constexpr std::size_t most_digits = 15;
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && text.size() <= most_digits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A time token in seconds: its number over the exact units per second (a
// power of ten), rounded once. A count, as logs write it, divides exactly;
// another decimal number is scaled as its text. NaN when it holds no number.
double seconds_of(std::string_view token, std::int64_t per) {
  const double count = number(token);
  if (per == 1 || std::isnan(count) || exact_count(field(token))) return count / static_cast<double>(per);
  int shift = 0;
  for (std::int64_t p = per; p > 1; p /= 10) --shift;
  double seconds = 0;
  return trenka::num::scaled_number(field(token), shift, seconds) ? seconds : count / static_cast<double>(per);
}

// The whole number a token begins with; false for any other token.
bool whole_number(std::string_view text, std::int64_t& out) {
  constexpr double largest = 9.0e18;
  const double value = number(text);
  if (!(std::fabs(value) < largest) || std::floor(value) != value) return false;
  out = static_cast<std::int64_t>(value);
  return true;
}

// The whole number in column k of a data line (token k + 1); false when the
// line is too short or the token is not a whole number.
bool whole_number(std::string_view line, std::uint64_t k, std::int64_t& out) {
  std::string_view text;
  return token(line, k + 1, text) && whole_number(text, out);
}

// The message name a line begins with (its first token without the comma).
std::string_view message_of(std::string_view line) {
  return line.substr(0, std::min(line.size(), line.find(',')));
}

std::size_t label_index(const std::vector<std::string>& labels, std::string_view label) {
  const auto it = std::find(labels.begin(), labels.end(), label);
  return it == labels.end() ? std::string_view::npos : static_cast<std::size_t>(it - labels.begin());
}

}  // namespace

ReaderArduPilotTXT::ReaderArduPilotTXT(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderArduPilotTXT::~ReaderArduPilotTXT() {
  variables.clear();
  formats.clear();
}

// FMT lines are taken wherever they stand in the log, like the binary form's
// records; so are the FMTU lines and the instances of the messages they mark.
void ReaderArduPilotTXT::scan() {
  trace_scope trace("ReaderArduPilotTXT::scan");
  watch_.scanned(path);
  std::map<std::int64_t, std::string> names_by_type;
  std::map<std::string, std::set<std::int64_t>, std::less<>> instances;
  // Messages met before their instance column was known; lines of messages
  // whose FMT line had not come yet.
  std::set<std::string, std::less<>> unmarked;
  bool unknown_lines = false;
  bool marked_late = false;
  const auto collect = [&](std::string_view line) {
    const std::string name(message_of(line));
    const auto column = instance_columns.find(name);
    if (column == instance_columns.end() || !instanced(column->first)) {
      if (formats.count(name) != 0) {
        unmarked.insert(name);
      } else {
        unknown_lines = true;
      }
      return;
    }
    std::int64_t instance = 0;
    if (whole_number(line, column->second, instance)) instances[column->first].insert(instance);
  };
  const auto read_units = [&](std::string_view line) {
    const auto fmtu = formats.find("FMTU");
    if (fmtu == formats.end()) return;
    const std::size_t at_type = label_index(fmtu->second.labels, "FmtType");
    const std::size_t at_units = label_index(fmtu->second.labels, "UnitIds");
    std::string_view units;
    std::int64_t type = 0;
    if (at_type == std::string_view::npos || at_units == std::string_view::npos) return;
    if (!whole_number(line, at_type, type) || !token(line, at_units + 1, units)) return;
    const auto name = names_by_type.find(type);
    const std::size_t column = ardupilot::instance_column(field(units));
    if (name == names_by_type.end() || column == std::string_view::npos) return;
    instance_columns[name->second] = column;
    if ((unknown_lines || unmarked.count(name->second) != 0) && instanced(name->second)) marked_late = true;
  };

  {
    auto file = open_text(path);
    while (const char* text = file->readline()) {
      const std::string_view line = line_of(text);
      if (line.substr(0, 5) == "FMTU,") {
        read_units(line);
        continue;
      }
      if (line.substr(0, 5) != "FMT, ") {
        collect(line);
        continue;
      }
      const std::vector<std::string_view> tokens = split(line, ' ');
      if (tokens.size() < fmt_tokens) continue;
      std::string_view name = field(tokens[at_name]);
      format_t f;
      f.format = std::string(tokens[at_format]);
      for (std::string_view label : split(tokens[at_labels], ',')) f.labels.emplace_back(label);
      formats[std::string(name)] = std::move(f);
      std::int64_t type = 0;
      if (whole_number(tokens[at_type], type)) names_by_type[type] = std::string(name);
    }
  }
  if (marked_late) {
    instances.clear();
    auto file = open_text(path);
    while (const char* text = file->readline()) {
      const std::string_view line = line_of(text);
      if (line.substr(0, 4) != "FMT,") collect(line);
    }
  }
  for (const auto& [name, f] : formats) {
    if (ardupilot::time_column(f.labels) >= f.labels.size()) continue;
    std::set<std::int64_t> found;
    if (instanced(name)) found = std::move(instances[name]);
    if (found.empty()) found.insert(0);
    for (const std::int64_t instance : found) {
      const std::string group = ardupilot::instance_name(name, instance);
      root.children.push_back(entry_t{group, group, {}});
      variables[group] = variable_t{name, 0, 0};
      add_message(root.children.back(), name, instance);
    }
  }
}

bool ReaderArduPilotTXT::instanced(const std::string& name) const {
  const auto column = instance_columns.find(name);
  const auto f = formats.find(name);
  if (column == instance_columns.end() || f == formats.end()) return false;
  const std::uint64_t k = column->second;
  return k < f->second.labels.size() && k < f->second.format.size() && k != ardupilot::time_column(f->second.labels) &&
         std::string_view(ardupilot::instance_formats).find(f->second.format[k]) != std::string_view::npos;
}

void ReaderArduPilotTXT::add_message(entry_t& group, const std::string& name, std::int64_t instance) {
  const format_t& f = formats.at(name);
  const std::uint64_t t = ardupilot::time_column(f.labels);
  const bool split = instanced(name);
  const std::uint64_t instance_column = split ? instance_columns.at(name) : 0;
  for (std::uint64_t i = 0; i < f.labels.size() && i < f.format.size(); ++i) {
    if (i == t || std::string_view(ardupilot::listed_formats).find(f.format[i]) == std::string_view::npos) continue;
    std::string full = join(group.full_name, f.labels[i]);
    variables[full] = variable_t{name, t, i, split, instance_column, instance};
    group.children.push_back(entry_t{f.labels[i], std::move(full), {}});
  }
}

// A line belongs to the message when its first token is exactly the name and
// its comma: GPS2 lines are not GPS lines. Lines too short for the columns, or
// whose time is not a number, are skipped; a value that is not a number is NaN.
void ReaderArduPilotTXT::load(rto_t& request) {
  const auto v = variables.find(std::string(request.full_name));
  if (v == variables.end() || v->second.time_column == v->second.value_column) return;
  if (const auto again = watch_.reader_for(request, path, same_reader(&ReaderArduPilotTXT::watch_, path))) {
    return again->load(request);
  }
  const variable_t var = v->second;
  const format_t& f = formats.at(var.message);
  const std::int64_t per = ardupilot::units_per_second(f.labels[var.time_column]);
  const std::string head = var.message + ",";

  auto file = open_text(path);
  std::vector<double> xs;
  std::vector<double> ys;
  std::string_view time_text;
  std::string_view value_text;
  while (const char* text = file->readline()) {
    const std::string_view line = line_of(text);
    if (line.substr(0, head.size()) != head || (line.size() > head.size() && line[head.size()] != ' ')) continue;
    if (!token(line, var.time_column + 1, time_text) || !token(line, var.value_column + 1, value_text)) continue;
    std::int64_t instance = 0;
    if (var.instanced && (!whole_number(line, var.instance_column, instance) || instance != var.instance)) continue;
    const double t = seconds_of(time_text, per);
    if (std::isnan(t)) continue;
    xs.push_back(t);
    ys.push_back(number(value_text));
  }
  request.x.assign(xs.size(), xs.data());
  request.y.assign(ys.size(), ys.data());
}

}  // namespace morvit::rd
