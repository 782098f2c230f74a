/*
 * Reads a rank-2, one-column text dataset in blocks of rows. The constructor checks the shape and
 * builds a memory space of block_rows by one. Each call to next reads the block at offset_ into
 * the caller's staging buffer and moves offset_ past it. Callers loop on next until done().
 */
#include "module/data/readers/hdf5_blocks.h"

#include <stdexcept>
#include <string>

namespace morvit::rd::hdf5 {

TextBlocks::TextBlocks(const H5::DataSet& dataset, std::string_view full_name)
    : dataset_(dataset), file_space_(dataset.getSpace()) {
  const int found = file_space_.getSimpleExtentNdims();
  if (found != rank) throw std::runtime_error("Rank '" + std::to_string(found) + "' is not supported");
  file_space_.getSimpleExtentDims(dims_);
  // Several columns would not fit the staging buffer and are no single text.
  if (dims_[1] != 1) {
    throw std::runtime_error("Text dataset '" + std::string(full_name) + "' has " + std::to_string(dims_[1]) +
                             " columns where one is supported");
  }
  count_[0] = block_rows;
  count_[1] = 1;
  memory_space_ = H5::DataSpace(rank, count_);
}

hsize_t TextBlocks::next(void* staging, const H5::DataType& memory_type, const H5::DSetMemXferPropList& transfer) {
  // The last block is cut to the rows left. For 10000 rows the blocks are 4096, 4096 and 1808; a
  // further call sets count_ to 0, reads nothing and returns 0, as does any call on an empty
  // column.
  if (offset_[0] + count_[0] > dims_[0]) count_[0] = dims_[0] - offset_[0];
  if (count_[0] > 0) {
    const hsize_t zero[2] = {0, 0};
    // The memory selection is set again on each call because count_ may have shrunk, so only the
    // first count_ rows of staging are filled.
    memory_space_.selectHyperslab(H5S_SELECT_SET, count_, zero);
    file_space_.selectHyperslab(H5S_SELECT_SET, count_, offset_);
    dataset_.read(staging, memory_type, memory_space_, file_space_, transfer);
  }
  offset_[0] += count_[0];
  return count_[0];
}

}  // namespace morvit::rd::hdf5
