#include "base/services/tag.h"

#include <tsl/robin_map.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/services/format.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "base/services/str.h"
#include "base/services/sys.h"
#include "base/services/table_file.h"
#include "base/services/tag_wait.h"
#include "platform/os/file_lock.h"
#include "platform/os/file_system.h"
#include "platform/os/replace_file.h"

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

// A pair given a number in this process and not yet in the file.
struct pair_t {
  std::string source;
  double value = 0;
  std::string tag;
};

// What one read of the file gave: its text as it stands and the table of it.
struct read_t {
  std::string text;
  table_t table;
};

// The table with the file it was last read from or written to. The file is
// the user's: it is written back as it was read, with the pairs this process
// added after it. New texts are numbered only while the lock between
// processes is held and the file has been read under it, so every number
// given out is the file's own or follows the file's numbers, and is in the
// file before the lock goes.
struct state_t {
  std::shared_mutex mutex;  // the fields up to read_once
  table_t table;
  fs::path path;
  ombrix::os::file_identity_t stamp;  // of the file last read or written
  std::string text;                   // the file as read (or written) last
  std::vector<pair_t> added;          // in the order they were given numbers
  bool read_once = false;             // a load ran in this process

  // Taken before `mutex`: one read or write of the file at a time, and the
  // fields below.
  std::mutex file_mutex;
  int columns = 0;       // column loads under way
  bool holding = false;  // new texts may be numbered: the lock is held (or cannot be had)
  fs::path held;         // the file it is held for
  std::unique_ptr<ombrix::os::FileLock> lock;  // null when none can be had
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

// The lines of a text: each ends at LF, CR, CRLF or the end of the text.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) {
      visit(text.substr(from));
      return;
    }
    visit(text.substr(from, end - from));
    from = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

std::string read_text(const fs::path& path) {
  sys::File file(path, sys::File::mode_read | sys::File::mode_binary);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    throw std::runtime_error(trenka::format("Tag file {:s} is not a regular file", path.string()));
  }
  std::string text;
  char block[1 << 16];
  while (const std::size_t n = std::fread(block, 1, sizeof block, file.handle())) text.append(block, n);
  if (std::ferror(file.handle()) != 0) {
    throw std::runtime_error(trenka::format("Error reading {}", path.string()));
  }
  return text;
}

void index_all(table_t& table) {
  for (auto it = table.begin(); it != table.end(); ++it) {
    source_t& source = it.value();
    source.numbers.clear();
    for (const auto& [value, text] : source.values) {
      source.index(value, text);
    }
  }
}

read_t read_table(const fs::path& path) {
  read_t read;
  read.text = read_text(path);
  bool first = true;
  for_each_line(read.text, [&](std::string_view line) {
    if (first) {  // header
      first = false;
      return;
    }
    const std::vector<std::string_view> fields = table_file::split(line, tag_fields);
    if (fields.size() < tag_fields) {
      return;
    }
    const auto value = table_file::parse_double(fields[1]);
    if (!value) {
      return;
    }
    // A line saved raw by an 8-bit tool names its texts as they read in UTF-8.
    // A number read twice keeps its last text.
    read.table[str::utf8_or_windows1252(fields[0])].values[*value] = str::utf8_or_windows1252(fields[2]);
  });
  index_all(read.table);
  return read;
}

// Takes a fresh read as the table. When it is the same file read again (it
// changed on disk), the pairs this process added and could not write stay,
// unless the file contradicts them (a text it numbers, a number it uses):
// those give way to the file. Another file starts with its own pairs only.
// Under the lock.
void take(state_t& s, read_t read, const fs::path& path, const ombrix::os::file_identity_t& stamp) {
  std::vector<pair_t> kept;
  if (path != s.path) s.added.clear();
  for (pair_t& pair : s.added) {
    source_t& entries = read.table[pair.source];
    if (entries.numbers.count(pair.tag) > 0 || entries.values.count(pair.value) > 0) continue;
    entries.values[pair.value] = pair.tag;
    entries.index(pair.value, pair.tag);
    kept.push_back(std::move(pair));
  }
  s.table = std::move(read.table);
  s.text = std::move(read.text);
  s.added = std::move(kept);
  s.path = path;
  s.stamp = stamp;
}

// Reads the file named by the preset when it is another file, or the file
// changed since the last read or write (its inode, size or times). Throws on
// failure; the table then stays as it was.
void refresh(state_t& s, const fs::path& path) {
  // No file named: the table is this process's alone, and stays as it is.
  if (path.empty()) return;
  // Taken before the read: a change made during it is read again next time.
  const ombrix::os::file_identity_t stamp = ombrix::os::file_identity(path);
  bool same_path = false;
  {
    const std::shared_lock lock(s.mutex);
    same_path = path == s.path;
    if (stamp.ok && same_path && stamp == s.stamp) return;
  }
  // The file read last that cannot be queried fails as the query of its
  // time does.
  if (!stamp.ok && same_path) static_cast<void>(fs::last_write_time(path));
  read_t read = read_table(path);
  const std::unique_lock lock(s.mutex);
  take(s, std::move(read), path, stamp);
}

// Takes the lock between processes for the file, when not held yet, and reads
// the file as it stands under it. When no lock can be had, texts are numbered
// without it; a wait a signal stops throws exc::interrupt_t, holding nothing.
// Under file_mutex.
void hold(state_t& s, const fs::path& path) {
  if (s.holding) return;
  s.lock = wait::take_lock(path);
  s.holding = true;
  s.held = path;
  std::error_code ec;
  if (fs::exists(path, ec)) refresh(s, path);
}

// Writes the file: as it was read, with the pairs added since. Throws on
// failure; the pairs then stay for the next write. Under file_mutex.
void write(state_t& s, const fs::path& path) {
  std::string text;
  std::size_t written = 0;
  {
    const std::shared_lock lock(s.mutex);
    std::error_code ec;
    // A file removed since it was read is written anew.
    if (path == s.path && fs::exists(path, ec)) text = s.text;
    if (text.empty()) {
      text = header;
      text += '\n';
    } else if (text.back() != '\n' && text.back() != '\r') {
      text += '\n';
    }
    for (const pair_t& pair : s.added) {
      text += trenka::format("{:s}\t{:s}\t{:s}\n", pair.source, value_text(pair.value), pair.tag);
    }
    written = s.added.size();
  }
  if (const int err = ombrix::os::replace_file(path, text); err != 0) {
    throw std::system_error(err, std::generic_category(), trenka::format("Error writing {}", path.string()));
  }
  const ombrix::os::file_identity_t stamp = ombrix::os::file_identity(path);
  const std::unique_lock lock(s.mutex);
  s.added.erase(s.added.begin(), s.added.begin() + static_cast<std::ptrdiff_t>(written));
  s.text = std::move(text);
  s.path = path;
  s.stamp = stamp;
}

bool has_pending(state_t& s) {
  const std::shared_lock lock(s.mutex);
  return !s.added.empty();
}

// Writes what was numbered under the lock and lets the lock go. Never throws.
// Under file_mutex.
void let_go(state_t& s) {
  if (!s.holding) return;
  try {
    if (has_pending(s)) write(s, s.held);
  } catch (const std::exception& e) {
    log::write_once(log::error, e.what(), s.held.string());
  }
  s.lock.reset();
  s.holding = false;
  s.held.clear();
}

// The number of tag within source, given now when the table has none.
double number(state_t& s, const std::string& source, const std::string& tag) {
  const std::unique_lock lock(s.mutex);
  source_t& entries = s.table[source];
  if (const auto found = entries.numbers.find(tag); found != entries.numbers.end()) {
    return found->second;
  }
  while (entries.values.find(entries.lowest_free) != entries.values.end()) {
    entries.lowest_free += 1;
  }
  const double value = entries.lowest_free;
  entries.values[value] = tag;
  entries.index(value, tag);
  s.added.push_back(pair_t{source, value, tag});
  return value;
}

}  // namespace

void load() {
  const table_file::trace_scope_t trace("Tag", "load");
  auto& s = state();
  {
    const std::unique_lock lock(s.mutex);
    s.read_once = true;
  }
  fs::path path;
  try {
    path = table_file::preset_path("tags");
    const auto serial = wait::serial(s.file_mutex);
    refresh(s, path);
  } catch (const std::exception& e) {
    // Every load asks again: the same failure is told once.
    log::write_once(log::error, e.what(), path.string());
  }
}

void save() {
  const table_file::trace_scope_t trace("Tag", "save");
  auto& s = state();
  const auto serial = wait::serial(s.file_mutex);
  fs::path path;
  try {
    path = table_file::preset_path("tags");
    if (path.empty()) {
      log::write_once(log::warn, "The tag table is not saved: the selected preset names no tag file");
    } else if (std::error_code ec; has_pending(s) || !fs::exists(path, ec)) {
      // The file as it is now, under the lock, is what gets written back.
      hold(s, path);
      if (has_pending(s) || !fs::exists(path, ec)) write(s, path);
    }
  } catch (const std::exception& e) {
    log::write_once(log::error, e.what(), path.string());
  }
  if (s.columns == 0) let_go(s);
}

column_t::column_t(bool texts) : texts_(texts) {
  if (!texts_) return;
  load();
  auto& s = state();
  const auto serial = wait::serial(s.file_mutex);
  ++s.columns;
}

column_t::~column_t() {
  if (!texts_) return;
  auto& s = state();
  const auto serial = wait::serial(s.file_mutex);
  if (--s.columns == 0) let_go(s);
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
  auto& s = state();
  bool read = false;
  {
    const std::shared_lock lock(s.mutex);
    read = s.read_once;
  }
  // The user's numbering is known before the first text is numbered.
  if (!read) load();
  const std::string source = clean(source_text);
  const std::string tag = clean(tag_text);
  {
    const std::shared_lock lock(s.mutex);
    if (const auto it = s.table.find(source); it != s.table.end()) {
      if (const auto found = it->second.numbers.find(tag); found != it->second.numbers.end()) return found->second;
    }
  }
  // A new text: numbered against the file as it stands under the lock.
  const auto serial = wait::serial(s.file_mutex);
  // Inside a column load the lock is held from its first new text on.
  if (!s.holding) {
    fs::path path;
    try {
      path = table_file::preset_path("tags");
      if (!path.empty()) hold(s, path);
    } catch (const std::exception& e) {
      log::write_once(log::error, e.what(), path.string());
    }
  }
  const double value = number(s, source, tag);
  // Outside a column load the pair is written at once.
  if (s.columns == 0) let_go(s);
  return value;
}

}  // namespace trenka::tag
