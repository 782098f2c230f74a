#pragma once
// The HDF5 readers of one file share one open of it, through the reader's file
// driver (hdf5_driver.h), kept in a process-wide table with the stamp the file
// had, and an open of a file that the table holds with another stamp first
// closes the old open, once the loads on it have ended. A file written within
// a tick is opened once that tick has passed (file_stamp.h).
//
//   open_shared(path) -> check of the file as it is (hdf5_check.h)
//                     -> the table's open of that stamp, or: the open of
//                        another stamp closed, the file opened, and the stamp
//                        of the file opened compared with the checked one
//                        (checked again when they differ)
//   a load            -> file.use(): holds the open until the load ends;
//                        empty once the open was closed
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include "module/data/readers/file_stamp.h"
#include "module/data/readers/file_watch.h"

namespace H5 {
class H5File;
}

namespace morvit::rd::hdf5 {

class shared_file_t;

// A load or walk in progress on a shared open: the open is not closed while
// it lives.
class file_use_t {
 public:
  file_use_t() = default;
  explicit file_use_t(shared_file_t* file) : file_(file) {}
  file_use_t(file_use_t&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  file_use_t& operator=(file_use_t&& other) noexcept;
  file_use_t(const file_use_t&) = delete;
  file_use_t& operator=(const file_use_t&) = delete;
  ~file_use_t();

  explicit operator bool() const { return file_ != nullptr; }
  const H5::H5File& file() const;

 private:
  shared_file_t* file_ = nullptr;
};

// One open of a file by the library, shared by the readers of that file.
class shared_file_t {
 public:
  shared_file_t(std::unique_ptr<H5::H5File> file, const listing_stamp_t& listing, int descriptor);
  ~shared_file_t();
  shared_file_t(const shared_file_t&) = delete;
  shared_file_t& operator=(const shared_file_t&) = delete;

  // The stamp of the file when it was opened (and checked), and whether it
  // was settled then.
  const file_stamp_t& stamp() const { return listing_.stamp; }
  const listing_stamp_t& listing() const { return listing_; }
  // The descriptor the library reads the file through.
  int descriptor() const { return descriptor_; }
  // Empty once the open is closing or closed.
  file_use_t use();

 private:
  friend class file_use_t;
  friend class open_files_t;

  void end_use();
  // Refuses new uses, waits for those in progress, and closes the file.
  void close();

  std::unique_ptr<H5::H5File> file_;
  const listing_stamp_t listing_;
  const int descriptor_;
  std::uint64_t serial_ = 0;  // which of the table's opens of the file this is
  std::mutex mutex_;
  std::condition_variable idle_;
  unsigned uses_ = 0;
  bool closing_ = false;
};

// A shared open of the file at `path` and a use of it, for a reader's scan.
struct opened_t {
  std::shared_ptr<shared_file_t> file;
  file_use_t use;
};

// The file at `path`, checked, from the table or opened anew. Throws the
// check's errors, the library's (H5::Exception), or trenka::exc::error_t
// "Cannot read file '…': …" when the file keeps changing while it is opened.
opened_t open_shared(const std::filesystem::path& path);

}  // namespace morvit::rd::hdf5
