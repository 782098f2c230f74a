// The readers' HDF5 file driver: a dataset read from a file cut after it was
// opened fails, where the default driver hands out zeros; an open of a file
// written again reads its layout now, while an older open of it lives; and the
// library's default access list, which the MAT library opens with, has it.
#include "module/data/readers/hdf5_driver.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "module/data/readers/hdf5_errors.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

constexpr hsize_t rows = 10000;

// h5py writes one dataset `v` of n doubles 1, 2, ..., contiguous or in chunks
// of 500, in a process that takes no file lock (an open here holds one).
constexpr const char* writer = R"(import sys
import h5py
import numpy as np
path, n, chunked = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "chunked"
with h5py.File(path, "w") as f:
    f.create_dataset("v", data=np.arange(1, n + 1, dtype=float), chunks=(500,) if chunked else None)
)";

void write_values(const fs::path& path, hsize_t n, const std::string& layout) {
  const fs::path script = path.parent_path() / "write.py";
  ombrix::test::write_file(script, writer);
  const std::string command = "HDF5_USE_FILE_LOCKING=FALSE " + std::string(OMBRIX_PYTHON) + " '" + script.string() +
                              "' '" + path.string() + "' " + std::to_string(n) + " " + layout;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

H5::FileAccPropList access_of(bool strict) {
  if (strict) return H5::FileAccPropList(rd::hdf5::strict_access());
  H5::FileAccPropList list;
  H5Pset_fapl_sec2(list.getId());
  return list;
}

hsize_t length_of_v(const H5::H5File& file) {
  hsize_t n = 0;
  file.openDataSet("v").getSpace().getSimpleExtentDims(&n);
  return n;
}

struct cut_case_t {
  const char* layout;
  bool strict;
};

std::ostream& operator<<(std::ostream& out, const cut_case_t& c) {
  return out << c.layout << (c.strict ? "_strict" : "_default");
}

class HDF5DriverCut : public ::testing::TestWithParam<cut_case_t> {
 protected:
  void SetUp() override { rd::hdf5::silence_library(); }
};

TEST_P(HDF5DriverCut, ReadOfAFileCutSinceItWasOpened) {
  const cut_case_t& c = GetParam();
  const fs::path path = ombrix::test::scratch_dir("hdf5_driver") / (std::string(c.layout) + ".h5");
  write_values(path, rows, c.layout);
  const H5::H5File file(path.string(), H5F_ACC_RDONLY, H5::FileCreatPropList::DEFAULT, access_of(c.strict));
  const H5::DataSet v = file.openDataSet("v");
  ASSERT_EQ(length_of_v(file), rows);
  // The same file, cut to half its length.
  fs::resize_file(path, fs::file_size(path) / 2);
  std::vector<double> got(rows, -1.0);
  const rd::hdf5::short_reads_t before = rd::hdf5::short_reads();
  bool read = true;
  try {
    v.read(got.data(), H5::PredType::NATIVE_DOUBLE);
  } catch (const H5::Exception&) {
    read = false;
  }
  if (c.strict) {
    EXPECT_FALSE(read);
    EXPECT_EQ(rd::hdf5::short_reads().count, before.count + 1);
    EXPECT_GT(rd::hdf5::short_reads().end, fs::file_size(path));
  } else if (read) {
    // What the default driver gives for the bytes the file lost.
    EXPECT_EQ(got.back(), 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HDF5DriverCut,
                         ::testing::Values(cut_case_t{"contiguous", true}, cut_case_t{"chunked", true},
                                           cut_case_t{"contiguous", false}, cut_case_t{"chunked", false}));

// Written over in place, keeping its inode, with another length.
void write_over(const fs::path& path, hsize_t n) {
  const fs::path other = fs::path(path).concat(".other");
  write_values(other, n, "contiguous");
  std::ifstream in(other, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(HDF5Driver, AnOpenReadsTheFileAsItIsWhileAnOlderOpenLives) {
  rd::hdf5::silence_library();
  const fs::path path = ombrix::test::scratch_dir("hdf5_driver") / "rewritten.h5";
  write_values(path, 3, "contiguous");
  const H5::H5File older(path.string(), H5F_ACC_RDONLY, H5::FileCreatPropList::DEFAULT, access_of(true));
  ASSERT_EQ(length_of_v(older), 3u);
  write_over(path, 5);
  const H5::H5File now(path.string(), H5F_ACC_RDONLY, H5::FileCreatPropList::DEFAULT, access_of(true));
  EXPECT_EQ(length_of_v(now), 5u);
}

TEST(HDF5Driver, TheDefaultAccessListHasIt) {
  const H5::FileAccPropList strict(rd::hdf5::strict_access());
  EXPECT_EQ(H5Pget_driver(H5P_FILE_ACCESS_DEFAULT), H5Pget_driver(strict.getId()));
}

}  // namespace

}  // namespace morvit::test
