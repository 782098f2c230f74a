#pragma once
// Text datasets are read in blocks of rows through one staging buffer, however
// long they are: by the reader, and by the check program for variable-length
// texts. A text dataset is a column: rank 2, one text per row.
#include <H5Cpp.h>

#include <string_view>

namespace morvit::rd::hdf5 {

inline constexpr hsize_t block_rows = 4096;

// Walks a text column in blocks of block_rows rows; the loop runs at least
// once, also for no rows.
class TextBlocks {
 public:
  // Throws std::runtime_error naming the rank, or the dataset and its column
  // count, when the dataset is no column.
  TextBlocks(const H5::DataSet& dataset, std::string_view full_name);

  hsize_t rows() const { return dims_[0]; }
  bool done() const { return offset_[0] >= dims_[0]; }
  const H5::DataSpace& memory_space() const { return memory_space_; }

  // Reads the next block into staging (room for block_rows elements of the
  // memory type); returns its row count.
  hsize_t next(void* staging, const H5::DataType& memory_type,
               const H5::DSetMemXferPropList& transfer = H5::DSetMemXferPropList::DEFAULT);

 private:
  static constexpr int rank = 2;
  const H5::DataSet& dataset_;
  H5::DataSpace file_space_;
  H5::DataSpace memory_space_;
  hsize_t dims_[2] = {0, 0};
  hsize_t count_[2] = {0, 0};
  hsize_t offset_[2] = {0, 0};
};

}  // namespace morvit::rd::hdf5
