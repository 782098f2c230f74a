#include "module/data/buffers/sample_index.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <thread>
#include <utility>

#include "base/services/lasting.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/text_chunks.h"

namespace morvit::rd {

namespace {

// One share of the index: a few huge pages, so shares fault in their own pages.
constexpr std::uint64_t share_size = std::uint64_t{1} << 18;
// Source buffers of x by key, named without being held. A buffer a holder
// wrote into (which made it forget its source) is not handed out again.
template <typename Key>
class source_cache_t {
 public:
  trenka::shared_vector<double> find(const Key& key) {
    const std::lock_guard lock(mutex_);
    const auto it = kept_.find(key);
    if (it == kept_.end()) return {};
    trenka::shared_vector<double> v = it->second.lock();
    if (!v.empty() && !is_source(v)) v.reset();
    return v;
  }
  // v becomes a source buffer, handed out for key from then on.
  void keep(const Key& key, const trenka::shared_vector<double>& v) {
    keep_source(v);
    const std::lock_guard lock(mutex_);
    std::erase_if(kept_, [](const auto& entry) { return entry.second.expired(); });
    kept_.insert_or_assign(key, trenka::weak_shared_vector<double>(v));
  }
  bool names(const Key& key, const trenka::shared_vector<double>& v) {
    const std::lock_guard lock(mutex_);
    const auto it = kept_.find(key);
    return it != kept_.end() && it->second.names(v);
  }

 private:
  std::mutex mutex_;
  std::map<Key, trenka::weak_shared_vector<double>> kept_;
};

source_cache_t<std::uint64_t>& index_cache() {
  static auto& c = trenka::lasting<source_cache_t<std::uint64_t>>();
  return c;
}

source_cache_t<std::pair<std::uint64_t, std::uint32_t>>& times_cache() {
  static auto& c = trenka::lasting<source_cache_t<std::pair<std::uint64_t, std::uint32_t>>>();
  return c;
}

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
  helpers_.start(
      static_cast<std::size_t>(helpers), [this] { work(); }, "ombrix Index");
}

index_samples_t::~index_samples_t() {
  next_ = shares_;  // no share is started any more
  helpers_.finish();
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

shared_index_t::shared_index_t(std::uint64_t n) : n_(n), kept_(index_cache().find(n)) {
  if (kept_.empty() && n > 0) written_ = std::make_unique<index_samples_t>(n);
}

trenka::shared_vector<double> shared_index_t::get() {
  if (!written_) return std::move(kept_);
  trenka::shared_vector<double> x;
  x.assign_move(n_, written_->get().release());
  written_.reset();
  index_cache().keep(n_, x);
  return x;
}

trenka::shared_vector<double> shared_index(std::uint64_t n) {
  // One build at a time: two holders asking at once get the one buffer.
  const std::lock_guard lock(trenka::index_build_mutex());
  return shared_index_t(n).get();
}

bool is_shared_index(const trenka::shared_vector<double>& v) {
  return v.stored() != nullptr && index_cache().names(v.size(), v);
}

bool same_samples(const trenka::shared_vector<double>& a, const trenka::shared_vector<double>& b) {
  if (a.same_buffer(b)) return true;
  if (a.size() != b.size()) return false;
  if (a.deferred()) return is_shared_index(b) && is_source(b);
  if (b.deferred()) return is_shared_index(a) && is_source(a);
  return false;
}

trenka::shared_vector<double> shared_sample_times(std::uint64_t n, std::uint32_t rate) {
  if (n == 0) return {};
  // One build at a time, as for the index: two loads asking at once get one buffer.
  const std::lock_guard lock(trenka::index_build_mutex());
  const auto key = std::make_pair(n, rate);
  trenka::shared_vector<double> x = times_cache().find(key);
  if (!x.empty()) return x;
  // One rounding per sample: k × (1 / rate) rounds twice and puts some
  // times one ulp off k / rate.
  const auto per_second = static_cast<double>(rate);
  sample_block_t block = allocate_samples(n);
  for (std::uint64_t k = 0; k < n; ++k) block.get()[k] = static_cast<double>(k) / per_second;
  x.assign_move(n, block.release());
  times_cache().keep(key, x);
  return x;
}

namespace {
// Every deferred index of the data layer resolves to the one shared buffer.
const bool builder_installed = (trenka::set_index_builder(&shared_index), true);
}  // namespace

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

void hand_over(rto_t& request, std::uint64_t n, sample_block_t y) {
  if (request.x.empty() && request.y.empty()) {
    trenka::shared_vector<double> ys;
    ys.assign_move(n, y.release());
    request.x = trenka::shared_vector<double>::index(n);
    request.y.swap(ys);
    return;
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    request.x.push_back(static_cast<double>(i));
    request.y.push_back(y.get()[i]);
  }
}

}  // namespace morvit::rd
