#pragma once
// The sample index 0, 1, 2, ... that readers without a time axis give as x,
// and the hand-over of a reader's two filled blocks to a load request.
#include <cstdint>
#include <future>

#include "module/data/reader.h"
#include "module/data/sample_block.h"

namespace morvit::rd {

// Starts writing 0, 1, ..., n - 1 into a block of its own; large blocks are
// written on other threads (several at once), so the caller can read its
// values meanwhile. get() gives the block, or rethrows std::bad_alloc.
std::future<sample_block_t> index_samples(std::uint64_t n);

// Gives the request x and y, n samples each: taken over whole (accounted in
// the memory budget) when the request is still empty, appended otherwise.
void hand_over(rto_t& request, std::uint64_t n, sample_block_t x, sample_block_t y);

}  // namespace morvit::rd
