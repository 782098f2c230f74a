// A MAT version 5 file of 10 vectors of 10^6 doubles through the MAT reader.
// Open reads the variables' headers; each load reads one vector.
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

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"mat_v5.open", 3,
                                 [](const std::string& data) {
                                   ReaderMAT reader(data + "/vectors.mat");
                                   reader.scan();
                                   return leaves(reader).size() == variables;
                                 }},
                                {"mat_v5.load_one", 3,
                                 [](const std::string& data) {
                                   ReaderMAT reader(data + "/vectors.mat");
                                   reader.scan();
                                   return load(reader, "s3") == samples;
                                 }},
                                {"mat_v5.load_all", 3,
                                 [](const std::string& data) {
                                   ReaderMAT reader(data + "/vectors.mat");
                                   reader.scan();
                                   std::size_t total = 0;
                                   for (const auto& name : leaves(reader)) total += load(reader, name);
                                   return total == variables * samples;
                                 }},
                            });
}
