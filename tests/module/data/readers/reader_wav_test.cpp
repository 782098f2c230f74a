/*
 * Checks ReaderWAV against expected.json, an oracle holding the rate and channel samples of each
 * fixture file. Scan must list channel1..channelN, and each load must give the oracle's samples
 * with times i / rate. Further tests cover frame counts, a file longer than one read window, and
 * the exact error raised by scan or by load for each malformed or unsupported file.
 */
#include "module/data/readers/reader_wav.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

std::filesystem::path wav_dir() { return ombrix::test::fixtures_dir() / "wav"; }

const nlohmann::json& oracle() {
  // Parsed once, on first use, and shared by every test; its keys are fixture file names plus
  // "long".
  static const nlohmann::json expected = [] {
    std::ifstream in(wav_dir() / "expected.json");
    return nlohmann::json::parse(in);
  }();
  return expected;
}

std::vector<std::string> names(const rd::Reader& reader) {
  std::vector<std::string> out;
  // The full names of the top-level entries found by scan, in their order.
  for (const auto& e : reader.root.children) out.push_back(e.full_name);
  return out;
}

struct read_case_t {
  const char* file;
  std::size_t channels;
};

class WavReads : public ::testing::TestWithParam<read_case_t> {};

// Every channel holds what the oracle read, at k / rate seconds.
TEST_P(WavReads, MatchesOracle) {
  const read_case_t& c = GetParam();
  const nlohmann::json& want = oracle().at(c.file);
  rd::ReaderWAV reader(wav_dir() / c.file);
  reader.scan();
  std::vector<std::string> expected_names;
  for (std::size_t k = 1; k <= c.channels; ++k) expected_names.push_back("channel" + std::to_string(k));
  ASSERT_EQ(names(reader), expected_names);

  const double rate = want.at("rate").get<double>();
  for (std::size_t k = 0; k < c.channels; ++k) {
    const auto y_want = want.at("channels").at(k).get<std::vector<double>>();
    // The request names the channel, and load fills in its x and y.
    rd::rto_t request;
    request.full_name = expected_names[k];
    request.main_name = expected_names[k];
    reader.load(request);
    ASSERT_EQ(request.y.size(), y_want.size()) << expected_names[k];
    ASSERT_EQ(request.x.size(), y_want.size());
    EXPECT_EQ(std::vector<double>(request.y.begin(), request.y.end()), y_want) << expected_names[k];
    // Each time is the double nearest to i / rate: one rounded division.
    std::size_t off = 0;
    // Counts the times that are not exactly i / rate, so a single assertion reports every mismatch
    // instead of one failure per sample.
    for (std::size_t i = 0; i < y_want.size(); ++i) off += request.x[i] == static_cast<double>(i) / rate ? 0 : 1;
    EXPECT_EQ(off, 0u) << expected_names[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Files, WavReads,
                         ::testing::Values(read_case_t{"pcm16_stereo.wav", 2}, read_case_t{"pcm8_mono.wav", 1},
                                           read_case_t{"pcm32_three.wav", 3}, read_case_t{"extra_chunks.wav", 2},
                                           read_case_t{"extensible.wav", 2}, read_case_t{"truncated.wav", 2}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           // The test name is the file name before its first dot, e.g.
                           // pcm16_stereo.
                           return n.substr(0, n.find('.'));
                         });

TEST(WavReader, StereoAt48kHasTheFramesOfItsDataSize) {
  rd::ReaderWAV reader(wav_dir() / "pcm16_stereo.wav");
  reader.scan();
  rd::rto_t request;
  request.full_name = "channel2";
  reader.load(request);
  // 24000 frames at 48000 Hz give times from 0 to 23999 / 48000, just under half a second.
  ASSERT_EQ(request.x.size(), 24000u);
  EXPECT_DOUBLE_EQ(request.x.back(), 23999.0 / 48000.0);
}

// A file longer than one read window: sums and samples around the seam.
TEST(WavReader, ReadsPastOneWindow) {
  const nlohmann::json& want = oracle().at("long");
  rd::ReaderWAV reader(wav_dir() / want.at("file").get<std::string>());
  reader.scan();
  // picks are frame indexes; values[k][j] is the sample of channel k+1 at picks[j].
  const auto picks = want.at("picks").get<std::vector<std::size_t>>();
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string name = "channel" + std::to_string(k + 1);
    rd::rto_t request;
    request.full_name = name;
    reader.load(request);
    ASSERT_EQ(request.y.size(), want.at("frames").get<std::size_t>());
    double sum = 0;
    for (double v : request.y) sum += v;
    // The comparison is exact, so the sum taken in file order must equal the oracle's sum.
    EXPECT_EQ(sum, want.at("sums")[k].get<double>()) << name;
    for (std::size_t j = 0; j < picks.size(); ++j) {
      EXPECT_EQ(request.y[picks[j]], want.at("values")[k][j].get<double>()) << name << " frame " << picks[j];
    }
  }
}

struct failure_case_t {
  const char* file;
  bool at_scan;         // fails in scan, else in load of channel1
  const char* message;  // "{path}" stands for the file's path
};

class WavFails : public ::testing::TestWithParam<failure_case_t> {};

TEST_P(WavFails, WithAClearError) {
  const failure_case_t& c = GetParam();
  const std::filesystem::path path = wav_dir() / c.file;
  std::string message = c.message;
  // Replaces the single "{path}" placeholder, six characters long, with the actual path.
  if (auto at = message.find("{path}"); at != std::string::npos) message.replace(at, 6, path.string());
  rd::ReaderWAV reader(path);
  try {
    reader.scan();
    // A case marked at_scan must fail in scan. Every other case must scan, expose at least one
    // channel, and then fail in load.
    ASSERT_FALSE(c.at_scan) << "scan succeeded";
    ASSERT_FALSE(reader.root.children.empty());
    rd::rto_t request;
    request.full_name = "channel1";
    reader.load(request);
    // Reaching this point means load raised nothing.
    FAIL() << "load succeeded";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_EQ(e.what(), message);
    if (c.at_scan) {
      // A failing scan leaves no entries behind.
      EXPECT_TRUE(reader.root.children.empty());
    }
  }
}

// An unsupported sample size, an unsupported format and a zero rate pass scan and fail only at
// load. Structural faults and a missing file fail at scan.
INSTANTIATE_TEST_SUITE_P(
    Files, WavFails,
    ::testing::Values(failure_case_t{"pcm24.wav", false, "Unsupported bits per sample value (24) for file {path}."},
                      failure_case_t{"float32.wav", false, "Unsupported audio format (3) for file {path}."},
                      failure_case_t{"zero_rate.wav", false, "File '{path}' has a sample rate of 0"},
                      failure_case_t{"zero_channels.wav", true, "Number of channels cannot be zero"},
                      failure_case_t{"zero_bits.wav", true, "Invalid 'bitsPerSample' value"},
                      failure_case_t{"header_only.wav", true, "File '{path}' ends inside its format chunk"},
                      failure_case_t{"no_data.wav", true, "File '{path}' has no data chunk"},
                      failure_case_t{"huge_chunk.wav", true, "File '{path}' has no format chunk"},
                      failure_case_t{"not_riff.wav", true, "File '{path}' is not a RIFF WAVE file"},
                      failure_case_t{"empty.wav", true, "File '{path}' is not a RIFF WAVE file"},
                      failure_case_t{"absent.wav", true, "Cannot open file '{path}': No such file or directory"}),
    [](const auto& info) {
      std::string n = info.param.file;
      return n.substr(0, n.find('.'));
    });

TEST(WavReader, UnknownNameLeavesTheRequestEmpty) {
  rd::ReaderWAV reader(wav_dir() / "pcm8_mono.wav");
  reader.scan();
  rd::rto_t request;
  // pcm8_mono has only channel1, so this name matches nothing and load throws nothing.
  request.full_name = "channel2";
  reader.load(request);
  EXPECT_TRUE(request.x.empty());
  EXPECT_TRUE(request.y.empty());
}

}  // namespace

}  // namespace morvit::test
