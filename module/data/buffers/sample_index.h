#pragma once
// The sample index 0, 1, 2, ... that readers without a time axis give as x
// (deferred: built and shared on first read), and the hand-over of a reader's two filled blocks to a load request.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "module/data/buffers/sample_block.h"
#include "module/data/readers/helpers.h"
#include "module/data/readers/reader.h"

namespace morvit::rd {

// Writes 0, 1, ..., n - 1 into a block of its own. A large block is started
// at once on other threads, so the caller can read its values meanwhile; get()
// writes whatever part no helper has taken yet on the calling thread, so a
// helper that is slow to be scheduled costs at most its one share.
class index_samples_t {
 public:
  explicit index_samples_t(std::uint64_t n);
  ~index_samples_t();
  index_samples_t(const index_samples_t&) = delete;
  index_samples_t& operator=(const index_samples_t&) = delete;

  // The whole block; once only.
  sample_block_t get();

 private:
  void work();

  std::uint64_t n_;
  std::uint64_t shares_;
  sample_block_t block_;
  double* out_;  // the block's memory, which helpers write to while get() may hand the block on
  std::atomic<std::uint64_t> next_{0};
  std::uint64_t done_ = 0;  // shares written, under mutex_
  std::mutex mutex_;
  std::condition_variable all_done_;
  helpers_t helpers_;
};

// The sample index of n samples as x: the one buffer of that length some
// holder still keeps, else written anew (on helpers from construction, as
// index_samples_t) and kept as a source buffer for the next loads.
class shared_index_t {
 public:
  explicit shared_index_t(std::uint64_t n);

  // Once only.
  trenka::shared_vector<double> get();

 private:
  std::uint64_t n_;
  trenka::shared_vector<double> kept_;
  std::unique_ptr<index_samples_t> written_;
};

// The buffer every deferred index of n samples resolves to: the one
// shared_index_t gives, looked up and built under the lock of deferred builds.
// The data layer installs it as the shared vectors' index builder.
trenka::shared_vector<double> shared_index(std::uint64_t n);
// Whether v holds the shared index buffer of its length.
bool is_shared_index(const trenka::shared_vector<double>& v);
// Whether a and b hold the same samples of one buffer: the same buffer, or a
// deferred index and the shared index buffer it resolves to.
bool same_samples(const trenka::shared_vector<double>& a, const trenka::shared_vector<double>& b);

// The sample times 0, 1/rate, 2/rate, ... of n samples, each the double
// nearest to k / rate: the one buffer of
// that length and rate some holder still keeps (a source buffer), else
// written anew.
trenka::shared_vector<double> shared_sample_times(std::uint64_t n, std::uint32_t rate);

// A block of n samples whose pages a few threads have touched, so that the
// first writes into it (a library's read) find them mapped.
sample_block_t allocate_touched_samples(std::uint64_t n);

// Gives the request the sample index as x (not stored until read) and y, n
// samples each: taken over whole (y accounted in the memory budget) when the
// request is still empty, appended otherwise.
void hand_over(rto_t& request, std::uint64_t n, sample_block_t y);

}  // namespace morvit::rd
