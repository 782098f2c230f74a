/*
 * Tests the delimited-file reader: finding the header, naming columns, reading time and value
 * cells, and loading them in byte ranges of any size. Each test writes a file to a scratch
 * directory, runs scan to find the header and the columns, then runs load or load_batch with rto_t
 * requests and checks the samples appended to them and the notices captured from stdout. Loads are
 * repeated because the first load measures the file and later loads read by that measure unless
 * the file changed. Further tests cover probe, LineSource, errors naming the file and line, and
 * fixtures with expected JSON.
 */
#include "module/data/readers/reader_delimited.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/services/tag.h"
#include "module/data/readers/line_source.h"
#include "tests/module/data/bank_support.h"
#include "tests/module/data/embedded_python.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Column names in the order scan listed them under the reader's root; the time column is not among
// them, as every case's names show.
std::vector<std::string> names_of(const rd::Reader& r) {
  std::vector<std::string> names;
  for (const auto& e : r.root.children) names.push_back(e.name);
  return names;
}

// Compares sample by sample, where an expected NaN only asks for NaN since NaN never equals
// itself; `what` names the pass, chunk size and axis in each failure.
void expect_same(const doubles& got, const doubles& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << what << " [" << i << "] = " << got[i];
    } else {
      EXPECT_DOUBLE_EQ(got[i], want[i]) << what << " [" << i << "]";
    }
  }
}

// One file, its delimiter, the count of lines scan must take as head (header plus any unit rows
// and preamble lines), the column names, and the x and y samples of one column.
struct table_case_t {
  const char* name;
  std::string text;
  char delimiter;
  std::uint64_t header_lines;
  std::vector<std::string> names;
  std::string column;
  doubles x;
  doubles y;
};

class DelimitedTable : public BankTest, public ::testing::WithParamInterface<table_case_t> {};

// Byte ranges a load cuts the data into: one range for these small files, and
// ranges so small that lines, line ends and short lines fall across them.
constexpr std::uint64_t kChunkSizes[] = {std::uint64_t{1} << 20, 1, 3, 7};

// Asks for one column by name, using it as both main and full name, and returns the request with
// the samples load appended; the main name is the source under which a text column's tag numbers
// are filed.
rd::rto_t load_column(rd::ReaderDelimited& reader, const std::string& name) {
  rd::rto_t request;
  request.main_name = name;
  request.full_name = name;
  reader.load(request);
  return request;
}

// Every chunk size gets a fresh reader so nothing measured with one size carries into the next;
// scan must find the same head and names whatever the ranges.
TEST_P(DelimitedTable, ScansAndLoads) {
  const table_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("delimited") / "table.txt";
  ombrix::test::write_file(path, c.text);
  for (const std::uint64_t chunk : kChunkSizes) {
    rd::ReaderDelimited reader(path, c.delimiter);
    reader.least_chunk_bytes = chunk;
    reader.scan();
    EXPECT_EQ(reader.header_lines, c.header_lines);
    EXPECT_EQ(names_of(reader), c.names);
    // The first load measures the file, the second reads by what it measured.
    for (const char* pass : {"first", "second"}) {
      // The label names the pass and chunk size so a failure shows which load went wrong.
      const std::string what = std::string(pass) + " load, chunks of " + std::to_string(chunk);
      const rd::rto_t request = load_column(reader, c.column);
      expect_same(values(request.x), c.x, what + " x");
      expect_same(values(request.y), c.y, what + " y");
    }
  }
}

// Every variable loaded in one batch gives the samples and the notices of
// loading them one after another, before and after the layout is known.
TEST_P(DelimitedTable, BatchGivesWhatSingleLoadsGive) {
  // Two readers are kept so the batch reader never uses what the single reader measured; both are
  // scanned with the same chunk size.
  const table_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("delimited") / "batch.txt";
  ombrix::test::write_file(path, c.text);
  for (const std::uint64_t chunk : kChunkSizes) {
    rd::ReaderDelimited single(path, c.delimiter);
    rd::ReaderDelimited batch(path, c.delimiter);
    for (rd::ReaderDelimited* reader : {&single, &batch}) {
      reader->least_chunk_bytes = chunk;
      reader->scan();
    }
    const std::vector<std::string> names = names_of(single);
    for (const char* pass : {"first", "second"}) {
      const std::string what = std::string(pass) + " batch, chunks of " + std::to_string(chunk);
      // Fresh requests each pass, since load appends to what a request already holds.
      std::vector<rd::rto_t> alone(names.size());
      std::vector<rd::rto_t> together(names.size());
      for (std::size_t j = 0; j < names.size(); ++j) {
        for (auto* list : {&alone, &together}) {
          (*list)[j].main_name = names[j];
          (*list)[j].full_name = names[j];
        }
      }
      // stdout is captured separately around the single loads and around the batch so their
      // notices can be compared as whole strings.
      capture_stdout();
      for (rd::rto_t& request : alone) single.load(request);
      const std::string alone_notices = captured_stdout();
      capture_stdout();
      batch.load_batch(together);
      EXPECT_EQ(captured_stdout(), alone_notices) << what;
      for (std::size_t j = 0; j < names.size(); ++j) {
        expect_same(values(together[j].x), values(alone[j].x), what + " x of " + names[j]);
        expect_same(values(together[j].y), values(alone[j].y), what + " y of " + names[j]);
      }
    }
  }
}

// An empty cell or a missing cell drops the row from that column: in MissingCellSkipsTheRow row
// 1,,3 keeps b = 3 but row 2,4 has no b, giving x 0, 1, 3. An unreadable cell gives NaN instead. A
// hex column reads every cell in base 16, so 26 beside 0x1A becomes 38. Falling times become
// indexes: 5, 3, 4 gives 0, 1, 2. Text after a number leaves the number: 2kg gives 2, and with ';'
// as delimiter 0,1 gives 0. Days count whole: 01:13:59:58 is 86400 + 46800 + 3540 + 58 = 136798.
const std::vector<table_case_t> kTables = {
    {"UnitRowIsAHeaderLine", "time;a;b\ns;m;V\n0.0;1;2\n0.1;3;4\n", ';', 2, {"a", "b"}, "b", {0.0, 0.1}, {2, 4}},
    {"ThreeLinesHaveOneHeader", "t,a\ns,5\n1,2\n", ',', 1, {"a"}, "a", {0, 1}, {5, 2}},
    // 2024-01-02 03:04:05 UTC is 1704164645 s.
    {"IsoStampsWithTAndZAreData",
     "t,a\n2024-01-02T03:04:05.000Z,1\n2024-01-02T03:04:06.500Z,2\n2024-01-02T03:04:07.250Z,3\n", ',', 1, {"a"},
     "a", {1704164645, 1704164646.5, 1704164647.25}, {1, 2, 3}},
    {"IsoStampsWithTAreData", "t;a\n2024-01-02T03:04:05;1\n2024-01-02T03:04:06;2\n2024-01-02T03:04:07;3\n", ';', 1,
     {"a"}, "a", {1704164645, 1704164646, 1704164647}, {1, 2, 3}},
    {"ClockUnitRowIsAHeaderLine", "time,a\nhh:mm:ss,V\n00:00:01,1\n00:00:02,2\n", ',', 2, {"a"}, "a", {1, 2},
     {1, 2}},
    {"BlanksAroundNumbers", "t,a,b\n0, 1, 2\n1, 3 ,4\n2,5 , -6\n", ',', 1, {"a", "b"}, "b", {0, 1, 2}, {2, 4, -6}},
    {"BlanksBeforeAColumnsFirstNumber", "t,a,b\n0, 1, 2\n1, 3 ,4\n2,5 , -6\n", ',', 1, {"a", "b"}, "a", {0, 1, 2},
     {1, 3, 5}},
    {"TrailingDelimiterNamesAnEmptyVariable", "time;a;b;\n0;1;2;\n1;3;4;\n2;5;6;\n", ';', 1, {"a", "b", ""}, "a",
     {0, 1, 2}, {1, 3, 5}},
    {"HexFirstCellIsHeaderOnlyWithALetter", "0x1F,v\n0x12,1\n0x13,2\n0x14,3\n", ',', 1, {"v"}, "v",
     {0, 1, 2}, {1, 2, 3}},
    {"ClockTimesConvertAsClockTexts", "t\tv\n00:01:02\t1\n00:01:03\t2\n00:02:00\t3\n", '\t', 1, {"v"}, "v",
     {62, 63, 120}, {1, 2, 3}},
    {"HexColumnReadsEveryCellInBase16", "t|h\n0|0x1A\n1|26\n2|0xff\n", '|', 1, {"h"}, "h", {0, 1, 2}, {26, 38, 255}},
    {"MissingCellSkipsTheRow", "t,a,b\n0,1,2\n1,,3\n2,4\n3,5,6\n", ',', 1, {"a", "b"}, "b", {0, 1, 3}, {2, 3, 6}},
    {"EmptyLineEndsTheData", "t,a\n0,1\n1,2\n\n2,3\n", ',', 1, {"a"}, "a", {0, 1}, {1, 2}},
    {"LeadingNanKeepsANumberColumn", "t,a\n0,nan\n1,2.5\n2,\n3,4\n", ',', 1, {"a"}, "a", {0, 1, 3}, {kNaN, 2.5, 4}},
    {"UnreadableNumberIsNan", "t,a\n0,1\n1,N/A\n2,3\n", ',', 1, {"a"}, "a", {0, 1, 2}, {1, kNaN, 3}},
    {"CrLfLines", "t,a\r\n0,1\r\n1,2\r\n2,3\r\n", ',', 1, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"FallingTimeBecomesIndexes", "t,a\n5,1\n3,2\n4,3\n", ',', 1, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"FallingTimeBecomesIndexesInEveryColumn", "t,a,b,c\n5,1,2,7\n3,2,3,\n4,3,4,8\n", ',', 1, {"a", "b", "c"}, "b",
     {0, 1, 2}, {2, 3, 4}},
    {"LoneCrLines", "t,a\r0,1\r1,2\r2,3\r", ',', 1, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"LastLineWithoutItsEnd", "t,a\n0,1\n1,2\n2,3", ',', 1, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"LaterLinesWithMoreOrFewerCells", "t,a,b\n0,1,2\n1,3\n2,4,5,6\n3,7,8\n", ',', 1, {"a", "b"}, "b", {0, 2, 3},
     {2, 5, 8}},
    {"ShortLineFarOnEndsTheData", "t,a\n0,1\n1,2\n2,3\n3,4\n4,5\n5,6\nx\n6,7\n7,8\n", ',', 1, {"a"}, "a",
     {0, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6}},
    {"PlainAndGeneralTimes", "t,a\n+1,1\n2.5,2\n3e0,3\n0.40000000000000000001e1,4\n", ',', 1, {"a"}, "a",
     {1, 2.5, 3, 4}, {1, 2, 3, 4}},
    {"QuotedDelimiterStaysInTheCell", "t,a,b\n0,\"1,5\",2\n1,3,4\n2,5,6\n", ',', 1, {"a", "b"}, "b", {0, 1, 2},
     {2, 4, 6}},
    {"QuotedNumbersAreNumbers", "\"t\",\"a\"\n\"0\",\"1.5\"\n\"1\",\"2\"\n\"2\",\"3\"\n", ',', 1, {"a"}, "a",
     {0, 1, 2}, {1.5, 2, 3}},
    {"LineEndsInsideQuotesStayInTheRow", "t,note,v\n0,\"x\ny\",1\n1,\"p\"\"q\r\n\",2\n2,z,3\n3,\"\n\n\",4\n", ',', 1,
     {"note", "v"}, "v", {0, 1, 2, 3}, {1, 2, 3, 4}},
    {"QuotedHeaderCells", "t,\"a,b\",\"say \"\"c\"\"\"\n0,1,2\n1,3,4\n2,5,6\n", ',', 1, {"a,b", "say \"c\""},
     "say \"c\"", {0, 1, 2}, {2, 4, 6}},
    {"QuoteInsideACellIsText", "t,a,b\n0,5\",1\n1,6,2\n2,7,3\n", ',', 1, {"a", "b"}, "b", {0, 1, 2}, {1, 2, 3}},
    {"LoneCrAmongLfLines", "t,a,b\n1,2,3\n2,5,6\r3,7,8\r4,9,10\n", ',', 1, {"a", "b"}, "b", {1, 2, 3, 4},
     {3, 6, 8, 10}},
    {"HeaderScanSeesEveryLineEnd", "time;a\rs;V\r\n0;1\n1;2\n2;3\n", ';', 2, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"RepeatedNamesAreNumbered", "t,a,a,a\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',', 1, {"a", "a_2", "a_3"}, "a_2",
     {0, 1, 2}, {2, 5, 8}},
    {"TextAfterANumberKeepsTheNumber", "t;a\n0;1,5\n1;2kg\n2;3\n", ';', 1, {"a"}, "a", {0, 1, 2}, {1, 2, 3}},
    {"DecimalCommaTimesKeepTheirNumber", "x;y\n0,1;2,5\n0,2;3,5\n1,1;4,5\n", ';', 1, {"y"}, "y", {0, 0, 1},
     {2, 3, 4}},
    // Labels as first cells: rows of missing values are data; a unit row is
    // a header also with a text column before the number column.
    {"MissingValuesUnderLabelsAreData", "id,a,state\nS000,NA,IDLE\nS001,n/a,IDLE\nS002,-,IDLE\nS003,1.5,RUN\n", ',',
     1, {"a", "state"}, "a", {0, 1, 2, 3}, {kNaN, kNaN, kNaN, 1.5}},
    {"UnitRowOverATextColumnBeforeTheNumbers", "id,grade,value\nunit,-,m\nS000,A,0.0\nS001,B,0.5\nS002,A,1.0\n", ',',
     2, {"grade", "value"}, "value", {0, 1, 2}, {0, 0.5, 1}},
    {"UnitRowsOverMissingValues", "id,a,b\n,m,V\n,[-],(x)\nS000,NA,-\nS001,1,2\nS002,3,4\n", ',', 3, {"a", "b"}, "b",
     {0, 1, 2}, {kNaN, 2, 4}},
    {"ClockTakesTheFractionsOfLaterCells", "t,v\n13:59:58,1\n13:59:58.250000,2\n13:59:59,3\n13:59:59.5,4\n", ',', 1,
     {"v"}, "v", {50398, 50398.25, 50399, 50399.5}, {1, 2, 3, 4}},
    {"MinutesTakeTheFractionsOfLaterCells", "t,v\n59:58,1\n59:58.1,2\n59:59,3\n", ',', 1, {"v"}, "v",
     {3598, 3598.1, 3599}, {1, 2, 3}},
    {"DaysTakeTheFractionsOfLaterCells", "t,v\n01:13:59:58,1\n01:13:59:58.5,2\n01:13:59:59,3\n", ',', 1, {"v"}, "v",
     {136798, 136798.5, 136799}, {1, 2, 3}},
    // Lines above the table holding fewer cells than its data: the header is
    // the first line over the data as wide as it.
    {"PreambleAboveTheHeader", "Device,DL-200\nSerial,A1\nStart,x\ntime,a,b,c\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',', 4,
     {"a", "b", "c"}, "c", {0, 1, 2}, {3, 6, 9}},
    {"PaddedPreambleBlankLineAndUnitRow",
     "Device;DL-200;;\nSerial;A1;;\n\ntime;a;b;c\ns;m;V;A\n0;1;2;3\n1;4;5;6\n2;7;8;9\n", ';', 5, {"a", "b", "c"}, "b",
     {0, 1, 2}, {2, 5, 8}},
    {"PreambleOverDataEndingInADelimiter", "Device,DL-200\nSerial,A1\ntime,a,b\n0,1,2,\n1,3,4,\n2,5,6,\n", ',', 3,
     {"a", "b"}, "b", {0, 1, 2}, {2, 4, 6}},
    {"QuotedCellsCountOnce", "Device,\"DL,200\"\nSerial,A1\nt,a,b\n0,1,2\n1,3,4\n2,5,6\n", ',', 3, {"a", "b"}, "a",
     {0, 1, 2}, {1, 3, 5}},
    // A header narrower than its data: the columns past it are named as
    // empty header cells.
    {"NarrowHeader", "time,a\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',', 1, {"a", "", "_2"}, "_2", {0, 1, 2}, {3, 6, 9}},
    {"NarrowHeaderWithAnEmptyCell", "t,,a\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',', 1, {"", "a", "_2"}, "_2", {0, 1, 2},
     {3, 6, 9}},
    // A header narrower than its data under a preamble narrower still.
    {"PreambleOverANarrowHeader", "Device,DL-200\nSerial,A1\nt,a,b\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',', 3,
     {"a", "b", ""}, "", {0, 1, 2}, {3, 6, 9}},
    {"UnitRowWithAnEmptyCellAtItsEnd", "Device,DL-200\nSerial,A1\nt,a,b,c\ns,m,V,\n0,1,2,3\n1,4,5,6\n2,7,8,9\n", ',',
     4, {"a", "b", "c"}, "c", {0, 1, 2}, {3, 6, 9}},
    {"NarrowHeaderOverAUnitRow", "t;a\ns;m\n0;1;2\n1;3;4\n2;5;6\n", ';', 2, {"a", ""}, "", {0, 1, 2}, {2, 4, 6}},
    {"HeaderEndingInAnEmptyCell", "t,a,\n0,1,2\n1,3,4\n2,5,6\n", ',', 1, {"a", ""}, "", {0, 1, 2},
     {2, 4, 6}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DelimitedTable, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

// The tag numbers are filed under the request's main name, so get looks them up under "state"; ON
// on rows 0 and 2 must share one number.
TEST_F(BankTest, TextColumnLoadsTagNumbersOfItsSource) {
  const auto path = ombrix::test::scratch_dir("delimited") / "states.csv";
  ombrix::test::write_file(path, "t,state\n0,ON\n1,OFF\n2,ON\n");
  rd::ReaderDelimited reader(path, ',');
  reader.scan();
  rd::rto_t request;
  request.main_name = "state";
  request.full_name = "state";
  reader.load(request);
  ASSERT_EQ(request.y.size(), 3u);
  EXPECT_EQ(trenka::tag::get("state", request.y[0]), "ON");
  EXPECT_EQ(trenka::tag::get("state", request.y[1]), "OFF");
  EXPECT_EQ(request.y[0], request.y[2]);
}

TEST_F(BankTest, UnreadableCellsAreNamedInOneNotice) {
  const auto path = ombrix::test::scratch_dir("delimited") / "bad.csv";
  ombrix::test::write_file(path, "t,a\n0,1\n1,N/A\n2,-\n3,4\n");
  for (const std::uint64_t chunk : kChunkSizes) {
    rd::ReaderDelimited reader(path, ',');
    reader.least_chunk_bytes = chunk;
    reader.scan();
    for (int pass = 0; pass < 2; ++pass) {
      rd::rto_t request;
      request.full_name = "a";
      capture_stdout();
      reader.load(request);
      const std::string out = captured_stdout();
      EXPECT_NE(out.find("2 cells are not numbers"), std::string::npos) << out;
      EXPECT_NE(out.find("line 3: 'N/A'"), std::string::npos) << chunk << " " << out;
    }
  }
}

// Time cells read as numbers with text after them: one notice for the file,
// naming the time column's header and its first such line (a gap of the
// column loaded included).
struct time_text_case_t {
  // who is the start of the notice: the time column's header, or "The time column" when that
  // header cell is empty.
  const char* name;
  std::string text;
  std::string who;
};

class TimeText : public BankTest, public ::testing::WithParamInterface<time_text_case_t> {};

// Three time cells carry text: 0,1 and 0,2 read as 0 and 1,5 as 1, each with its comma part left
// over, the row that b lacks included; loading b, a and b again must print the notice once per
// reader.
TEST_P(TimeText, IsNamedOnceForTheFile) {
  const time_text_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("delimited") / "time_text.csv";
  ombrix::test::write_file(path, c.text);
  const std::string notice = c.who + " of file '" + path.string() +
                             "': 3 cells hold text after their number, which is not read (the first, line 2: '0,1')";
  for (const std::uint64_t chunk : kChunkSizes) {
    rd::ReaderDelimited reader(path, ';');
    reader.least_chunk_bytes = chunk;
    reader.scan();
    capture_stdout();
    for (const char* column : {"b", "a", "b"}) {
      const rd::rto_t request = load_column(reader, column);
      EXPECT_EQ(values(request.x).front(), 0) << column;
    }
    const std::string out = captured_stdout();
    const std::size_t at = out.find(notice);
    EXPECT_NE(at, std::string::npos) << chunk << " " << out;
    // Searching past the first notice for its key words proves no second one came from a later
    // load or a later chunk.
    EXPECT_EQ(out.find("hold text after", at + notice.size()), std::string::npos) << chunk << " " << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeText,
    ::testing::Values(
        time_text_case_t{"NamedByItsHeader", "x;a;b\n0,1;1;2\n0,2;3;\n1,5;5;6\n", "Column 'x'"},
        time_text_case_t{"WithoutAHeader", ";a;b\n0,1;1;2\n0,2;3;\n1,5;5;6\n", "The time column"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts are numbered in the order they appear, whatever the chunks.
TEST_F(BankTest, TextColumnInManyChunksKeepsItsOrder) {
  // Sixty rows cycle through M0 to M6 in 5-byte chunks; each row's tag must read back as its text
  // under the main name mode_many, not the column name mode.
  const auto path = ombrix::test::scratch_dir("delimited") / "many_states.csv";
  std::string text = "t,mode\n";
  for (int i = 0; i < 60; ++i) text += std::to_string(i) + ",M" + std::to_string(i % 7) + "\n";
  ombrix::test::write_file(path, text);
  rd::ReaderDelimited reader(path, ',');
  reader.least_chunk_bytes = 5;
  reader.scan();
  rd::rto_t loaded;
  loaded.main_name = "mode_many";
  loaded.full_name = "mode";
  reader.load(loaded);
  ASSERT_EQ(loaded.y.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(trenka::tag::get("mode_many", loaded.y[static_cast<std::size_t>(i)]), "M" + std::to_string(i % 7));
  }
  // Rows 0 to 6 hold M0 to M6 in first-appearance order, so their numbers must rise row by row.
  for (int i = 1; i < 7; ++i) EXPECT_GT(loaded.y[static_cast<std::size_t>(i)], loaded.y[static_cast<std::size_t>(i - 1)]);
}

// Lines written after scan are read, past the reserve made from the old count.
TEST_F(BankTest, FileGrownAfterScanLoadsWhole) {
  // The file grows from 5 to 1000 rows between scan and load; the last row's a is 2·999 = 1998.
  const auto path = ombrix::test::scratch_dir("delimited") / "growing.csv";
  std::string text = "t,a\n";
  for (int i = 0; i < 5; ++i) text += std::to_string(i) + "," + std::to_string(i * 2) + "\n";
  ombrix::test::write_file(path, text);
  rd::ReaderDelimited reader(path, ',');
  reader.scan();
  for (int i = 5; i < 1000; ++i) text += std::to_string(i) + "," + std::to_string(i * 2) + "\n";
  ombrix::test::write_file(path, text);
  rd::rto_t request;
  request.full_name = "a";
  reader.load(request);
  ASSERT_EQ(request.y.size(), 1000u);
  EXPECT_EQ(request.x.size(), 1000u);
  EXPECT_EQ(request.y[999], 1998.0);
}

// A load after the file changed reads the file as it is now, not as the
// previous load measured it.
TEST_F(BankTest, FileRewrittenBetweenLoadsIsMeasuredAgain) {
  // In 64-byte chunks one reader loads 1000 rows, then 7 rows with factor 3 (last value 6·3 = 18),
  // then 3000 rows with factor 5 (2999·5 = 14995), so both a shrunk and a grown file must be
  // measured again.
  const auto path = ombrix::test::scratch_dir("delimited") / "rewritten.csv";
  auto table = [](int rows, int factor) {
    std::string text = "t,a\n";
    for (int i = 0; i < rows; ++i) text += std::to_string(i) + "," + std::to_string(i * factor) + "\n";
    return text;
  };
  ombrix::test::write_file(path, table(1000, 2));
  rd::ReaderDelimited reader(path, ',');
  reader.least_chunk_bytes = 64;
  reader.scan();
  EXPECT_EQ(load_column(reader, "a").y.size(), 1000u);
  ombrix::test::write_file(path, table(7, 3));
  rd::rto_t shrunk = load_column(reader, "a");
  ASSERT_EQ(shrunk.y.size(), 7u);
  EXPECT_EQ(shrunk.y[6], 18.0);
  ombrix::test::write_file(path, table(3000, 5));
  rd::rto_t grown = load_column(reader, "a");
  ASSERT_EQ(grown.y.size(), 3000u);
  EXPECT_EQ(grown.y[2999], 14995.0);
  EXPECT_EQ(grown.x[2999], 2999.0);
}

// Samples a request holds already stay in front of the loaded ones.
TEST_F(BankTest, LoadAppendsToWhatTheRequestHolds) {
  // Both passes, the measuring one and the measured one, must put the three rows after the sample
  // placed first.
  const auto path = ombrix::test::scratch_dir("delimited") / "append.csv";
  ombrix::test::write_file(path, "t,a\n10,1\n11,2\n12,3\n");
  rd::ReaderDelimited reader(path, ',');
  reader.scan();
  for (int pass = 0; pass < 2; ++pass) {
    rd::rto_t request;
    request.full_name = "a";
    request.x.push_back(1);
    request.y.push_back(-1);
    reader.load(request);
    expect_same(values(request.x), {1, 10, 11, 12}, "x");
    expect_same(values(request.y), {-1, 1, 2, 3}, "y");
  }
}

// An unknown full name throws; with quiet set the same load returns and leaves the request without
// samples.
TEST_F(BankTest, UnknownNameThrowsUnlessQuiet) {
  const auto path = ombrix::test::scratch_dir("delimited") / "t.csv";
  ombrix::test::write_file(path, "t,a\n0,1\n1,2\n2,3\n");
  rd::ReaderDelimited reader(path, ',');
  reader.scan();
  rd::rto_t request;
  request.full_name = "zz";
  EXPECT_THROW(reader.load(request), std::exception);
  request.quiet = true;
  reader.load(request);
  EXPECT_TRUE(request.x.empty());
}

struct probe_case_t {
  const char* name;
  std::string text;
  char delimiter;
  bool passes;
};

class DelimitedProbe : public BankTest, public ::testing::WithParamInterface<probe_case_t> {};

// probe accepts a file only when three lines hold the same count of cells split by the given
// delimiter; two lines, unequal counts or another delimiter fail.
TEST_P(DelimitedProbe, SameCountOnThreeLines) {
  const auto path = ombrix::test::scratch_dir("probe") / "p.txt";
  ombrix::test::write_file(path, GetParam().text);
  EXPECT_EQ(rd::ReaderDelimited::probe(path, GetParam().delimiter), GetParam().passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, DelimitedProbe,
                         ::testing::Values(probe_case_t{"Equal", "a,b\n1,2\n3,4\n", ',', true},
                                           probe_case_t{"Unequal", "a,b\n1,2,3\n3,4\n", ',', false},
                                           probe_case_t{"TwoLines", "a,b\n1,2\n", ',', false},
                                           probe_case_t{"None", "ab\n12\n34\n", ',', false},
                                           probe_case_t{"OtherDelimiter", "a;b\n1;2\n3;4\n", ',', false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A CRLF line, a five-million-byte line ended by a lone CR and a last line with no end come back
// whole and without their ends, then next returns false; count_lines counts the unended last line
// too.
TEST(LineSource, LongLinesComeWholeAndEndsAreStripped) {
  const auto path = ombrix::test::scratch_dir("lines") / "l.txt";
  const std::string long_line(5'000'000, 'q');
  ombrix::test::write_file(path, "one\r\n" + long_line + "\rlast");
  rd::LineSource source(path);
  std::string_view line;
  ASSERT_TRUE(source.next(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(source.next(line));
  EXPECT_EQ(line, long_line);
  ASSERT_TRUE(source.next(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(source.next(line));
  EXPECT_EQ(rd::count_lines(path), 3u);
}

// Rows of n plain lines around one line of `long_text` in the note column.
std::string table_with_long_line(int rows, int long_row, std::size_t long_text) {
  // Times run from 0 to rows − 1 and v is twice the time, so each row can be checked by its index.
  std::string text = "t,note,v\n";
  for (int i = 0; i < rows; ++i) {
    const std::string note = i == long_row ? std::string(long_text, 'x') : "n";
    text += std::to_string(i) + "," + note + "," + std::to_string(i * 2) + "\n";
  }
  return text;
}

// A line longer than any read block is one row, whether the ranges read side
// by side fall inside it or it lies inside one range.
TEST_F(BankTest, LongLineIsOneRowWhereverTheRangesFall) {
  // Row 120 carries a 3 MiB note; ranges of the whole file, 64 KiB and 1 MiB put the long line
  // inside one range or across several.
  const auto path = ombrix::test::scratch_dir("delimited") / "long_line.csv";
  ombrix::test::write_file(path, table_with_long_line(200, 120, std::size_t{3} << 20));
  const std::uint64_t size = std::filesystem::file_size(path);
  for (const std::uint64_t chunk : {size, std::uint64_t{64} << 10, std::uint64_t{1} << 20}) {
    rd::ReaderDelimited reader(path, ',');
    reader.least_chunk_bytes = chunk;
    reader.scan();
    for (int pass = 0; pass < 2; ++pass) {
      const rd::rto_t request = load_column(reader, "v");
      ASSERT_EQ(request.y.size(), 200u) << chunk;
      for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(request.x[i], static_cast<double>(i)) << chunk;
        EXPECT_EQ(request.y[i], static_cast<double>(2 * i)) << chunk;
      }
    }
  }
}

// A header of 300,000 columns (over 2 MiB) passes the probe and lists them all.
TEST_F(BankTest, HeaderLongerThanABlockOpens) {
  // The last column, variable299999, holds r·7 for rows 0 to 2 and every other data cell is 1, so
  // loading it checks that the far end of the header lines up with the data.
  const auto path = ombrix::test::scratch_dir("delimited") / "wide_header.csv";
  constexpr int kColumns = 300'000;
  std::string text = "time";
  for (int i = 0; i < kColumns; ++i) text += ",variable" + std::to_string(i);
  text += "\n";
  for (int r = 0; r < 3; ++r) {
    text += std::to_string(r);
    for (int i = 0; i < kColumns; ++i) text += i + 1 == kColumns ? "," + std::to_string(r * 7) : ",1";
    text += "\n";
  }
  ombrix::test::write_file(path, text);
  ASSERT_TRUE(rd::ReaderDelimited::probe(path, ','));
  rd::ReaderDelimited reader(path, ',');
  reader.scan();
  ASSERT_EQ(reader.root.children.size(), static_cast<std::size_t>(kColumns));
  const rd::rto_t request = load_column(reader, "variable299999");
  expect_same(values(request.x), {0, 1, 2}, "x");
  expect_same(values(request.y), {0, 7, 14}, "y");
}

// A file expected to fail and a piece of the error text; the path must appear in the error as
// well.
struct failure_case_t {
  const char* name;
  std::string text;
  std::string message;
};

class DelimitedFailure : public BankTest, public ::testing::WithParamInterface<failure_case_t> {};

// The error may come from scan or from the load, so both sit in one try; reaching the line after
// them means neither threw.
TEST_P(DelimitedFailure, NamesTheFileAndTheLine) {
  const auto path = ombrix::test::scratch_dir("delimited") / "failing.csv";
  ombrix::test::write_file(path, GetParam().text);
  rd::ReaderDelimited reader(path, ',');
  try {
    reader.scan();
    load_column(reader, "a");
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(path.string()), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedFailure,
    ::testing::Values(failure_case_t{"UnclosedQuote", "t,a\n0,1\n1,\"2\n2,3\n",
                                     "the quoted cell opened on line 3 is not closed"},
                      failure_case_t{"LineLongerThanTheLongest",
                                     "t,a\n0,1\n1," + std::string(rd::longest_line, '1') + "\n2,3\n",
                                     "Line 3 of file"}),
    [](const auto& info) { return std::string(info.param.name); });

// scan prints the notice, counting columns from 1 with the time column first, so the repeated a is
// column 4.
TEST_F(BankTest, RepeatedNamesAreNamedInANotice) {
  const auto path = ombrix::test::scratch_dir("delimited") / "repeats.csv";
  ombrix::test::write_file(path, "t,a,b,a\n0,1,2,3\n1,4,5,6\n");
  rd::ReaderDelimited reader(path, ',');
  capture_stdout();
  reader.scan();
  const std::string out = captured_stdout();
  EXPECT_NE(out.find("Column 4 of file '" + path.string() + "' repeats the name 'a' and is listed as 'a_2'"),
            std::string::npos)
      << out;
}

// Lines left out above the header and columns without a header cell are
// named once, when the file is opened; loads say nothing more of them.
struct head_notice_case_t {
  const char* name;
  std::string text;
  std::vector<std::string> notices;  // with {file} for the file's name
};

class DelimitedHeadNotice : public BankTest, public ::testing::WithParamInterface<head_notice_case_t> {};

// Notices must come from scan alone, and loading every listed column afterwards must print
// nothing.
TEST_P(DelimitedHeadNotice, IsGivenOnceAtOpening) {
  const head_notice_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("delimited") / "head.csv";
  ombrix::test::write_file(path, c.text);
  std::string want;
  for (std::string n : c.notices) {
    // Only the first {file} in a notice is replaced, its 6 characters by the path.
    const std::size_t at = n.find("{file}");
    if (at != std::string::npos) n.replace(at, 6, path.string());
    want += n + "\n";
  }
  rd::ReaderDelimited reader(path, ',');
  capture_stdout();
  reader.scan();
  EXPECT_EQ(captured_stdout(), want);
  capture_stdout();
  for (const std::string& name : names_of(reader)) load_column(reader, name);
  EXPECT_EQ(captured_stdout(), "");
}

// Past three names the list keeps the first two and the last with an ellipsis between, as
// ManyColumns shows for five unnamed columns; an empty cell after a delimiter ending every data
// line leaves nothing to name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimitedHeadNotice,
    ::testing::Values(
        head_notice_case_t{"Preamble", "D,1\nS,2\nt,a,b\n0,1,2\n1,3,4\n",
                           {"Lines 1–2 of file '{file}' hold fewer cells than its data and are not read"}},
        head_notice_case_t{"OneLine", "D,1\nt,a,b\n0,1,2\n1,3,4\n2,5,6\n",
                           {"Line 1 of file '{file}' holds fewer cells than its data and is not read"}},
        head_notice_case_t{"OneColumn", "t,a\n0,1,2\n1,3,4\n2,5,6\n",
                           {"Column 3 of file '{file}' has no header cell and is listed as ''"}},
        head_notice_case_t{"ThreeColumns", "t,a\n0,1,2,3,4\n1,3,4,5,6\n2,5,6,7,8\n",
                           {"Columns 3–5 of file '{file}' have no header cell and are listed as '', '_2', '_3'"}},
        head_notice_case_t{"ManyColumns", "t\n0,1,2,3,4,5\n1,3,4,5,6,7\n2,5,6,7,8,9\n",
                           {"Columns 2–6 of file '{file}' have no header cell and are listed as '', '_2', …, '_5'"}},
        head_notice_case_t{"PreambleOverANarrowHeader", "D,1\nt,a,b\n0,1,2,3\n1,3,4,5\n2,5,6,7\n",
                           {"Line 1 of file '{file}' holds fewer cells than its data and is not read",
                            "Column 4 of file '{file}' has no header cell and is listed as ''"}},
        head_notice_case_t{"AsWideAsTheData", "t,a,b\n0,1,2,\n1,3,4,\n2,5,6,\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every pandas-written file, opened through the Bank, gives what pandas reads.
class DelimitedFixture : public BankTest, public ::testing::WithParamInterface<const char*> {};

// The JSON beside each fixture gives the separator, the time samples and each column's cells:
// strings are compared as tags under the column name, nulls as NaN and numbers by double equality.
TEST_P(DelimitedFixture, MatchesPandas) {
  const auto path = fixture("delimited", GetParam());
  std::ifstream in(path.string() + ".expected.json");
  ASSERT_TRUE(in) << path;
  const nlohmann::json expected = nlohmann::json::parse(in);
  auto c = rd::bank->create_container_from_file(path.string(), true);
  ASSERT_TRUE(c) << take_python_error();
  // The container's first reader must be a delimited reader for its delimiter to be checked
  // against the separator.
  auto* reader = dynamic_cast<rd::ReaderDelimited*>(c->readers.front().get());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(std::string(1, reader->delimiter), expected["separator"].get<std::string>());
  const doubles time = expected["time"].get<doubles>();
  for (const auto& [name, column] : expected["columns"].items()) {
    auto s = loaded_series(*c, name);
    ASSERT_TRUE(s);
    expect_same(values(s->x), time, name + " x");
    ASSERT_EQ(s->y.size(), column.size()) << name;
    for (std::size_t i = 0; i < column.size(); ++i) {
      if (column[i].is_string()) {
        EXPECT_EQ(trenka::tag::get(name, s->y[i]), column[i].get<std::string>()) << name << i;
      } else if (column[i].is_null()) {
        EXPECT_TRUE(std::isnan(s->y[i])) << name << i;
      } else {
        EXPECT_DOUBLE_EQ(s->y[i], column[i].get<double>()) << name << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DelimitedFixture,
                         ::testing::Values("comma.csv", "semicolon.csv", "iso_times.tsv", "leading_nan.txt"));

}  // namespace

}  // namespace morvit::test
