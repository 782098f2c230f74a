/*
 * These functions read a model file's text within a byte limit and parse it after a nesting-depth
 * check. reference_file decides which file a reference means, and Counter totals the blocks of a
 * file and every file it references. The counter keeps a per-file memo, a stack of open files and
 * a depth cap, so a cycle, a deep chain or an unreadable file counts 0 rather than failing. Its
 * totals are capped at one past the limit. Failures elsewhere throw std::runtime_error with a
 * message.
 */
#include "blocks/model_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/services/json_depth.h"
#include "platform/os/open_regular.h"

namespace trenka::json {

namespace {

struct file_closer_t {
  // Lets unique_ptr close the file on every exit path, throws included.
  void operator()(std::FILE* f) const { std::fclose(f); }
};

namespace fs = std::filesystem;

constexpr std::size_t k_max_count_depth = 64;

// The "path" text of a "refsys" element's block, or null.
const std::string* reference_name(const nlohmann::json& element) {
  // Follows refsys, properties, path and value in turn; any missing or mistyped step, or an empty
  // string, gives null.
  const auto refsys = element.find("refsys");
  if (refsys == element.end() || !refsys->is_object()) return nullptr;
  const auto properties = refsys->find("properties");
  if (properties == refsys->end() || !properties->is_object()) return nullptr;
  const auto path = properties->find("path");
  if (path == properties->end() || !path->is_object()) return nullptr;
  const auto value = path->find("value");
  if (value == path->end() || !value->is_string() || value->get_ref<const std::string&>().empty())
    return nullptr;
  return &value->get_ref<const std::string&>();
}

class Counter {
 public:
  explicit Counter(std::size_t limit) : limit_(limit) {}

  // A file referenced many times is parsed once through done_, keyed by its canonical path.
  std::size_t count(const fs::path& file) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(file, error);
    if (error) return 0;
    if (const auto found = done_.find(canonical.string()); found != done_.end()) return found->second;
    for (const auto& open : open_) {
      // A file already open higher up is a cycle and counts 0, leaving the reader to report it.
      if (open == canonical) return 0;
    }
    if (open_.size() >= k_max_count_depth) return 0;
    nlohmann::json doc;
    try {
      doc = parse_model_text(read_model_text(file));
    } catch (const std::exception&) {
      return 0;
    }
    std::size_t total = 0;
    const auto blocks = doc.is_object() ? doc.find("blocks") : doc.end();
    if (doc.is_object() && blocks != doc.end() && blocks->is_array()) {
      open_.push_back(canonical);
      for (const auto& element : *blocks) {
        // Counting stops once past the limit, so a fan-out of references is not fully expanded.
        if (total > limit_) break;
        ++total;
        if (!element.is_object()) continue;
        if (const std::string* name = reference_name(element)) {
          // Each element counts one, plus the total of the file it references.
          total += count(reference_file(*name, canonical).file);
        }
      }
      open_.pop_back();
    }
    // The cap keeps sums from growing: with the limit at 1000000, a file expanding to five million
    // blocks stores 1000001, still enough to exceed the limit.
    total = std::min(total, limit_ + 1);
    done_.emplace(canonical.string(), total);
    return total;
  }

 private:
  std::size_t limit_;
  std::vector<fs::path> open_;
  std::unordered_map<std::string, std::size_t> done_;
};

[[noreturn]] void too_large() {
  // Shifting right by 20 turns bytes into MiB, giving 256 for the current limit.
  throw std::runtime_error(
      fmt::format("the file is larger than {:d} MiB", k_max_model_bytes >> 20));
}

}  // namespace

std::string read_model_text(const std::filesystem::path& path) {
  int error = 0;
  const std::unique_ptr<std::FILE, file_closer_t> file(ombrix::os::open_regular_file(path, error));
  if (!file) {
    // open_regular_file reports a non-regular file with its own code, so that case is told apart
    // from an errno-style failure.
    if (error == ombrix::os::not_regular_file) throw std::runtime_error("not a regular file");
    throw std::runtime_error(fmt::format("cannot open the file ({:s})", std::strerror(error)));
  }
  std::error_code size_error;
  // When the size cannot be read this check is skipped, and the per-chunk check below still bounds
  // the text.
  if (std::filesystem::file_size(path, size_error) > k_max_model_bytes && !size_error) too_large();
  std::string text;
  char chunk[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    // Checked while reading: the file may grow after it was opened.
    if (text.size() + n > k_max_model_bytes) too_large();
    text.append(chunk, n);
  }
  // Distinguishes a read error from the end of file, both of which end the loop.
  if (std::ferror(file.get()) != 0) throw std::runtime_error("cannot read the file");
  return text;
}

nlohmann::json parse_model_text(std::string_view text) {
  // The depth is checked before parsing, so deeply nested text is refused with an error instead of
  // recursing through the parser.
  json_depth::check(text);
  return nlohmann::json::parse(text);
}

reference_t reference_file(const fs::path& name, const fs::path& referrer) {
  const fs::path folder = referrer.parent_path();
  // For a referrer /m/a.json and name sub/b.json, the result is /m/sub/b.json if it exists, else
  // sub/b.json from the working folder with the flag set, else /m/sub/b.json.
  if (!name.is_relative() || referrer.empty()) return {name};
  std::error_code error;
  // With an error code, exists gives false on failure, so an unreadable place is treated as
  // missing.
  if (fs::exists(folder / name, error)) return {folder / name};
  if (fs::exists(name, error)) return {name, true};
  return {folder / name};
}

std::string working_folder_notice(const fs::path& name, const fs::path& referrer) {
  return fmt::format("Referenced model '{:s}' is not beside '{:s}': read from the working folder", name.string(),
                     referrer.string());
}

std::size_t count_model_blocks(const fs::path& path, std::size_t limit) {
  return Counter(limit).count(path);
}

std::string too_many_blocks_text() {
  return fmt::format("the model would hold more than {:d} blocks with its referenced models",
                     k_max_model_blocks);
}

}  // namespace trenka::json
