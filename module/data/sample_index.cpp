#include "module/data/sample_index.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "base/services/sys.h"

namespace morvit::rd {

namespace {

// Below this the index is written at once on the calling thread: a thread
// would cost more than it saves.
constexpr std::uint64_t threaded_from = std::uint64_t{1} << 18;
// Writing is memory-bound: more writers than this gain nothing.
constexpr unsigned max_writers = 4;

void write_index(double* out, std::uint64_t first, std::uint64_t last) {
  for (std::uint64_t i = first; i < last; ++i) out[i] = static_cast<double>(i);
}

sample_block_t index_block(std::uint64_t n) {
  sample_block_t block = allocate_samples(n);
  double* out = block.get();
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::uint64_t writers = n < threaded_from ? 1 : std::min(hardware, max_writers);
  const std::uint64_t share = (n + writers - 1) / writers;
  std::vector<std::thread> helpers;
  for (std::uint64_t k = 1; k < writers; ++k) {
    const std::uint64_t first = std::min(n, k * share);
    const std::uint64_t last = std::min(n, first + share);
    try {
      helpers.emplace_back([out, first, last] {
        trenka::sys::set_thread_name("ombrix Index");
        write_index(out, first, last);
      });
    } catch (const std::system_error&) {
      write_index(out, first, last);  // no thread to be had: written here
    }
  }
  write_index(out, 0, std::min(n, share));
  for (std::thread& t : helpers) t.join();
  return block;
}

}  // namespace

std::future<sample_block_t> index_samples(std::uint64_t n) {
  if (n >= threaded_from) {
    try {
      return std::async(std::launch::async, index_block, n);
    } catch (const std::system_error&) {
      // no thread to be had: written when asked for
    }
  }
  return std::async(std::launch::deferred, index_block, n);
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
