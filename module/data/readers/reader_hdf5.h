#pragma once
// Reader of HDF5 files: the tree of groups and datasets, full names as slash
// paths ("/engine/temp/"), every dataset loaded with its sample index as x.
// Text datasets become numbers through the tag table. The readers of one file
// share one open of it (hdf5_files.h), through the reader's file driver, which
// fails a read that the file cannot fill (hdf5_driver.h); a file written anew
// since scan is checked, opened and listed again, and the dataset found by its
// full name (file_watch.h). Each load reads while the open's file keeps the
// stamp it was opened with (read_as_listed), or reads once more from the file
// as it is.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/reader.h"

namespace H5 {
class H5File;
class Group;
class DataSet;
class PredType;
class DataType;
}  // namespace H5

namespace morvit::rd {

namespace hdf5 {
class shared_file_t;
class file_use_t;
}  // namespace hdf5

class ReaderHDF5 : public Reader {
 public:
  explicit ReaderHDF5(std::filesystem::path path);
  ~ReaderHDF5() override;

  void scan() override;
  void load(rto_t& request) override;

 private:
  // The open of the file this reader listed; null before scan.
  std::shared_ptr<hdf5::shared_file_t> file();
  void set_file(std::shared_ptr<hdf5::shared_file_t> file);
  // Loads the request from this reader's open of the file, as listed; false
  // when the dataset's type class has no read.
  bool load_listed(rto_t& request);
  // Loads the request's dataset from the open in use (of a file of
  // `file_size` bytes); false when its type class has no read.
  bool load_from(rto_t& request, const hdf5::file_use_t& use, std::uint64_t file_size);
  void load_integer(rto_t& request, const H5::DataSet& dataset, std::uint64_t file_size);
  template <typename T>
  void read_numeric(rto_t& request, const H5::DataSet& dataset, const H5::PredType& memory_type,
                    std::uint64_t file_size);
  void read_text_variable(rto_t& request, const H5::DataSet& dataset);
  void read_text_fixed(rto_t& request, const H5::DataSet& dataset, const H5::DataType& memory_type);

  std::mutex file_mutex_;  // loads run side by side
  std::shared_ptr<hdf5::shared_file_t> hdf5_file_;
  file_stamp_t listed_;  // the stamp of the file the scan listed
  file_watch_t watch_;
};

}  // namespace morvit::rd
