#pragma once
// A file driver for the HDF5 library over its default one (sec2), registered
// once per process. It opens, sizes, locks and closes files through the
// default driver and reads them itself: a read that gets fewer bytes than it
// asked for fails, where the default driver fills the rest with zeros and
// reports success. Each open is a file of its own to the library, so that an
// open of a file written again since another open of it never reads through
// the layout that one cached.
//
// The library's default file access list takes the driver too, so that the
// files other libraries open through it (the MAT library's version 7.3 files)
// are read the same way.
#include <hdf5.h>

#include <cstdint>

namespace morvit::rd::hdf5 {

// A file access property list with the driver; it lives for the process.
hid_t strict_access();

// The reads of this thread that got fewer bytes than asked: how many so far,
// and where the last of them was to end in the file.
struct short_reads_t {
  std::uint64_t count = 0;
  std::uint64_t end = 0;
};
short_reads_t short_reads();

}  // namespace morvit::rd::hdf5
