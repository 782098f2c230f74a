/*
 * Counts lines while reading them from a ChunkLines over the whole file. Both skip and count_lines
 * step through next, so number() always equals the lines handed out so far.
 */
#include "module/data/readers/line_source.h"

#include <limits>

namespace morvit::rd {

namespace {
constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();
}

LineSource::LineSource(const std::filesystem::path& path, char delimiter)
    : lines_(path, delimiter, 0, kWholeFile, kWholeFile, true) {}

bool LineSource::next(std::string_view& line) {
  if (!lines_.next(line)) return false;
  ++number_;
  return true;
}

bool LineSource::skip(std::uint64_t n) {
  std::string_view line;
  for (std::uint64_t i = 0; i < n; ++i) {
    // When the file ends early, number() still counts the lines skipped before it.
    if (!next(line)) return false;
  }
  return true;
}

std::uint64_t count_lines(const std::filesystem::path& path) {
  LineSource source(path);
  std::string_view line;
  while (source.next(line)) {
  }
  return source.number();
}

}  // namespace morvit::rd
