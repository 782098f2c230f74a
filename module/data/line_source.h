#pragma once
// Lines of a text file, read in large blocks through trenka::sys::File. A line
// ends at LF, CRLF or, in files whose first line end is a lone CR, at CR; the
// end is not part of the line. Lines are views valid until the next call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace trenka::sys {
class File;
}

namespace morvit::rd {

class LineSource {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  explicit LineSource(const std::filesystem::path& path);
  ~LineSource();
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // The next line; false at the end of the file.
  bool next(std::string_view& line);
  // Skips n lines; false when the file ended first.
  bool skip(std::uint64_t n);
  // Lines read so far (1 after the first line).
  std::uint64_t number() const { return number_; }

 private:
  bool fill();

  std::unique_ptr<trenka::sys::File> file_;
  char terminator_ = '\n';
  const char* begin_ = nullptr;  // unread part of the block
  const char* end_ = nullptr;
  std::string carry_;  // a line cut by the block's end
  bool at_end_ = false;
  std::uint64_t number_ = 0;
};

// Lines in a file (a last line without its end counts), read by blocks.
std::uint64_t count_lines(const std::filesystem::path& path);

}  // namespace morvit::rd
