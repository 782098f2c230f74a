// MAT files through the MAT reader: 10 vectors of 10^6 doubles, version 5 plain
// and compressed, version 4 and version 7.3, the plain ones also of int16, and
// a structure of 100 fields of 10^5 doubles, plain and compressed. Open reads
// the variables' headers; each load reads one vector.
#include <string>

#include "bench/figure.h"
#include "bench/tree.h"
#include "module/data/readers/reader_mat.h"

namespace {

using morvit::rd::ReaderMAT;
using ombrix::bench::leaves;
using ombrix::bench::load;

constexpr std::size_t variables = 10;
constexpr std::size_t samples = 1'000'000;
constexpr std::size_t fields = 100;
constexpr std::size_t field_samples = 100'000;

bool open(const std::string& file) {
  ReaderMAT reader(file);
  reader.scan();
  return leaves(reader).size() == variables;
}

bool load_one(const std::string& file) {
  ReaderMAT reader(file);
  reader.scan();
  return load(reader, "s3") == samples;
}

// Every leaf, one load each; the samples of all.
std::size_t load_all(const std::string& file) {
  ReaderMAT reader(file);
  reader.scan();
  std::size_t total = 0;
  for (const auto& name : leaves(reader)) total += load(reader, name);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(
      argc, argv,
      {
          {"mat_v5.open", 3, [](const std::string& data) { return open(data + "/vectors.mat"); }},
          {"mat_v5.load_one", 3, [](const std::string& data) { return load_one(data + "/vectors.mat"); }},
          {"mat_v5.load_all", 3,
           [](const std::string& data) { return load_all(data + "/vectors.mat") == variables * samples; }},
          {"mat_v5z.load_one", 3, [](const std::string& data) { return load_one(data + "/vectors_z.mat"); }},
          {"mat_v5z.load_all", 3,
           [](const std::string& data) { return load_all(data + "/vectors_z.mat") == variables * samples; }},
          {"mat_v5z_fields.load_all", 3,
           [](const std::string& data) { return load_all(data + "/fields_z.mat") == fields * field_samples; }},
          {"mat_v5_i16.load_all", 3,
           [](const std::string& data) { return load_all(data + "/vectors_i16.mat") == variables * samples; }},
          {"mat_v5_fields.load_all", 3,
           [](const std::string& data) { return load_all(data + "/fields.mat") == fields * field_samples; }},
          {"mat_v4.load_all", 3,
           [](const std::string& data) { return load_all(data + "/vectors_v4.mat") == variables * samples; }},
          {"mat_v73.load_all", 3,
           [](const std::string& data) { return load_all(data + "/vectors_v73.mat") == variables * samples; }},
      });
}
