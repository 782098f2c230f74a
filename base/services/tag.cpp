#include "base/services/tag.h"

#include <tsl/robin_map.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "base/services/table_file.h"

namespace fs = std::filesystem;

namespace trenka::tag {

namespace {

constexpr std::string_view header = "Source\tValue\tTag";
constexpr std::size_t tag_fields = 3;

struct text_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// One source's entries, with an index from text to its smallest number, so that
// a lookup by text does not walk the entries.
struct source_t {
  tsl::robin_map<double, std::string> values;
  tsl::robin_map<std::string, double, text_hash, std::equal_to<>> numbers;
  // No whole number below this is free: numbers are only ever added.
  double lowest_free = 0;

  void index(double value, const std::string& text) {
    const auto [it, inserted] = numbers.try_emplace(text, value);
    if (!inserted && value < it->second) it.value() = value;
  }
};

using table_t = tsl::robin_map<std::string, source_t, text_hash, std::equal_to<>>;

// The table with the file it was last read from or written to, behind one lock.
struct state_t {
  std::shared_mutex mutex;
  table_t table;
  fs::path path;
  fs::file_time_type time{};
};

state_t& state() {
  static auto& s = lasting<state_t>();
  return s;
}

// Tabs and line breaks would split the file's fields and lines.
std::string clean(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return out;
}

// "{:g}" (six significant digits) unless that would change the value; then the
// shortest text that reads back exactly.
std::string value_text(double value) {
  std::string text = trenka::format("{:g}", value);
  if (std::strtod(text.c_str(), nullptr) != value && value == value) {
    text = trenka::format("{}", value);
  }
  return text;
}

table_t read_table(const fs::path& path) {
  sys::File file(path, sys::File::mode_read);
  table_t table;
  file.readline();  // header
  while (const char* line = file.readline()) {
    const std::vector<std::string_view> fields = table_file::split(line, tag_fields);
    if (fields.size() < tag_fields) {
      continue;
    }
    const auto value = table_file::parse_double(fields[1]);
    if (!value) {
      continue;
    }
    // A number read twice keeps its last text.
    table[std::string(fields[0])].values[*value] = std::string(fields[2]);
  }
  if (std::ferror(file.handle()) != 0) {
    throw std::runtime_error(trenka::format("Error reading {}", path.string()));
  }
  for (auto it = table.begin(); it != table.end(); ++it) {
    source_t& source = it.value();
    for (const auto& [value, text] : source.values) {
      source.index(value, text);
    }
  }
  return table;
}

}  // namespace

void load() {
  const table_file::trace_scope_t trace("Tag", "load");
  try {
    const fs::path path = table_file::preset_path("tags");
    auto& s = state();
    {
      const std::shared_lock lock(s.mutex);
      if (path == s.path && fs::last_write_time(path) == s.time) {
        return;
      }
    }
    table_t table = read_table(path);
    const fs::file_time_type time = fs::last_write_time(path);
    const std::unique_lock lock(s.mutex);
    s.table = std::move(table);
    s.path = path;
    s.time = time;
  } catch (const std::exception& e) {
    log::write(log::error, e.what());
  }
}

void save() {
  const table_file::trace_scope_t trace("Tag", "save");
  try {
    const fs::path path = table_file::preset_path("tags");
    auto& s = state();
    std::string text;
    {
      const std::shared_lock lock(s.mutex);
      for (const auto& [source, entries] : s.table) {
        for (const auto& [value, tag] : entries.values) {
          text += trenka::format("{:s}\t{:s}\t{:s}\n", source, value_text(value), tag);
        }
      }
    }
    {
      sys::File file(path, sys::File::mode_write);
      file.print("{:s}", header);
      if ((!text.empty() &&
           std::fwrite(text.data(), 1, text.size(), file.handle()) != text.size()) ||
          std::fflush(file.handle()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                trenka::format("Error writing {}", path.string()));
      }
    }
    const fs::file_time_type time = fs::last_write_time(path);
    const std::unique_lock lock(s.mutex);
    s.path = path;
    s.time = time;
  } catch (const std::exception& e) {
    log::write(log::error, e.what());
  }
}

std::string get(std::string_view source, double value) {
  auto& s = state();
  const std::shared_lock lock(s.mutex);
  const auto it = s.table.find(source);
  if (it == s.table.end()) {
    return {};
  }
  const auto found = it->second.values.find(value);
  return found == it->second.values.end() ? std::string() : found->second;
}

double fetch_or_create(std::string_view source_text, std::string_view tag_text) {
  const std::string source = clean(source_text);
  const std::string tag = clean(tag_text);
  auto& s = state();
  const std::unique_lock lock(s.mutex);
  source_t& entries = s.table[source];
  if (const auto found = entries.numbers.find(tag); found != entries.numbers.end()) {
    return found->second;
  }
  while (entries.values.find(entries.lowest_free) != entries.values.end()) {
    entries.lowest_free += 1;
  }
  const double number = entries.lowest_free;
  entries.values[number] = tag;
  entries.index(number, tag);
  return number;
}

}  // namespace trenka::tag
