#pragma once
// Lines of a whole text file, read in large blocks, as ChunkLines reads them:
// a line ends at LF, CR or CRLF (the end is not part of it); given a delimiter,
// a quoted cell keeps its line ends inside the line. Lines are views valid
// until the next call.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "module/data/readers/text_chunks.h"

namespace morvit::rd {

class LineSource {
 public:
  // Throws trenka::exc::error_t naming the file when it cannot be opened or
  // is no regular file.
  explicit LineSource(const std::filesystem::path& path, char delimiter = no_quotes);

  // The next line; false at the end of the file, or at a line longer than
  // longest_line (too_long()).
  bool next(std::string_view& line);
  // Skips n lines; false when the file ended first.
  bool skip(std::uint64_t n);
  // Lines read so far (1 after the first line).
  std::uint64_t number() const { return number_; }
  bool quoted() const { return lines_.quoted(); }
  bool too_long() const { return lines_.too_long(); }
  // File offset of the first byte not yet read.
  std::uint64_t offset() const { return lines_.offset(); }

 private:
  ChunkLines lines_;
  std::uint64_t number_ = 0;
};

// Lines in a file (a last line without its end counts), read by blocks.
std::uint64_t count_lines(const std::filesystem::path& path);

}  // namespace morvit::rd
