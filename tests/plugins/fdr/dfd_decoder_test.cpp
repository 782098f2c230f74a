#include "plugins/fdr/dfd_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugins/fdr/fdr_support.h"

namespace fdrdeck::test {

namespace {

std::string flight() { return (dfd_dir() / "flight.dfd").string(); }

class WriterFiles : public ::testing::TestWithParam<const char*> {};

// Every parameter of the writer's table decodes to the samples it encoded:
// sync filtering, assembly over components, sign, scale and sample times.
TEST_P(WriterFiles, DecodeToTheEncodedSamples) {
  const table_t table = read_table_file(dfd_dir() / GetParam());
  EXPECT_EQ(table.notes, "");
  std::vector<std::string> names;
  for (const Parameter& p : table.parameters) names.push_back(p.name);
  ASSERT_EQ(names, oracle().at("names").get<std::vector<std::string>>());
  for (Parameter p : table.parameters) {
    SCOPED_TRACE(p.name);
    const nlohmann::json& want = oracle().at("parameters").at(p.name);
    EXPECT_EQ(p.components[0].words, want.at("words").get<std::vector<uint32_t>>());
    EXPECT_EQ(p.rate, want.at("rate").get<double>());
    EXPECT_EQ(p.scale, want.at("scale").get<double>());
    EXPECT_EQ(p.sign_mode == kTwosComplement, want.at("signed").get<bool>());
    read_dfd(p, flight().c_str());
    EXPECT_EQ(p.times, want.at("times").get<std::vector<double>>());
    EXPECT_EQ(p.values, want.at("values").get<std::vector<double>>());
  }
}

INSTANTIATE_TEST_SUITE_P(Fdr, WriterFiles, ::testing::Values("table.tsv", "table_crlf.tsv"),
                         [](const auto& info) {
                           return info.param == std::string("table.tsv") ? "lf" : "crlf";
                         });

Parameter one_parameter(const std::string& body) {
  table_t table = read_body(body);
  EXPECT_EQ(table.parameters.size(), 1u);
  return table.parameters.empty() ? Parameter{} : table.parameters[0];
}

// A block of type 2 whose data opens with the given bytes, the rest zero.
std::string block_with(const std::string& data, unsigned char check = 0) {
  std::string block(4096, '\0');
  block[10] = 7;                                       // 7 s
  block[14] = static_cast<char>(0xF4), block[15] = 1;  // 500 ms
  block[22] = static_cast<char>(check);
  block[23] = 2;
  block.replace(24, data.size(), data);
  return block;
}

struct bytes_case_t {
  const char* label;
  std::string file;
  std::vector<double> times;
  std::vector<double> values;
};

void PrintTo(const bytes_case_t& c, std::ostream* os) { *os << c.label; }

const std::string kPair = "\x47\x52\x5B";

const std::vector<bytes_case_t> kBytesCases = {
    {"words_0_and_1", block_with(kPair), {7.5, 8.0}, {0x247, 0x5B5}},
    {"tail_of_4000_bytes", block_with(kPair) + block_with(kPair).substr(0, 4000), {7.5, 8.0}, {0x247, 0x5B5}},
    {"check_byte_4_kept", block_with(kPair, 4), {7.5, 8.0}, {0x247, 0x5B5}},
    {"check_byte_5_skipped", block_with(kPair, 5), {}, {}},
    {"only_a_tail", block_with(kPair).substr(0, 4000), {}, {}},
    {"empty_file", "", {}, {}},
};

class BlockBytes : public ::testing::TestWithParam<bytes_case_t> {};

TEST_P(BlockBytes, Decode) {
  const bytes_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("dfd") / "one.dfd";
  ombrix::test::write_file(path, c.file);
  Parameter p = one_parameter(line({.words = "1,2", .name = "PAIR"}));
  read_dfd(p, path.c_str());
  EXPECT_EQ(p.times, c.times);
  EXPECT_EQ(p.values, c.values);
}

INSTANTIATE_TEST_SUITE_P(Fdr, BlockBytes, ::testing::ValuesIn(kBytesCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A block of type 2 holding the given 12-bit words (0-based number -> value),
// every other word 0.
std::string block_of_words(const std::vector<std::pair<uint32_t, uint32_t>>& words) {
  std::string data(4072, '\0');
  for (const auto& [w, v] : words) {
    const std::size_t at = w + w / 2;
    auto pair = static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
                static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8;
    pair = (w & 1u) != 0 ? (pair & 0x000Fu) | v << 4 : (pair & 0xF000u) | v;
    data[at] = static_cast<char>(pair & 0xFF);
    data[at + 1] = static_cast<char>(pair >> 8);
  }
  return block_with(data);
}

struct sign_case_t {
  const char* label;
  int lines;  // BNR lines of 3 bits each; a fourth merges into component 2
  double value;
};

void PrintTo(const sign_case_t& c, std::ostream* os) { *os << c.label; }

class SignBit : public ::testing::TestWithParam<sign_case_t> {};

// Raw 0b100'010'111 (279) from three words of 3 bits. The sign bit sits at
// the top of the total bits of every line read, so a merged fourth line's
// bits move it above the decoded ones.
TEST_P(SignBit, SitsAtTheTopOfEveryLineRead) {
  const sign_case_t& c = GetParam();
  std::string body;
  for (int k = 0; k < c.lines; ++k) {
    body += line({.words = std::to_string(2 + k), .name = "BNR4", .top = "20", .sign = "29-17", .bits = "3-1",
                  .type = "BNR", .range = "8"});
  }
  Parameter p = one_parameter(body);
  ASSERT_EQ(p.sign_mode, kTwosComplement);
  const auto path = ombrix::test::scratch_dir("dfd") / "sign.dfd";
  ombrix::test::write_file(path, block_of_words({{0, 0x247}, {1, 4}, {2, 2}, {3, 7}}));
  read_dfd(p, path.c_str());
  EXPECT_EQ(p.values, std::vector<double>{c.value});
}

INSTANTIATE_TEST_SUITE_P(Fdr, SignBit,
                         ::testing::Values(sign_case_t{"three_lines_nine_bits", 3, 279.0 - 512.0},
                                           sign_case_t{"four_lines_twelve_bits", 4, 279.0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DfdDecoder, MissingFileGivesNoSamplesAndIsReadLater) {
  const auto path = ombrix::test::scratch_dir("dfd") / "later.dfd";
  Parameter p = one_parameter(line({.words = "1,2", .name = "PAIR"}));
  read_dfd(p, path.c_str());
  EXPECT_TRUE(p.times.empty());
  ombrix::test::write_file(path, block_with(kPair));
  read_dfd(p, path.c_str());
  EXPECT_EQ(p.values, (std::vector<double>{0x247, 0x5B5}));
}

TEST(DfdDecoder, DecodesOnce) {
  const auto path = ombrix::test::scratch_dir("dfd") / "once.dfd";
  ombrix::test::write_file(path, block_with(kPair));
  Parameter p = one_parameter(line({.words = "1,2", .name = "PAIR"}));
  read_dfd(p, path.c_str());
  ombrix::test::write_file(path, block_with(kPair) + block_with(kPair));
  read_dfd(p, path.c_str());
  EXPECT_EQ(p.values.size(), 2u);
}

// Component 1 shorter than component 0: only the samples both lists reach.
TEST(DfdDecoder, ShorterComponentListsLimitTheSamples) {
  Parameter p = one_parameter(line({.words = "2,3", .name = "SH", .bits = "12-5"}) +
                              line({.words = "4", .name = "SH", .bits = "4-1"}));
  read_dfd(p, flight().c_str());
  // The block times: every other sample time of the two-word parameter.
  const auto two_a_block = oracle().at("parameters").at("FRAME_SYNC").at("times").get<std::vector<double>>();
  std::vector<double> block_times;
  for (std::size_t k = 0; k < two_a_block.size(); k += 2) block_times.push_back(two_a_block[k]);
  EXPECT_EQ(p.times, block_times);
}

// Sample i of n lies i/n of a second after the block time: the double nearest
// to that exact time (rows printed by Python's fractions.Fraction), also
// where the counts of milliseconds times n pass 2^53.
TEST(DfdDecoder, SampleTimesAreTheNearestDouble) {
  std::string block = block_with(kPair);
  const uint32_t seconds = 4'000'000'000u;
  for (int b = 0; b < 4; ++b) block[10 + b] = static_cast<char>(seconds >> (8 * b) & 0xFF);
  const uint16_t millis = 999;
  block[14] = static_cast<char>(millis & 0xFF);
  block[15] = static_cast<char>(millis >> 8);
  const auto path = ombrix::test::scratch_dir("dfd") / "late.dfd";
  ombrix::test::write_file(path, block);
  Parameter p;
  p.components[0] = {{0, 1, 2, 3}, std::vector<uint32_t>(6000, 1), 0, 11, 0xFFF};
  p.rate = 6000.0;
  read_dfd(p, path.c_str());
  ASSERT_EQ(p.times.size(), 6000u);
  const std::vector<std::pair<std::size_t, double>> want = {
      {0, 4000000000.999},      {1, 4000000000.9991665},    {2, 4000000000.9993334},   {3, 4000000000.9995},
      {1234, 4000000001.2046666}, {4999, 4000000001.8321667}, {5999, 4000000001.998833}};
  for (const auto& [i, t] : want) EXPECT_EQ(p.times[i], t) << i;
}

// A record built by hand with a broken bit layout reads nothing.
TEST(DfdDecoder, BrokenLayoutsGiveNoSamples) {
  std::vector<Parameter> broken(3);
  broken[0].components[0] = {{0, 1, 2, 3}, {5}, 8, 3, 0xF0};
  broken[1].components[0] = {{0, 1, 2, 3}, {5}, 0, 12, 0x1FFF};
  for (std::size_t c = 0; c < 3; ++c) broken[2].components[c] = {{0, 1, 2, 3}, {5}, 0, 11, 0xFFF};
  for (Parameter& p : broken) {
    p.rate = 1.0;
    read_dfd(p, flight().c_str());
    EXPECT_TRUE(p.times.empty());
  }
}

}  // namespace

}  // namespace fdrdeck::test
