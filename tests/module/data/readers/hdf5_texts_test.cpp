/*
 * Checks the text payload used for HDF5 string columns by writing and reading it back. begin_texts
 * writes the row count, append_text adds each row in order, and parse_texts reads the rows back,
 * given the number of rows expected and the file's size. Empty rows, rows with a NUL byte and long
 * rows must come back unchanged. Damaged payloads must throw runtime_error and must not be read
 * past their end.
 */
#include "module/data/readers/hdf5_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvit::test {
namespace {

using texts_t = std::vector<std::string_view>;

std::string payload_of(const std::vector<std::string>& texts) {
  std::string payload;
  rd::hdf5::begin_texts(payload, texts.size());
  for (const std::string& text : texts) rd::hdf5::append_text(payload, text);
  return payload;
}

TEST(Hdf5Texts, RowsComeBackAsWritten) {
  // An empty row, a row with a NUL byte inside it and a 5000-byte row check that each row is
  // bounded by a stored length, not by a terminator or a one-byte length.
  const std::vector<std::string> texts = {"ON", "", std::string("a\0b", 3), std::string(5000, 'x')};
  const std::string payload = payload_of(texts);
  const texts_t got = rd::hdf5::parse_texts(payload, texts.size(), 1 << 20);
  ASSERT_EQ(got.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(got[i], texts[i]) << i;
  // With zero rows and a zero file size, a payload that holds only its count parses to an empty
  // list.
  EXPECT_TRUE(rd::hdf5::parse_texts(payload_of({}), 0, 0).empty());
}

// Payloads that are not what was asked for: each is refused, none is read
// past its end, and none makes the parser allocate for rows it does not hold.
struct hostile_t {
  const char* name;
  std::string payload;
  std::uint64_t rows;
  std::uint64_t file_size;
};

// Overwrites the first row's length, which sits right after the 8-byte row count, copied in the
// machine's byte order.
std::string with_length(std::string payload, std::uint32_t length) {
  std::memcpy(payload.data() + sizeof(std::uint64_t), &length, sizeof length);
  return payload;
}

// A payload that only claims its row count.
std::string counted(std::uint64_t rows) {
  std::string payload;
  rd::hdf5::begin_texts(payload, rows);
  return payload;
}

class Hdf5TextsHostile : public ::testing::TestWithParam<hostile_t> {};

TEST_P(Hdf5TextsHostile, AreRefused) {
  const hostile_t& c = GetParam();
  EXPECT_THROW(rd::hdf5::parse_texts(c.payload, c.rows, c.file_size), std::runtime_error) << c.name;
}

// Offsets follow the layout of 8 bytes of count, then a 4-byte length and the text for each row.
// So "abc" cut at 10 keeps half its length, and cut at 14 keeps two of its three bytes. A claim of
// 1<<60 rows in an 8-byte payload must be refused before anything is sized for it.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Hdf5TextsHostile,
    ::testing::Values(hostile_t{"empty", "", 0, 100}, hostile_t{"fewer_rows", payload_of({"a", "b"}), 3, 100},
                      hostile_t{"more_rows", payload_of({"a", "b"}), 1, 100},
                      hostile_t{"count_cut", payload_of({"a"}).substr(0, 5), 1, 100},
                      hostile_t{"length_cut", payload_of({"abc"}).substr(0, 10), 1, 100},
                      hostile_t{"text_cut", payload_of({"abc"}).substr(0, 14), 1, 100},
                      hostile_t{"length_past_end", with_length(payload_of({"abc"}), 0xFFFFFFFFu), 1, 1u << 30},
                      hostile_t{"bytes_after_last_row", payload_of({"abc"}) + "z", 1, 100},
                      hostile_t{"more_than_the_file", payload_of({std::string(200, 'x')}), 1, 100},
                      hostile_t{"rows_without_texts", counted(std::uint64_t{1} << 60), std::uint64_t{1} << 60, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Hdf5Texts, LimitSaturatesForADamagedRowCount) {
  // The limit adds 8 bytes of count, 4 bytes of length per row and at most the file's size in
  // text, so 8 + 3*4 + 100. A row count too large to multiply gives the maximum instead of
  // wrapping.
  EXPECT_EQ(rd::hdf5::texts_payload_limit(100, 3), 8u + 12u + 100u);
  EXPECT_EQ(rd::hdf5::texts_payload_limit(100, ~std::uint64_t{0}), ~std::uint64_t{0});
}

}  // namespace
}  // namespace morvit::test
