// One 64-word parameter decoded from a 100 MB .dfd recording, beside two
// baselines of our own: reading the file's bytes in the same 4096-byte blocks
// (time goal: decoding within 2x), and holding the samples plus one block
// (memory goal: decoding needs no more).
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figure.h"
#include "plugins/fdr/dfd_decoder.h"
#include "plugins/fdr/file_handle.h"
#include "plugins/fdr/table_reader.h"

namespace {

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kWords = 64;

using fdrdeck::open_file;

std::string recording(const std::string& data) { return data + "/flight100.dfd"; }

std::size_t expected_samples(const std::string& data) {
  return std::filesystem::file_size(recording(data)) / kBlock * kWords;
}

bool decode_one(const std::string& data) {
  std::vector<fdrdeck::Parameter> parameters;
  const auto table = open_file((data + "/flight100.tsv").c_str(), "rb");
  if (!table || !fdrdeck::read_table(table.get(), parameters).empty() || parameters.size() != 1) return false;
  fdrdeck::read_dfd(parameters[0], recording(data).c_str());
  return parameters[0].values.size() == expected_samples(data);
}

bool read_bytes(const std::string& data) {
  const auto file = open_file(recording(data).c_str(), "rb");
  std::array<unsigned char, kBlock> block;
  std::size_t blocks = 0, check = 0;
  while (file && std::fread(block.data(), 1, kBlock, file.get()) == kBlock) ++blocks, check += block[23];
  return blocks * kWords == expected_samples(data) && check == 2 * blocks;
}

bool samples_and_block(const std::string& data) {
  const std::size_t n = expected_samples(data);
  std::vector<double> times(n, 1.0), values(n, 1.0);
  std::array<unsigned char, kBlock> block{};
  return times.size() == n && values.size() == n && block[0] == 0;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"dfd.decode", 5, decode_one},
                                {"dfd.decode/read_bytes", 5, read_bytes},
                                {"dfd.decode/samples_block", 5, samples_and_block},
                            });
}
