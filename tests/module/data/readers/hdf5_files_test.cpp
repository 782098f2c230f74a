// The opens of HDF5 files a process shares: the readers of one file share one
// open; a file written again is opened anew, with the layout it has now, once
// the loads on the old open have ended, and a wait for them lets the
// interpreter lock go, which such a load may need in order to end.
#include "module/data/readers/hdf5_files.h"

#include <H5Cpp.h>
#include <Python.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "module/data/readers/hdf5_errors.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

// h5py writes one dataset `v` of n doubles, in a process that takes no file
// lock (the reader's process holds one), and sets the modification time a
// second past the old one.
constexpr const char* writer = R"(import os, sys
import h5py
import numpy as np
path, n = sys.argv[1], int(sys.argv[2])
old = os.stat(path).st_mtime_ns if os.path.exists(path) else None
with h5py.File(path, "w") as f:
    f["v"] = np.arange(n, dtype=float)
if old is not None:
    os.utime(path, ns=(old + 10**9, old + 10**9))
)";

void write_values(const fs::path& path, int n) {
  const fs::path script = path.parent_path() / "write.py";
  ombrix::test::write_file(script, writer);
  const std::string command = "HDF5_USE_FILE_LOCKING=FALSE " + std::string(OMBRIX_PYTHON) + " '" + script.string() +
                              "' '" + path.string() + "' " + std::to_string(n);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

hsize_t length_of_v(const rd::hdf5::file_use_t& use) {
  hsize_t n = 0;
  use.file().openDataSet("/v/").getSpace().getSimpleExtentDims(&n);
  return n;
}

class HDF5SharedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    rd::hdf5::silence_library();
    path_ = ombrix::test::scratch_dir("shared") / "v.h5";
    write_values(path_, 3);
  }

  fs::path path_;
};

TEST_F(HDF5SharedFiles, ReadersOfOneFileShareOneOpen) {
  const rd::hdf5::opened_t first = rd::hdf5::open_shared(path_);
  const rd::hdf5::opened_t second = rd::hdf5::open_shared(path_);
  EXPECT_EQ(first.file, second.file);
  EXPECT_EQ(length_of_v(second.use), 3u);
}

TEST_F(HDF5SharedFiles, FileWrittenAgainIsOpenedAnewWithItsLayoutNow) {
  rd::hdf5::opened_t old = rd::hdf5::open_shared(path_);
  old.use = {};  // a reader holds the open, with no load on it
  write_values(path_, 5);
  const rd::hdf5::opened_t now = rd::hdf5::open_shared(path_);
  EXPECT_NE(now.file, old.file);
  EXPECT_NE(now.file->stamp(), old.file->stamp());
  EXPECT_EQ(length_of_v(now.use), 5u);
  // The old open is closed: its reader opens the file again at its next load.
  EXPECT_FALSE(old.file->use());
}

TEST_F(HDF5SharedFiles, NewOpenWaitsForTheLoadsOnTheOldOne) {
  rd::hdf5::opened_t old = rd::hdf5::open_shared(path_);
  std::atomic<bool> load_ended = false;
  // A load on the old open that needs the interpreter lock, which this thread
  // holds, before it can end; it goes on once the new open waits for it.
  std::thread load([&, use = std::move(old.use)]() mutable {
    while (old.file->use()) std::this_thread::yield();
    const PyGILState_STATE gil = PyGILState_Ensure();
    load_ended = true;
    PyGILState_Release(gil);
    use = {};
  });
  write_values(path_, 5);
  const rd::hdf5::opened_t now = rd::hdf5::open_shared(path_);
  EXPECT_TRUE(load_ended);
  EXPECT_EQ(length_of_v(now.use), 5u);
  load.join();
}

}  // namespace

}  // namespace morvit::test
