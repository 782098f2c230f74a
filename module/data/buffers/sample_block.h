#pragma once
// A malloc block of doubles that a reader fills in place and then hands to
// trenka::shared_vector<double>::assign_move, so a series is written once.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>

#include "platform/os/large_block.h"

namespace morvit::rd {

struct free_block_t {
  void operator()(double* p) const { std::free(p); }
};
using sample_block_t = std::unique_ptr<double, free_block_t>;

inline sample_block_t allocate_samples(std::uint64_t n) {
  if (n > std::numeric_limits<std::uint64_t>::max() / sizeof(double)) throw std::bad_alloc();
  sample_block_t block(static_cast<double*>(ombrix::os::allocate_large_block(n * sizeof(double))));
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace morvit::rd
