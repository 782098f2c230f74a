/*
 * Checks the ArduPilot log readers, binary (.bin) and text (.log), against what pymavlink read
 * from the same fixture logs, kept in expected.json. Each test scans a reader, which fills root
 * with groups of messages holding leaves named GROUP.Label, and then loads leaves by full name
 * into x and y. Further tests check the binary format table field by field, one group's column
 * offsets, text columns stored as tags, the notices printed for damaged files, and empty results
 * for unknown names, unreadable logs and missing files.
 */
#include "module/data/readers/reader_ardupilot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/tag.h"
#include "tests/module/data/embedded_python.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

std::filesystem::path log_dir() { return ombrix::test::fixtures_dir() / "ardupilot"; }

// Parsed once, on first use, and shared by every test. It is keyed by file name, then by full
// name, and holds x and y arrays for each series.
const nlohmann::json& oracle() {
  static const nlohmann::json expected = [] {
    std::ifstream in(log_dir() / "expected.json");
    return nlohmann::json::parse(in);
  }();
  return expected;
}

// Full names of the leaves, group by group.
std::set<std::string> leaves(const rd::Reader& reader) {
  // Walks only two levels: the groups under root and their direct children.
  std::set<std::string> out;
  for (const auto& group : reader.root.children) {
    for (const auto& e : group.children) out.insert(e.full_name);
  }
  return out;
}

struct loaded_t {
  std::vector<double> x;
  std::vector<double> y;
};

loaded_t load(rd::Reader& reader, const std::string& full_name) {
  // The main name is what follows the first dot, so ATT.Roll is loaded as Roll. For a name with no
  // dot, find gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string main = full_name.substr(full_name.find('.') + 1);
  rd::rto_t request;
  request.full_name = full_name;
  request.main_name = main;
  reader.load(request);
  return {std::vector<double>(request.x.begin(), request.x.end()),
          std::vector<double>(request.y.begin(), request.y.end())};
}

std::unique_ptr<rd::Reader> make_reader(const std::string& file) {
  const std::filesystem::path path = log_dir() / file;
  // The extension picks the reader: .bin gets the binary reader and any other extension gets the
  // text reader, so absent.log still gets a text reader.
  if (path.extension() == ".bin") return std::make_unique<rd::ReaderArduPilotBIN>(path);
  return std::make_unique<rd::ReaderArduPilotTXT>(path);
}

// Every listed variable holds what pymavlink read. The binary reader turns a
// text column into the tag number of (label, text); the text reader reads
// numbers only, so a text is NaN there.
void expect_oracle(const std::string& file, rd::Reader& reader) {
  const nlohmann::json& want = oracle().at(file);
  std::set<std::string> oracle_names;
  for (const auto& [name, series] : want.items()) oracle_names.insert(name);
  // pymavlink reports ATT.Lat, but the readers do not list it, so it is removed before the
  // listings are compared.
  oracle_names.erase("ATT.Lat");  // format L: not listed
  EXPECT_EQ(leaves(reader), oracle_names) << file;

  const bool binary = std::filesystem::path(file).extension() == ".bin";
  for (const auto& name : oracle_names) {
    const nlohmann::json& s = want.at(name);
    const loaded_t got = load(reader, name);
    ASSERT_EQ(got.x.size(), s.at("x").size()) << file << " " << name;
    ASSERT_EQ(got.y.size(), s.at("y").size()) << file << " " << name;
    const std::string label = name.substr(name.find('.') + 1);
    for (std::size_t k = 0; k < got.x.size(); ++k) {
      // Times are the double nearest to each stamp, to the last bit.
      EXPECT_EQ(got.x[k], s.at("x")[k].get<double>()) << file << " " << name << " row " << k;
      const nlohmann::json& y = s.at("y")[k];
      if (y.is_string()) {
        // In a binary log, a text value comes back as the tag number of its label and text, so it
        // is turned back into text to compare.
        if (binary) {
          EXPECT_EQ(trenka::tag::get(label, got.y[k]), y.get<std::string>()) << name << " row " << k;
        } else {
          // pymavlink keeps some text-log columns (M) as their text.
          const std::string text = y.get<std::string>();
          char* end = nullptr;
          const double number = std::strtod(text.c_str(), &end);
          // The whole text must parse as a number. "7" is compared as 7, while "7x" or an empty
          // text expects NaN.
          if (end != text.c_str() && *end == '\0') {
            EXPECT_DOUBLE_EQ(got.y[k], number) << name << " row " << k;
          } else {
            EXPECT_TRUE(std::isnan(got.y[k])) << name << " row " << k;
          }
        }
      } else {
        EXPECT_DOUBLE_EQ(got.y[k], y.get<double>()) << file << " " << name << " row " << k;
      }
    }
  }
}

struct log_case_t {
  const char* file;
  const char* notice;  // what the scan prints; "{path}" is the file's path
};

class LogReads : public ::testing::TestWithParam<log_case_t> {};

TEST_P(LogReads, MatchesOracle) {
  const log_case_t& c = GetParam();
  std::unique_ptr<rd::Reader> reader = make_reader(c.file);
  capture_stdout();
  reader->scan();
  std::string notice = c.notice;
  // Only the first {path} is replaced, and 6 is the length of "{path}".
  if (auto at = notice.find("{path}"); at != std::string::npos) notice.replace(at, 6, (log_dir() / c.file).string());
  EXPECT_EQ(captured_stdout(), notice);
  expect_oracle(c.file, *reader);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LogReads,
    ::testing::Values(
        log_case_t{"flight.bin", ""}, log_case_t{"flight.log", ""}, log_case_t{"flight_crlf.log", ""},
        log_case_t{"garbage_middle.bin", "Skipped 36 bytes that hold no readable message in file '{path}'\n"},
        log_case_t{"truncated.bin", "Skipped 23 bytes that hold no readable message in file '{path}'\n"},
        log_case_t{"unknown_type.bin", "Skipped 15 bytes that hold no readable message in file '{path}'\n"},
        log_case_t{"fmt_after_data.bin", ""},
        log_case_t{"bad_length.bin",
                   "Message 'BAD' of file '{path}' is skipped: its columns need 12 bytes but its records hold 8\n"}),
    [](const auto& info) {
      // Test names cannot hold dots, so flight.bin becomes flight_bin.
      std::string n = info.param.file;
      for (char& ch : n) {
        if (ch == '.') ch = '_';
      }
      return n;
    });

TEST(ArduPilotBIN, ListsTheColumnsOfAttitudeWithTheirOffsets) {
  rd::ReaderArduPilotBIN reader(log_dir() / "flight.bin");
  reader.scan();
  const rd::entry_t* att = nullptr;
  std::vector<std::string> groups;
  for (const auto& g : reader.root.children) {
    groups.push_back(g.name);
    if (g.name == "ATT") att = &g;
  }
  // NOTM has no time column: no group.
  EXPECT_EQ(groups, (std::vector<std::string>{"ATT", "GPS", "GPS2", "IMU", "MSG", "MODE", "CLK"}));
  ASSERT_NE(att, nullptr);
  std::vector<std::string> names;
  for (const auto& e : att->children) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Roll", "Pitch", "Yaw", "ErrRP", "Alt"}));
  const auto& alt = reader.variables.at("ATT.Alt");
  EXPECT_EQ(alt.value_offset, 22u);
  EXPECT_EQ(alt.time_offset, 0u);
  EXPECT_EQ(alt.value_column, 6u);
  EXPECT_EQ(reader.variables.count("ATT.Lat"), 0u);

  // c holds -1234 and E holds 500 in the first records.
  EXPECT_DOUBLE_EQ(load(reader, "ATT.Roll").y.front(), -12.34);
  EXPECT_DOUBLE_EQ(load(reader, "GPS.Spd").y.front(), 5.0);
  // TimeMS is scaled by 0.001, any other time label not at all.
  EXPECT_DOUBLE_EQ(load(reader, "IMU.GyrX").x.front(), 1.0);
  EXPECT_DOUBLE_EQ(load(reader, "CLK.Count").x.front(), 1e9 + 1.0);
}

struct field_case_t {
  char format;
  std::vector<std::uint8_t> bytes;
  std::uint64_t size;
  double value;
};

class ArduPilotFields : public ::testing::TestWithParam<field_case_t> {};

TEST_P(ArduPilotFields, DecodeByTheFormatTable) {
  const field_case_t& c = GetParam();
  std::vector<std::uint8_t> bytes = c.bytes;
  // Padding to 64 bytes lets the 64-byte 'a' field and every 8-byte field be read inside the
  // buffer.
  bytes.resize(64, 0);
  rd::rto_t request;
  EXPECT_EQ(rd::ReaderArduPilotBIN::field_size(c.format), c.size);
  EXPECT_DOUBLE_EQ(rd::ReaderArduPilotBIN::decode_field(request, c.format, bytes.data()), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArduPilotFields,
    ::testing::Values(field_case_t{'b', {0xFF}, 1, -1}, field_case_t{'B', {0xFF}, 1, 255}, field_case_t{'M', {7}, 1, 7},
                      field_case_t{'h', {0x2E, 0xFB}, 2, -1234}, field_case_t{'H', {0xFF, 0xFF}, 2, 65535},
                      field_case_t{'c', {0x2E, 0xFB}, 2, -12.34}, field_case_t{'C', {0xFF, 0xFF}, 2, 655.35},
                      field_case_t{'i', {0xFF, 0xFF, 0xFF, 0xFF}, 4, -1},
                      field_case_t{'I', {0xFF, 0xFF, 0xFF, 0xFF}, 4, 4294967295.0},
                      field_case_t{'e', {0x9C, 0xFF, 0xFF, 0xFF}, 4, -1}, field_case_t{'E', {0xF4, 0x01, 0, 0}, 4, 5},
                      field_case_t{'L', {0xFF, 0xFF, 0xFF, 0xFF}, 4, -1},
                      field_case_t{'f', {0x00, 0x00, 0xC0, 0x3F}, 4, 1.5},
                      field_case_t{'g', {0x00, 0xBD}, 2, -1.25},
                      field_case_t{'d', {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8, 1.5},
                      field_case_t{'q', {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, -2},
                      field_case_t{'Q', {0, 0, 0, 0, 0, 0, 0, 0x80}, 8, 9223372036854775808.0},
                      field_case_t{'a', {1, 2}, 64, 0}, field_case_t{'x', {1, 2}, 0, 0}),
    [](const auto& info) {
      // Spells out the letter's case in the test name, as in lower_b and upper_B.
      const char f = info.param.format;
      return std::string(std::isupper(static_cast<unsigned char>(f)) ? "upper_" : "lower_") + f;
    });

TEST(ArduPilotBIN, TextColumnsBecomeTagsOfTheirLabel) {
  rd::ReaderArduPilotBIN reader(log_dir() / "flight.bin");
  reader.scan();
  const loaded_t mode = load(reader, "MODE.Mode");
  ASSERT_FALSE(mode.y.empty());
  EXPECT_EQ(trenka::tag::get("Mode", mode.y[0]), "AUTO");
  // The loaded value must be the same number fetch_or_create returns for (Mode, AUTO), so loading
  // used that exact tag.
  EXPECT_EQ(mode.y[0], trenka::tag::fetch_or_create("Mode", "AUTO"));
}

struct broken_case_t {
  const char* file;
};

class ArduPilotBroken : public ::testing::TestWithParam<broken_case_t> {};

// Nothing readable: no variables, no crash, no hang.
TEST_P(ArduPilotBroken, ListsNothing) {
  rd::ReaderArduPilotBIN reader(log_dir() / GetParam().file);
  capture_stdout();
  reader.scan();
  EXPECT_TRUE(reader.root.children.empty());
  // Loading from an empty listing must give no rows rather than throw.
  const loaded_t got = load(reader, "ATT.Roll");
  EXPECT_TRUE(got.x.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ArduPilotBroken,
                         ::testing::Values(broken_case_t{"empty.bin"}, broken_case_t{"sync_only.bin"},
                                           broken_case_t{"noise.bin"}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           // Keeps the text before the first dot, so empty.bin names the test
                           // empty.
                           return n.substr(0, n.find('.'));
                         });

TEST(ArduPilotTXT, MessagesMatchByTheirWholeName) {
  rd::ReaderArduPilotTXT reader(log_dir() / "flight.log");
  reader.scan();
  const loaded_t gps = load(reader, "GPS.Alt");
  const loaded_t gps2 = load(reader, "GPS2.Alt");
  EXPECT_EQ(gps.x.size(), oracle().at("flight.log").at("GPS.Alt").at("x").size());
  // GPS2's rows must differ from GPS's, which they would not if a name could match another by its
  // prefix.
  EXPECT_NE(gps.y, gps2.y);
  EXPECT_EQ(reader.formats.at("ATT").labels.back(), "Alt");
}

TEST(ArduPilotReaders, UnknownNamesLeaveTheRequestEmpty) {
  for (const char* file : {"flight.bin", "flight.log"}) {
    std::unique_ptr<rd::Reader> reader = make_reader(file);
    reader->scan();
    // The names cover an unlisted column (ATT.Lat), the time column (ATT.TimeUS), a group with no
    // time column (NOTM), a bare group name, and a group the log does not hold.
    for (const char* name : {"ATT.Lat", "ATT.TimeUS", "NOTM.A", "ATT", "GPS3.Alt"}) {
      EXPECT_TRUE(load(*reader, name).x.empty()) << file << " " << name;
    }
  }
}

TEST(ArduPilotReaders, MissingFileIsAnError) {
  for (const char* file : {"absent.bin", "absent.log"}) {
    std::unique_ptr<rd::Reader> reader = make_reader(file);
    // Only scan is inside the check, so building a reader for a missing file must not throw, and
    // scan must throw trenka's error type.
    EXPECT_THROW(reader->scan(), trenka::exc::error_t) << file;
  }
}

}  // namespace

}  // namespace morvit::test
