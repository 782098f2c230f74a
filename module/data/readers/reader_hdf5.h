#pragma once
// Reader of HDF5 files: the tree of groups and datasets, full names as slash
// paths ("/engine/temp/"), every dataset loaded with its sample index as x.
// Text datasets become numbers through the tag table.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "module/data/readers/reader.h"

namespace H5 {
class H5File;
class Group;
class DataSet;
class PredType;
class DataType;
}  // namespace H5

namespace morvit::rd {

class ReaderHDF5 : public Reader {
 public:
  explicit ReaderHDF5(std::filesystem::path path);
  ~ReaderHDF5() override;

  void scan() override;
  void load(rto_t& request) override;

 private:
  void load_integer(rto_t& request, const H5::DataSet& dataset);
  template <typename T>
  void read_numeric(rto_t& request, const H5::DataSet& dataset, const H5::PredType& memory_type);
  void read_text_variable(rto_t& request, const H5::DataSet& dataset);
  void read_text_fixed(rto_t& request, const H5::DataSet& dataset, const H5::DataType& memory_type);

  std::unique_ptr<H5::H5File> hdf5_file_;
};

}  // namespace morvit::rd
