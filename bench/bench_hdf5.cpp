// HDF5 through the HDF5 reader: one dataset of 10^7 doubles, and a file of
// 10^4 datasets of 100 doubles in 100 groups. Open lists the variables; the
// loads open the file too. A file is walked by the check program once, on its
// first open in a process: check is that walk.
#include <string>

#include "bench/figure.h"
#include "bench/tree.h"
#include "module/data/readers/hdf5_check.h"
#include "module/data/readers/reader_hdf5.h"

namespace {

using morvit::rd::ReaderHDF5;
using ombrix::bench::leaves;
using ombrix::bench::load;

constexpr std::size_t big_samples = 10'000'000;
constexpr std::size_t small_count = 10'000;
constexpr std::size_t small_samples = 100;

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"hdf5_1e7.open", 5,
                                 [](const std::string& data) {
                                   ReaderHDF5 reader(data + "/series.h5");
                                   reader.scan();
                                   return leaves(reader).size() == 1;
                                 }},
                                {"hdf5_1e7.load_one", 5,
                                 [](const std::string& data) {
                                   ReaderHDF5 reader(data + "/series.h5");
                                   reader.scan();
                                   return load(reader, "/value/") == big_samples;
                                 }},
                                {"hdf5_1e4.open", 3,
                                 [](const std::string& data) {
                                   ReaderHDF5 reader(data + "/small.h5");
                                   reader.scan();
                                   return leaves(reader).size() == small_count;
                                 }},
                                {"hdf5_1e4.check", 3,
                                 [](const std::string& data) {
                                   morvit::rd::run_hdf5_check(data + "/small.h5");
                                   return true;
                                 }},
                                {"hdf5_1e4.load_one", 3,
                                 [](const std::string& data) {
                                   ReaderHDF5 reader(data + "/small.h5");
                                   reader.scan();
                                   return load(reader, leaves(reader).front()) == small_samples;
                                 }},
                                {"hdf5_1e4.load_all", 3,
                                 [](const std::string& data) {
                                   ReaderHDF5 reader(data + "/small.h5");
                                   reader.scan();
                                   std::size_t total = 0;
                                   for (const auto& name : leaves(reader)) total += load(reader, name);
                                   return total == small_count * small_samples;
                                 }},
                            });
}
