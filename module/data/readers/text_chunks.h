#pragma once
// Large text files read by several threads side by side. The bytes from a
// start offset on are cut into chunks of about equal size; a chunk holds the
// lines whose first byte lies in its range, so a line running past the range's
// end still belongs to it whole, and every line belongs to exactly one chunk.
//
// A line ends at LF, CR or CRLF, whichever comes; the end is not part of it.
// Given the table's delimiter, quoted cells are honoured: a cell opening with a
// double quote runs to its closing quote (a doubled quote inside is text), and
// line ends inside it belong to the line. A line is held whole, up to
// longest_line bytes.
//
// A chunk that does not start at a known line start begins after the first
// line end of its range, which may lie inside a quoted cell; the chunk before
// it then ends (offset()) elsewhere than this one starts, and the caller reads
// the chunk again from where the one before ended.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace morvit::rd {

// The delimiter to pass when quotes have no meaning: every line end ends a line.
inline constexpr char no_quotes = '\0';
// The longest line read, in bytes.
inline constexpr std::uint64_t longest_line = std::uint64_t{64} << 20;

// What a scan of a line's bytes found: the index of its end (the first LF or
// CR, or with `quotes` the first double quote), else the byte count; and the
// delimiters before that end, at most `most` of them, written to `at`.
struct line_scan_t {
  std::size_t end = 0;
  std::size_t delimiters = 0;
};

// The scan, many bytes at a time where the target allows it: the widest form
// this processor runs.
line_scan_t scan_line(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most, std::size_t* at);
// The same a byte at a time: the plain form the fast ones must agree with.
line_scan_t scan_line_plain(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most,
                            std::size_t* at);

using line_scanner_t = line_scan_t (*)(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most,
                                       std::size_t* at);
// Every form of the scan this processor runs, the plain one first.
std::vector<line_scanner_t> line_scanners();

// The lines starting in [begin, end) of a file, read in blocks, never past
// `limit`. With `at_line_start` false, begin may fall inside a line: the lines
// then start after the first line end at or after begin - 1.
class ChunkLines {
 public:
  // Throws trenka::exc::error_t naming the file when it cannot be opened or
  // is no regular file (a pipe never blocks).
  ChunkLines(const std::filesystem::path& path, char delimiter, std::uint64_t begin, std::uint64_t end,
             std::uint64_t limit, bool at_line_start);
  ~ChunkLines();
  ChunkLines(const ChunkLines&) = delete;
  ChunkLines& operator=(const ChunkLines&) = delete;

  // The next line without its end; false when no further line starts before
  // the range's end, or at a line longer than longest_line (too_long()). The
  // view is valid until the next call.
  bool next(std::string_view& line);
  // Passes over up to `most` lines of at least two bytes that end at LF and
  // hold no CR and no double quote, while they lie in the block read; their
  // count. next() then goes on with the line after them. For counting lines.
  std::uint64_t skip_plain_lines(std::uint64_t most);
  // File offset of the first byte not yet handed out.
  std::uint64_t offset() const { return block_offset_ + head_; }
  // The last line holds a double quote: its cells need the quoted reading.
  bool quoted() const { return quoted_; }
  // The last line opened a quoted cell that the file never closes: it runs
  // to the end of the file.
  bool unclosed() const { return unclosed_; }
  // Reading stopped at a line longer than longest_line.
  bool too_long() const { return too_long_; }
  // From now on each line's first `most` delimiters are found while its end
  // is looked for (with a delimiter given).
  void find_delimiters(std::size_t most);
  // Where in the last line its first delimiters lie, at most the count asked
  // for; only for a line that holds no quote.
  std::span<const std::size_t> delimiters() const { return {delimiter_at_.data(), delimiter_count_}; }

 private:
  // Keeps the unread bytes, reads more after them; false at the limit.
  bool fill();
  // Index of the line end of the line at head_ with quotes honoured, else
  // tail_ (with unclosed_ telling whether a quoted cell is still open).
  std::size_t quoted_end();
  // Moves head_ past the line end at index e (CR, LF or CRLF).
  void pass_end(std::size_t e);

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
  char delimiter_ = no_quotes;
  std::vector<std::size_t> delimiter_at_;
  std::size_t delimiter_count_ = 0;
  bool done_ = false;
  bool quoted_ = false;
  bool unclosed_ = false;
  bool too_long_ = false;
};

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
