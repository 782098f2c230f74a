// HDF5 through the HDF5 reader: one dataset of 10^7 doubles, and a file of
// 10^4 datasets of 100 doubles in 100 groups. Open lists the variables; the
// loads open the file too. A file is walked by the check program once, on its
// first open in a process: check is that walk. One group of 10^3 and of
// 2*10^4 datasets in each layout h5py writes a big group in (the newest
// format, creation order tracked, the default): listing it costs the same per
// member at either size.
#include <string>
#include <utility>
#include <vector>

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

// The open and the check of one group of `count` datasets in `layout`.
std::vector<ombrix::bench::figure_t> wide_group(const std::string& tag, std::size_t count, const std::string& layout) {
  const std::string file = "/wide_" + tag + "_" + layout + ".h5";
  const std::string figure = "hdf5_wide_" + tag + "." + layout;
  return {{figure + ".open", 3,
           [=](const std::string& data) {
             ReaderHDF5 reader(data + file);
             reader.scan();
             return leaves(reader).size() == count;
           }},
          {figure + ".check", 3, [=](const std::string& data) {
             morvit::rd::run_hdf5_check(data + file);
             return true;
           }}};
}

std::vector<ombrix::bench::figure_t> figures() {
  std::vector<ombrix::bench::figure_t> all = {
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
  };
  for (const char* layout : {"latest", "track_order", "default"}) {
    for (const auto& [tag, count] : {std::pair<const char*, std::size_t>{"1e3", 1'000}, {"2e4", 20'000}}) {
      for (auto& f : wide_group(tag, count, layout)) all.push_back(std::move(f));
    }
  }
  return all;
}

}  // namespace

int main(int argc, char** argv) { return ombrix::bench::run(argc, argv, figures()); }
