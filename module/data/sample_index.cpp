#include "module/data/sample_index.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "base/services/sys.h"

namespace morvit::rd {

namespace {

// One share of the index: a few huge pages, so shares fault in their own pages.
constexpr std::uint64_t share_size = std::uint64_t{1} << 18;
// Writing is memory-bound: more writers than this gain nothing.
constexpr unsigned max_writers = 4;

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
