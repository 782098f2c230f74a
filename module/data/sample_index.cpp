#include "module/data/sample_index.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/services/sys.h"
#include "module/data/text_chunks.h"

namespace morvit::rd {

namespace {

// One share of the index: a few huge pages, so shares fault in their own pages.
constexpr std::uint64_t share_size = std::uint64_t{1} << 18;
// Writing is memory-bound: more writers than this gain nothing.
constexpr unsigned max_writers = 4;
// Blocks smaller than this many shares are touched faster by the reading
// thread itself than by starting helpers.
constexpr std::uint64_t least_touched_shares = 8;

}  // namespace

index_samples_t::index_samples_t(std::uint64_t n)
    : n_(n), shares_((n + share_size - 1) / share_size), block_(allocate_samples(n)), out_(block_.get()) {
  if (shares_ < 2) return;
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t helpers = std::min<std::uint64_t>(std::min(hardware, max_writers), shares_);
  try {
    helpers_.reserve(helpers);
    for (std::uint64_t k = 0; k < helpers; ++k) {
      helpers_.emplace_back([this] {
        trenka::sys::set_thread_name("ombrix Index");
        work();
      });
    }
  } catch (const std::exception&) {
    // fewer helpers: get() writes the rest
  }
}

index_samples_t::~index_samples_t() {
  next_ = shares_;  // no share is started any more
  for (std::thread& t : helpers_) t.join();
}

void index_samples_t::work() {
  double* out = out_;
  for (std::uint64_t s = next_++; s < shares_; s = next_++) {
    const std::uint64_t first = s * share_size;
    const std::uint64_t last = std::min(n_, first + share_size);
    for (std::uint64_t i = first; i < last; ++i) out[i] = static_cast<double>(i);
    const std::lock_guard lock(mutex_);
    if (++done_ == shares_) all_done_.notify_all();
  }
}

sample_block_t index_samples_t::get() {
  work();
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return done_ == shares_; });
  return std::move(block_);
}

sample_block_t allocate_touched_samples(std::uint64_t n) {
  sample_block_t block = allocate_samples(n);
  const std::uint64_t shares = (n + share_size - 1) / share_size;
  if (shares < least_touched_shares) return block;
  double* p = block.get();
  constexpr std::uint64_t page = 4096 / sizeof(double);
  run_chunks(static_cast<std::size_t>(shares), std::min<std::size_t>(max_writers, hardware_threads()),
             [&](std::size_t s) {
               const std::uint64_t last = std::min(n, (s + 1) * share_size);
               for (std::uint64_t i = s * share_size; i < last; i += page) p[i] = 0.0;
             });
  return block;
}

void hand_over(rto_t& request, std::uint64_t n, sample_block_t x, sample_block_t y) {
  if (request.x.empty() && request.y.empty()) {
    trenka::shared_vector<double> xs, ys;
    xs.assign_move(n, x.release());
    ys.assign_move(n, y.release());
    request.x.swap(xs);
    request.y.swap(ys);
    return;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    request.x.push_back(x.get()[i]);
    request.y.push_back(y.get()[i]);
  }
}

}  // namespace morvit::rd
