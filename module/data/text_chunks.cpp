/*
 * Lets several threads read one text file by byte ranges. chunk_bounds splits [begin, limit) into
 * ranges, and run_chunks hands range indices to helper threads and the calling thread. In each
 * range, ChunkLines gives the lines it owns and may read past the range's end, up to limit, to
 * finish the last one. line_terminator picks '\n' or '\r' from the file's first line end.
 */
#include "module/data/text_chunks.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/services/sys.h"

namespace morvit::rd {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{256} << 10;
// Lines longer than this come back in pieces of this size.
constexpr std::size_t kLongestLine = trenka::sys::File::read_buffer_size;

std::FILE* open_for_reading(const std::filesystem::path& path) {
  // Cleared so that a failed fopen which sets no errno reports EINVAL, not an older code.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error(std::strerror(errno != 0 ? errno : EINVAL));
  // Blocks go straight into our buffer.
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

ChunkLines::ChunkLines(const std::filesystem::path& path, char terminator, std::uint64_t begin, std::uint64_t end,
                       std::uint64_t limit, bool at_line_start)
    : file_(open_for_reading(path)), end_(end), limit_(limit), terminator_(terminator) {
  // Starting one byte early decides whether begin starts a line. If byte begin - 1 is the
  // terminator, the skip below stops exactly at begin and that line is kept. Otherwise the partial
  // line belongs to the previous range.
  const std::uint64_t start = at_line_start || begin == 0 ? begin : begin - 1;
  // A start at or past limit or end, or a failed seek, gives no lines at all.
  if (start >= limit_ || start >= end_ || std::fseek(file_.get(), static_cast<long>(start), SEEK_SET) != 0) {
    done_ = true;
    return;
  }
  block_offset_ = start;
  block_.resize(kBlockBytes);
  if (start == begin) return;
  // Past the first line end at or after begin - 1.
  for (;;) {
    if (head_ == tail_ && !fill()) {
      done_ = true;
      return;
    }
    const void* hit = std::memchr(block_.data() + head_, terminator_, tail_ - head_);
    if (hit != nullptr) {
      head_ = static_cast<std::size_t>(static_cast<const char*>(hit) - block_.data()) + 1;
      return;
    }
    head_ = tail_;
  }
}

ChunkLines::~ChunkLines() = default;

bool ChunkLines::fill() {
  // The file offset just past the buffered bytes; block_offset_ is always the file offset of
  // block_[0].
  const std::uint64_t read_to = block_offset_ + tail_;
  if (read_to >= limit_) return false;
  // Consumed bytes are dropped so that the unfinished line moves to the block's front.
  if (head_ > 0) {
    std::memmove(block_.data(), block_.data() + head_, tail_ - head_);
    block_offset_ += head_;
    tail_ -= head_;
    head_ = 0;
  }
  // A long line: the block grows to hold it, up to the longest line (see next).
  if (tail_ == block_.size()) block_.resize(std::min(block_.size() * 2, kLongestLine));
  // Never reads past limit_, even when the block has room.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size() - tail_, limit_ - read_to));
  const std::size_t got = std::fread(block_.data() + tail_, 1, want, file_.get());
  if (got == 0) {
    limit_ = read_to;  // the file is shorter than it was
    return false;
  }
  tail_ += got;
  return true;
}

bool ChunkLines::next(std::string_view& line) {
  if (done_) return false;
  for (;;) {
    if (offset() >= end_ || (head_ == tail_ && !fill())) {
      done_ = true;
      return false;
    }
    const char* p = block_.data() + head_;
    const void* hit = std::memchr(p, terminator_, tail_ - head_);
    if (hit != nullptr) {
      const char* stop = static_cast<const char*>(hit);
      line = std::string_view(p, static_cast<std::size_t>(stop - p));
      // head_ moves past the terminator, so the terminator never appears in a line.
      head_ = static_cast<std::size_t>(stop - block_.data()) + 1;
      break;
    }
    if (tail_ - head_ >= kLongestLine) {
      // A line longer than this comes back in pieces, as LineSource gives it.
      line = std::string_view(p, tail_ - head_);
      head_ = tail_;
      break;
    }
    // fill fails at limit_ or at the end of the file.
    if (!fill()) {
      // A last line without its end.
      line = std::string_view(block_.data() + head_, tail_ - head_);
      head_ = tail_;
      done_ = true;
      break;
    }
  }
  // With '\n' as the terminator, "a\r\n" gives "a".
  if (terminator_ == '\n' && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

char line_terminator(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(open_for_reading(path), &std::fclose);
  std::vector<char> block(kBlockBytes);
  bool after_cr = false;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), f.get());
    // A file with no line end counts as '\n'; a '\r' as its last byte counts as '\r'.
    if (got == 0) return after_cr ? '\r' : '\n';
    std::size_t i = 0;
    // A '\r' ended the previous block, so this block's first byte decides.
    if (after_cr) return block[0] == '\n' ? '\n' : '\r';
    for (; i < got; ++i) {
      if (block[i] == '\n') return '\n';
      if (block[i] == '\r') break;
    }
    if (i == got) continue;
    // "\r\n" gives '\n'; a lone '\r' gives '\r'.
    if (i + 1 < got) return block[i + 1] == '\n' ? '\n' : '\r';
    after_cr = true;
  }
}

std::vector<std::uint64_t> chunk_bounds(std::uint64_t begin, std::uint64_t limit, std::uint64_t least,
                                        std::size_t wanted) {
  const std::uint64_t bytes = limit > begin ? limit - begin : 0;
  // least 0 sets no minimum size, so there is at most one range per byte.
  const std::uint64_t most = least == 0 ? bytes : bytes / least;
  // There is at least one range, even for an empty span. For example, begin 0, limit 10 and n 3
  // give the bounds 0, 3, 6, 10.
  const std::uint64_t n = std::max<std::uint64_t>(1, std::min<std::uint64_t>(wanted, most));
  std::vector<std::uint64_t> bounds(n + 1);
  for (std::uint64_t i = 0; i <= n; ++i) {
    // bytes * i / n without overflow for any 64-bit size.
    bounds[i] = begin + bytes / n * i + bytes % n * i / n;
  }
  return bounds;
}

// hardware_concurrency may report 0, which is raised to 1.
std::size_t hardware_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

void run_chunks(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr first;
  std::mutex first_mutex;
  auto loop = [&] {
    // After a failure, no new chunk starts; chunks already running still finish.
    for (std::size_t k = next++; k < count && !failed; k = next++) {
      try {
        work(k);
      } catch (...) {
        const std::lock_guard lock(first_mutex);
        // Only the first exception is kept; later ones are dropped.
        if (!failed.exchange(true)) first = std::current_exception();
      }
    }
  };
  // The calling thread is one of the workers: threads 4 and count 10 start 3 helpers, and count 1
  // starts none.
  const std::size_t helpers = std::min(threads, count) > 1 ? std::min(threads, count) - 1 : 0;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      pool.emplace_back([&] {
        trenka::sys::set_thread_name("ombrix Text");
        loop();
      });
    } catch (const std::exception&) {
      break;  // fewer helpers; the calling thread still runs every chunk left
    }
  }
  loop();
  // Joined before rethrowing, since the helpers use this frame's locals.
  for (std::thread& t : pool) t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace morvit::rd
