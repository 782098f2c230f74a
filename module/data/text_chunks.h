#pragma once
// Large text files read by several threads side by side. The bytes from a
// start offset on are cut into chunks of about equal size; a chunk holds the
// lines whose first byte lies in its range, so a line running past the range's
// end still belongs to it whole, and every line belongs to exactly one chunk.
// Line ends are those of LineSource: LF (a CR before it is dropped), or lone
// CR in files whose first line end is one; a line longer than LineSource's
// block comes back in block-sized pieces.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace morvit::rd {

// The lines starting in [begin, end) of a file, read in blocks, never past
// `limit`. With `at_line_start` false, begin may fall inside a line: the lines
// then start after the first line end at or after begin - 1.
class ChunkLines {
 public:
  // Throws std::runtime_error when the file cannot be opened.
  ChunkLines(const std::filesystem::path& path, char terminator, std::uint64_t begin, std::uint64_t end,
             std::uint64_t limit, bool at_line_start);
  ~ChunkLines();
  ChunkLines(const ChunkLines&) = delete;
  ChunkLines& operator=(const ChunkLines&) = delete;

  // The next line without its end; false when no further line starts before
  // the range's end. The view is valid until the next call.
  bool next(std::string_view& line);
  // File offset of the first byte not yet handed out.
  std::uint64_t offset() const { return block_offset_ + head_; }

 private:
  // Keeps the unread bytes, reads more after them; false at the limit.
  bool fill();

  struct closer_t {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, closer_t> file_;
  std::vector<char> block_;
  std::size_t head_ = 0;  // unread bytes are block_[head_, tail_)
  std::size_t tail_ = 0;
  std::uint64_t block_offset_ = 0;  // file offset of block_[0]
  std::uint64_t end_ = 0;
  std::uint64_t limit_ = 0;
  char terminator_ = '\n';
  bool done_ = false;
};

// The line end of a file: '\r' when its first line end is a lone CR, else '\n'.
char line_terminator(const std::filesystem::path& path);

// Cuts [begin, limit) into about `wanted` ranges of at least `least` bytes each;
// the offsets where the ranges start, then `limit`.
std::vector<std::uint64_t> chunk_bounds(std::uint64_t begin, std::uint64_t limit, std::uint64_t least,
                                        std::size_t wanted);

// Calls work(k) for every k < count, on up to `threads` threads (the calling
// thread among them), each k once. The first exception thrown by a call is
// thrown again here after every thread has finished; calls not yet started are
// then skipped.
void run_chunks(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

// Threads worth using: the hardware's count, at least 1.
std::size_t hardware_threads();

}  // namespace morvit::rd
