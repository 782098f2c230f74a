/*
 * Reads byte ranges of a text file as whole lines, with several threads each taking one range.
 * scan_line finds a line's end and its first delimiters many bytes at a time, using the widest
 * form this processor runs, chosen once. ChunkLines holds unread bytes in block_[head_, tail_):
 * next() scans from head_ and hands to quoted_end() when the scan stops at a quote; fill() then
 * reads more, and pass_end() steps over CR, LF or CRLF. chunk_bounds cuts the file into ranges,
 * and run_chunks hands their indexes to threads from one shared counter.
 */
#include "module/data/readers/text_chunks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/readers/helpers.h"
#include "platform/os/file_system.h"
#include "platform/os/open_regular.h"

namespace morvit::rd {

namespace {

// Small enough that the bytes read stay in the core's own cache.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
// The block grows to hold a line; the longest line and its line end fit.
constexpr std::size_t kLargestBlock = 2 * longest_line;
constexpr char kQuote = '"';

std::FILE* open_for_reading(const std::filesystem::path& path) {
  int error = 0;
  // A file that opens but is no regular file gets its own message; any other failure names the
  // system's error text.
  std::FILE* f = ombrix::os::open_regular_file(path, error);
  if (f == nullptr) {
    if (error == ombrix::os::not_regular_file) {
      throw trenka::exc::error_t(trenka::format("File '{:s}' is not a regular file", path.string()));
    }
    throw trenka::exc::error_t(
        trenka::format("Cannot open file '{:s}': {:s}", path.string(), ombrix::os::error_text(error)));
  }
  // Blocks go straight into our buffer.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

// With `quotes`, any double quote stops the scan just as a line end does, and the caller decides
// whether it opens a quoted cell. Delimiters past `most` are counted nowhere but the scan goes on,
// so `at` may be null when `most` is 0.
line_scan_t scan_line_plain(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most,
                            std::size_t* at) {
  line_scan_t s;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (is_line_end(c) || (quotes && c == kQuote)) {
      s.end = i;
      return s;
    }
    if (c == delimiter && s.delimiters < most) at[s.delimiters++] = i;
  }
  s.end = n;
  return s;
}

namespace {

// Takes a step's delimiters (a bit each, from the step's first byte at i)
// that lie before its first end; true, with the end set, when the step holds
// one.
template <typename bits_t>
bool take_step(bits_t ends, bits_t hits, std::size_t i, std::size_t most, std::size_t* at, line_scan_t& s) {
  // ends & -ends keeps the lowest end bit, and one less is a mask of the bits below it. Example:
  // ends 0b1000 and hits 0b1010 give mask 0b0111, so hits becomes 0b0010: a delimiter after the
  // end is dropped.
  if (ends != 0) hits &= (ends & (0 - ends)) - 1;
  // Each pass clears the lowest hit, whose bit index plus the step's start i is the delimiter's
  // index.
  for (; hits != 0 && s.delimiters < most; hits &= hits - 1) {
    at[s.delimiters++] = i + static_cast<std::size_t>(std::countr_zero(hits));
  }
  if (ends == 0) return false;
  s.end = i + static_cast<std::size_t>(std::countr_zero(ends));
  return true;
}

// What the bytes before i gave, joined with a scan of those from i on.
line_scan_t scan_rest(line_scanner_t scan, line_scan_t s, std::size_t i, const char* p, std::size_t n, bool quotes,
                      char delimiter, std::size_t most, std::size_t* at) {
  // The tail scan sees p + i, so its indexes are relative and its delimiter budget is what is
  // left. Adding i shifts them back: with i = 64, a delimiter found at 3 lies at 67.
  const std::size_t found = s.delimiters;
  const line_scan_t rest = scan(p + i, n - i, quotes, delimiter, most - found, at + found);
  for (std::size_t d = found; d < found + rest.delimiters; ++d) at[d] += i;
  s.delimiters = found + rest.delimiters;
  s.end = i + rest.end;
  return s;
}

// 32 bytes a step with the instructions every x86-64 has.
line_scan_t scan_line_narrow(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most,
                             std::size_t* at) {
  line_scan_t s;
  std::size_t i = 0;
#if defined(__SSE2__)
  // 32 bytes a step: a bit for each end byte and each delimiter among them.
  constexpr std::size_t kStep = 32;
  constexpr std::size_t kLane = 16;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // Without quotes the third compare looks for '\n' again, which already counts as an end, so it
  // adds nothing.
  const __m128i quote = _mm_set1_epi8(quotes ? kQuote : '\n');
  const __m128i wanted = _mm_set1_epi8(delimiter);
  auto ends_in = [&](__m128i bytes) {
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)), _mm_cmpeq_epi8(bytes, quote));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hit));
  };
  auto delimiters_in = [&](__m128i bytes) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
  };
  // Only whole 32-byte steps are loaded, so no load reads past p + n; fewer than 32 left bytes go
  // to the plain scan.
  for (; i + kStep <= n; i += kStep) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + kLane));
    // The high lane's mask is shifted by 16, so bit k stands for byte i + k.
    const std::uint32_t ends = ends_in(low) | (ends_in(high) << kLane);
    if (take_step(ends, delimiters_in(low) | (delimiters_in(high) << kLane), i, most, at, s)) return s;
  }
#endif
  // The rest a byte at a time.
  return scan_rest(scan_line_plain, s, i, p, n, quotes, delimiter, most, at);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Only the functions marked OMBRIX_WIDE are built for AVX2. scan_line_wide is reached only after
// wide_scan_runs() confirms the processor has AVX2.
#define OMBRIX_WIDE_SCAN 1
#define OMBRIX_WIDE __attribute__((target("avx2")))

OMBRIX_WIDE std::uint64_t wide_ends(__m256i bytes, __m256i lf, __m256i cr, __m256i quote) {
  const __m256i hit = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, lf), _mm256_cmpeq_epi8(bytes, cr)),
                                      _mm256_cmpeq_epi8(bytes, quote));
  // The cast to 32 bits comes before the widening, so byte 31's bit (the sign of the int mask)
  // does not fill the upper half that the high lane is shifted into.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(hit));
}

OMBRIX_WIDE std::uint64_t wide_hits(__m256i bytes, __m256i wanted) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted)));
}

// 64 bytes a step, on processors with 32-byte lanes.
OMBRIX_WIDE line_scan_t scan_line_wide(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most,
                                       std::size_t* at) {
  line_scan_t s;
  std::size_t i = 0;
  constexpr std::size_t kStep = 64;
  constexpr std::size_t kLane = 32;
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i quote = _mm256_set1_epi8(quotes ? kQuote : '\n');
  const __m256i wanted = _mm256_set1_epi8(delimiter);
  for (; i + kStep <= n; i += kStep) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + kLane));
    const std::uint64_t ends = wide_ends(low, lf, cr, quote) | (wide_ends(high, lf, cr, quote) << kLane);
    if (take_step(ends, wide_hits(low, wanted) | (wide_hits(high, wanted) << kLane), i, most, at, s)) return s;
  }
  // Fewer than 64 bytes remain here; the narrow scan takes a 32-byte step if it can, then goes a
  // byte at a time.
  return scan_rest(scan_line_narrow, s, i, p, n, quotes, delimiter, most, at);
}

bool wide_scan_runs() {
  // Sets up the processor data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

line_scanner_t widest_scanner() {
#if defined(OMBRIX_WIDE_SCAN)
  if (wide_scan_runs()) return scan_line_wide;
#endif
  return scan_line_narrow;
}

}  // namespace

line_scan_t scan_line(const char* p, std::size_t n, bool quotes, char delimiter, std::size_t most, std::size_t* at) {
  // A function-local static: the processor is checked once, on the first call, in a thread-safe
  // way.
  static const line_scanner_t scanner = widest_scanner();
  return scanner(p, n, quotes, delimiter, most, at);
}

std::vector<line_scanner_t> line_scanners() {
  std::vector<line_scanner_t> all = {scan_line_plain, scan_line_narrow};
  // The widest form is added only when it differs from the narrow one, which is already in the
  // list.
  if (widest_scanner() != scan_line_narrow) all.push_back(widest_scanner());
  return all;
}

// Without SSE2 this skips nothing and returns 0. Otherwise it works through 16-byte windows of the
// block and counts lines ending at LF. It stops at the first CR or quote, at a line outside the
// rules, at `most`, or when fewer than 16 bytes remain. head_ is left at the start of the first
// line not counted, so next() reads that line normally.
std::uint64_t ChunkLines::skip_plain_lines(std::uint64_t most) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
  if (done_) return 0;
  constexpr std::size_t kLane = 16;
  constexpr std::size_t kShortest = 2;
  const char* b = block_.data();
  // Lines start before the range's end.
  const std::size_t starts_before =
      end_ > block_offset_ ? static_cast<std::size_t>(std::min<std::uint64_t>(end_ - block_offset_, tail_)) : 0;
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // Without quotes this compares against '\r', which already stops the count.
  const __m128i quote = _mm_set1_epi8(delimiter_ != no_quotes ? kQuote : '\r');
  std::size_t start = head_;
  for (std::size_t i = head_; i + kLane <= tail_; i += kLane) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    auto ends = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const auto odd = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, quote))));
    // Only the line ends before the first CR or quote.
    if (odd != 0) ends &= (odd & (0u - odd)) - 1;
    for (; ends != 0; ends &= ends - 1) {
      const std::size_t e = i + static_cast<std::size_t>(__builtin_ctz(ends));
      // A line starting at or past the range's end belongs to the next chunk. Lines under two
      // bytes or of longest_line bytes and more are left to next().
      if (count == most || start >= starts_before || e - start < kShortest || e - start >= longest_line) {
        head_ = start;
        return count;
      }
      ++count;
      start = e + 1;
    }
    if (odd != 0) break;
  }
  head_ = start;
#else
  (void)most;
#endif
  return count;
}

// scan_line takes delimiter_at_.size() as its `most`, so this size sets how many delimiters each
// line records.
void ChunkLines::find_delimiters(std::size_t most) {
  delimiter_at_.resize(most);
  delimiter_count_ = 0;
}

ChunkLines::ChunkLines(const std::filesystem::path& path, char delimiter, std::uint64_t begin, std::uint64_t end,
                       std::uint64_t limit, bool at_line_start)
    : file_(open_for_reading(path)), end_(end), limit_(limit), delimiter_(delimiter) {
  // Starting one byte early lets a line end at begin - 1 be found first. Example: with begin 100
  // and byte 99 an LF, the line starting at 100 stays in this chunk. Otherwise the line running
  // through 100 belongs to the chunk before.
  const std::uint64_t start = at_line_start || begin == 0 ? begin : begin - 1;
  // Clamped so that offset() never goes past limit_ when nothing is read.
  block_offset_ = std::min(start, limit_);
  if (start >= limit_ || start >= end_ || fseeko(file_.get(), static_cast<off_t>(start), SEEK_SET) != 0) {
    done_ = true;
    return;
  }
  block_.resize(kBlockBytes);
  if (start == begin) return;
  // Past the first line end at or after begin - 1, quotes unknown.
  for (;;) {
    if (head_ == tail_ && !fill()) {
      done_ = true;
      return;
    }
    // Quotes are unknown this early, so every line end counts and no delimiters are kept.
    const std::size_t e = head_ + scan_line(block_.data() + head_, tail_ - head_, false, no_quotes, 0, nullptr).end;
    if (e < tail_) {
      pass_end(e);
      return;
    }
    // The block held no line end: it is dropped whole, and fill() moves block_offset_ past it.
    head_ = tail_;
  }
}

ChunkLines::~ChunkLines() = default;

// read_to is the file offset just past the bytes held. Unread bytes move to the front, a block
// full of one line doubles up to kLargestBlock, and reads stop at limit_.
bool ChunkLines::fill() {
  const std::uint64_t read_to = block_offset_ + tail_;
  if (read_to >= limit_) return false;
  if (head_ > 0) {
    std::memmove(block_.data(), block_.data() + head_, tail_ - head_);
    block_offset_ += head_;
    tail_ -= head_;
    head_ = 0;
  }
  // A long line: the block grows to hold it.
  if (tail_ == block_.size()) {
    // The block does not grow past kLargestBlock: fill() reports no more bytes.
    if (block_.size() >= kLargestBlock) return false;
    block_.resize(std::min(block_.size() * 2, kLargestBlock));
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size() - tail_, limit_ - read_to));
  const std::size_t got = std::fread(block_.data() + tail_, 1, want, file_.get());
  if (got == 0) {
    limit_ = read_to;  // the file is shorter than it was
    return false;
  }
  tail_ += got;
  return true;
}

// Rescans the line at head_ from its start each time it is called. Example: in a,"x,""y" followed
// by LF, the quote after the comma opens quotes, and memchr jumps to the next quote. The following
// quote makes the pair a doubled quote and goes back into quotes. The LF after the last closing
// quote ends the line.
std::size_t ChunkLines::quoted_end() {
  enum { cell_start, in_cell, in_quotes, after_quote } state = cell_start;
  const char* b = block_.data();
  std::size_t i = head_;
  while (i < tail_) {
    if (state == in_quotes) {
      const void* q = std::memchr(b + i, kQuote, tail_ - i);
      if (q == nullptr) {
        i = tail_;
        break;
      }
      i = static_cast<std::size_t>(static_cast<const char*>(q) - b) + 1;
      state = after_quote;
      continue;
    }
    const char c = b[i];
    if (state == after_quote && c == kQuote) {
      state = in_quotes;  // a doubled quote is text
    } else if (is_line_end(c)) {
      unclosed_ = false;
      return i;
    } else if (c == delimiter_) {
      state = cell_start;
    } else {
      // A quote opens a quoted cell only as the cell's first character.
      state = state == cell_start && c == kQuote ? in_quotes : in_cell;
    }
    ++i;
  }
  unclosed_ = state == in_quotes;
  return tail_;
}

void ChunkLines::pass_end(std::size_t e) {
  // The file offset is kept because fill() may move the bytes and change block_offset_. If fill()
  // fails, e still points to the same CR.
  if (block_[e] == '\r' && e + 1 == tail_) {
    // Whether an LF follows is in the next block.
    const std::uint64_t at = block_offset_ + e;
    fill();
    e = static_cast<std::size_t>(at - block_offset_);
  }
  // CRLF is passed over as one line end.
  if (block_[e] == '\r' && e + 1 < tail_ && block_[e + 1] == '\n') ++e;
  head_ = e + 1;
}

// The loop stops once offset() reaches end_, since a line starting there belongs to the next
// chunk. When the scan stopped at a quote, quoted_end() finds the real end, and the delimiters
// recorded are then only those before that quote. When the end is not yet in the block, fill()
// reads more and the line is scanned again from head_.
bool ChunkLines::next(std::string_view& line) {
  if (done_) return false;
  quoted_ = false;
  unclosed_ = false;
  for (;;) {
    if (offset() >= end_ || (head_ == tail_ && !fill())) {
      done_ = true;
      return false;
    }
    const line_scan_t s = scan_line(block_.data() + head_, tail_ - head_, delimiter_ != no_quotes, delimiter_,
                                    delimiter_at_.size(), delimiter_at_.data());
    delimiter_count_ = s.delimiters;
    std::size_t e = head_ + s.end;
    if (e < tail_ && block_[e] == kQuote) {
      quoted_ = true;
      e = quoted_end();
    }
    const std::size_t length = e - head_;
    if (length >= longest_line) {
      too_long_ = true;
      done_ = true;
      return false;
    }
    if (e < tail_) {
      // pass_end() may call fill(), which moves the bytes. The line's file offset finds it again
      // afterwards: with head_ 500 and block_offset_ 0, a fill makes block_offset_ 500 and the
      // line starts at index 0.
      const std::uint64_t at = block_offset_ + head_;
      pass_end(e);
      line = std::string_view(block_.data() + (at - block_offset_), length);
      return true;
    }
    if (!fill()) {
      // A last line without its end.
      line = std::string_view(block_.data() + head_, tail_ - head_);
      head_ = tail_;
      done_ = true;
      return true;
    }
  }
}

// least 0 sets no minimum size. Example: begin 0, limit 10, least 3 and wanted 4 give n = 3 and
// bounds 0, 3, 6, 10.
std::vector<std::uint64_t> chunk_bounds(std::uint64_t begin, std::uint64_t limit, std::uint64_t least,
                                        std::size_t wanted) {
  const std::uint64_t bytes = limit > begin ? limit - begin : 0;
  const std::uint64_t most = least == 0 ? bytes : bytes / least;
  const std::uint64_t n = std::max<std::uint64_t>(1, std::min<std::uint64_t>(wanted, most));
  std::vector<std::uint64_t> bounds(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) {
    // bytes * i / n without overflow for any 64-bit size.
    bounds[i] = begin + bytes / n * i + bytes % n * i / n;
  }
  return bounds;
}

// hardware_concurrency() may report 0 when unknown; at least one thread is then used.
std::size_t hardware_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

void run_chunks(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex first_mutex;
  auto loop = [&] {
    // next++ is an atomic fetch-add, so each index goes to one thread only. failed is checked
    // before every call, so no new work starts after an exception.
    for (std::size_t k = next++; k < count && !failed; k = next++) {
      try {
        work(k);
      } catch (...) {
        const std::lock_guard lock(first_mutex);
        // exchange() lets only the first failing call store its exception.
        if (!failed.exchange(true)) first = std::current_exception();
      }
    }
  };
  // The calling thread runs the loop too, so one helper fewer than the threads used is started. A
  // count of 0 starts no helpers.
  const std::size_t helpers = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
  helpers_t pool;
  pool.start(helpers, loop, "ombrix Text");
  loop();
  pool.finish();
  if (first) std::rethrow_exception(first);
}

}  // namespace morvit::rd
