#pragma once
// The numbers of a MAT 7.3 variable, an HDF5 dataset behind the file's MAT
// header, read through the HDF5 library with the reader's own file driver
// (hdf5_driver.h): a read the file cannot fill fails instead of giving zeros.
// The dataset's shape must be the listed dimensions reversed (the data are
// column-major), and a contiguous dataset must lie inside the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/mat_numbers.h"

namespace morvit::rd {

struct v73_read_t {
  listed_read_t status = listed_read_t::whole;
  std::string message;    // the library's, when it refused the read (other_layout)
  std::uint64_t end = 0;  // where the bytes that a cut read asked for end in the file
};

// The numbers picked of the variable whose dataset is at `dataset` in the
// version 7.3 file `file` (of `file_size` bytes), listed with `dims`, each as
// T, into out. other_element when the dataset there is not of those
// dimensions or holds no numbers; a structure array's field (a dataset of
// references) is read through its first reference.
template <typename T>
v73_read_t read_v73_numbers(const std::filesystem::path& file, std::uint64_t file_size, const std::string& dataset,
                            std::span<const std::size_t> dims, const number_pick_t& pick, T* out);

}  // namespace morvit::rd
