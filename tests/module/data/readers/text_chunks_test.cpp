/*
 * Tests the chunked text reader by writing each text to a scratch file and checking that a
 * whole-file LineSource and the ChunkLines readers over the ranges chunk_bounds cuts give the same
 * lines. lines_of gives the reference reading. chunked_lines reads chunk after chunk and re-reads
 * any chunk whose chosen start is not where the previous chunk stopped, as a load does. Other
 * tests cover line ends and quoted cells, over-long lines, the fast line scanners against
 * scan_line_plain, the delimiter positions found per line, bulk skipping of plain lines, and
 * run_chunks running each chunk and passing on a failure.
 */
#include "module/data/readers/text_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/data/readers/line_source.h"
#include "module/data/readers/table_cells.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

// A named text; the name becomes the test-name suffix through the lambda in the instantiation
// below.
struct text_case_t {
  const char* name;
  std::string text;
};

// The lines LineSource reads from a file: what the chunks together must give.
std::vector<std::string> lines_of(const std::filesystem::path& path, char delimiter = rd::no_quotes) {
  rd::LineSource source(path, delimiter);
  std::vector<std::string> lines;
  // Each view is copied into an owning string as soon as it is returned.
  std::string_view line;
  while (source.next(line)) lines.emplace_back(line);
  return lines;
}

// The lines of every chunk of [start, size), chunk after chunk. A chunk
// that starts elsewhere than the one before it ended is read again from
// there, as a load does; `again` counts those.
std::vector<std::string> chunked_lines(const std::filesystem::path& path, std::uint64_t start, std::uint64_t least,
                                       std::size_t wanted, char delimiter = rd::no_quotes, int* again = nullptr) {
  const std::uint64_t size = std::filesystem::file_size(path);
  // bounds has one more entry than there are chunks, and chunk k spans bounds[k] to bounds[k + 1];
  // an empty range still gives two entries and so one empty chunk.
  const std::vector<std::uint64_t> bounds = rd::chunk_bounds(start, size, least, wanted);
  std::vector<std::string> lines;
  // Where the previous chunk's last line ended; the first chunk starts at the range start.
  std::uint64_t ended = bounds[0];
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    // Only the first chunk is told that its start is a line start; a later chunk, given false,
    // moves its start to a line beginning it finds by itself.
    auto chunk = std::make_unique<rd::ChunkLines>(path, delimiter, bounds[k], bounds[k + 1], size, k == 0);
    // The start a chunk found by itself can differ from where reading from the front got to, for
    // example when the cut falls inside a quoted cell. The chunk is then rebuilt from `ended` with
    // true.
    if (chunk->offset() != ended) {
      chunk = std::make_unique<rd::ChunkLines>(path, delimiter, ended, bounds[k + 1], size, true);
      if (again) ++*again;
    }
    std::string_view line;
    while (chunk->next(line)) lines.emplace_back(line);
    // The next chunk's start is checked against this value.
    ended = chunk->offset();
  }
  return lines;
}

class ChunkedLines : public ::testing::TestWithParam<text_case_t> {};

// For each least size and each wanted count, the chunked lines must equal the whole-file lines,
// and no chunk may need re-reading because, without quotes, no start a chunk finds can be wrong.
TEST_P(ChunkedLines, TogetherGiveEveryLineOnce) {
  const auto path = ombrix::test::scratch_dir("chunks") / "text.txt";
  ombrix::test::write_file(path, GetParam().text);
  const std::vector<std::string> want = lines_of(path);
  const std::uint64_t size = std::filesystem::file_size(path);
  // size + 1 is a least size larger than the whole file.
  for (std::uint64_t least : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5}, size + 1}) {
    for (std::size_t wanted : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      int again = 0;
      EXPECT_EQ(chunked_lines(path, 0, least, wanted, rd::no_quotes, &again), want)
          << "least " << least << ", wanted " << wanted;
      EXPECT_EQ(again, 0);
    }
  }
}

// The texts cover LF, CRLF and lone-CR ends, a missing last end, empty lines, a text of only ends,
// an empty file, and CR and LF mixed within one text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedLines,
    ::testing::Values(text_case_t{"Lf", "t,a\n0,1\n1,2\n22,33\n"}, text_case_t{"CrLf", "t,a\r\n0,1\r\n1,2\r\n"},
                      text_case_t{"LoneCr", "t,a\r0,1\r1,2\r"}, text_case_t{"NoLastEnd", "t,a\n0,1\n1,2"},
                      text_case_t{"EmptyLines", "t\n\n\n0,1\n\n"}, text_case_t{"OnlyEnds", "\n\n\n"},
                      text_case_t{"NoEnd", "just one line"}, text_case_t{"Empty", ""},
                      text_case_t{"CrInsideLfLines", "a\rb\nc\r\r\nd\n"}, text_case_t{"LfCr", "a\n\rb\r\n\r\nc"}),
    [](const auto& info) { return std::string(info.param.name); });

// delimiter is either rd::no_quotes, which ignores quotes, or the cell delimiter, which makes a
// quote at the start of a cell hold line ends until the quote closes; lines holds the lines
// expected.
struct line_case_t {
  const char* name;
  std::string text;
  char delimiter;
  std::vector<std::string> lines;
};

class LineEnds : public ::testing::TestWithParam<line_case_t> {};

// Every CR, LF or CRLF ends a line, except inside a quoted cell; chunks cut
// anywhere give the same lines once the ones starting inside a quoted cell
// are read again.
TEST_P(LineEnds, EndEveryLineOutsideQuotes) {
  const line_case_t& c = GetParam();
  const auto path = ombrix::test::scratch_dir("chunks") / "ends.txt";
  ombrix::test::write_file(path, c.text);
  EXPECT_EQ(lines_of(path, c.delimiter), c.lines);
  const std::uint64_t size = std::filesystem::file_size(path);
  for (std::uint64_t least : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, size + 1}) {
    // Chunks of 1 to 3 bytes cut inside quoted cells, so re-reads happen here and are not counted.
    EXPECT_EQ(chunked_lines(path, 0, least, 64, c.delimiter), c.lines) << "least " << least;
  }
}

// A quote counts only at the start of a cell, that is after the given delimiter or at the start of
// a line; "5\"" and a quote after ';' with ',' as delimiter stay text. An unclosed quote makes the
// rest of the file, final LF included, one line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEnds,
    ::testing::Values(line_case_t{"MixedEnds", "t,a\n1,2\r3,4\r\n5,6\n", rd::no_quotes, {"t,a", "1,2", "3,4", "5,6"}},
                      line_case_t{"QuotesWithoutMeaning", "a,\"b\nc\"\n", rd::no_quotes, {"a,\"b", "c\""}},
                      line_case_t{
                          "LineEndsInsideQuotes", "a,\"b\nc\"\nd,\"\r\n\"\n", ',', {"a,\"b\nc\"", "d,\"\r\n\""}},
                      line_case_t{"DoubledQuotes", "a,\"x\"\"\ny\"\nb,1\n", ',', {"a,\"x\"\"\ny\"", "b,1"}},
                      line_case_t{"QuoteInsideACellIsText", "a,5\"\nb,\"c\"\n", ',', {"a,5\"", "b,\"c\""}},
                      line_case_t{"QuoteAfterOtherDelimiter", "a;\"b\nc\"\n", ',', {"a;\"b", "c\""}},
                      line_case_t{"UnclosedQuoteRunsToTheEnd", "a\n\"b\nc\n", ',', {"a", "\"b\nc\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkLines, AChunkStartingInsideAQuotedCellIsFound) {
  const auto path = ombrix::test::scratch_dir("chunks") / "inside.txt";
  // The quoted cell "a\nb\nc" spans three physical lines, so 1-byte chunks start inside it and at
  // least one must be re-read.
  const std::string text = "t,n\n0,\"a\nb\nc\"\n1,d\n";
  ombrix::test::write_file(path, text);
  int again = 0;
  EXPECT_EQ(chunked_lines(path, 0, 1, 64, ',', &again), (std::vector<std::string>{"t,n", "0,\"a\nb\nc\"", "1,d"}));
  EXPECT_GT(again, 0);
  // Starting just after 'b', at the LF, with false, the chunk takes the 'c' inside the quoted cell
  // as a line start: from there it cannot tell that it is inside quotes.
  rd::ChunkLines inside(path, ',', text.find('b') + 1, text.size(), text.size(), false);
  EXPECT_EQ(inside.offset(), text.find('c'));
}

TEST(ChunkLines, UnclosedQuoteIsTold) {
  const auto path = ombrix::test::scratch_dir("chunks") / "unclosed.txt";
  ombrix::test::write_file(path, "a,1\nb,\"2\nc,3\n");
  rd::LineSource source(path, ',');
  std::string_view line;
  ASSERT_TRUE(source.next(line));
  // quoted() describes the line just returned: false for the plain first line, and true for the
  // second, whose quote never closes.
  EXPECT_FALSE(source.quoted());
  ASSERT_TRUE(source.next(line));
  EXPECT_EQ(line, "b,\"2\nc,3\n");
  EXPECT_TRUE(source.quoted());
}

TEST(ChunkLines, LongLinesComeWhole) {
  const auto path = ombrix::test::scratch_dir("chunks") / "long.txt";
  // One line of 5,000,000 bytes between CRLFs. Chunks of 1 byte, 1 MiB and 10 MiB (larger than the
  // file) must each give it back whole.
  const std::string long_line(5'000'000, 'q');
  ombrix::test::write_file(path, "one\r\n" + long_line + "\r\nlast");
  const std::vector<std::string> want = {"one", long_line, "last"};
  EXPECT_EQ(lines_of(path), want);
  for (std::uint64_t least : {std::uint64_t{1}, std::uint64_t{1} << 20, std::uint64_t{10} << 20}) {
    EXPECT_EQ(chunked_lines(path, 0, least, 8), want) << least;
  }
}

TEST(ChunkLines, ALineLongerThanTheLongestStopsTheReading) {
  const auto path = ombrix::test::scratch_dir("chunks") / "too_long.txt";
  // One byte over rd::longest_line: next() gives "one", then returns false instead of the long
  // line, with too_long() set, so "last" is never reached.
  ombrix::test::write_file(path, "one\n" + std::string(rd::longest_line + 1, 'q') + "\nlast\n");
  rd::LineSource source(path);
  std::string_view line;
  ASSERT_TRUE(source.next(line));
  EXPECT_FALSE(source.next(line));
  EXPECT_TRUE(source.too_long());
}

TEST(ChunkLines, ANonRegularFileIsRefusedWithItsName) {
  const auto dir = ombrix::test::scratch_dir("chunks");
  // The inner catch checks that the message names the directory, then rethrows so that
  // EXPECT_THROW still sees the exception.
  EXPECT_THROW(
      {
        try {
          rd::LineSource source(dir);
        } catch (const std::exception& e) {
          EXPECT_NE(std::string(e.what()).find(dir.string()), std::string::npos) << e.what();
          throw;
        }
      },
      std::exception);
}

TEST(ChunkLines, StartsAfterTheHeaderWhereItSays) {
  const auto path = ombrix::test::scratch_dir("chunks") / "header.txt";
  // Header "time,a\n" and "unit,V\n" are 7 bytes each, so after two next() calls the offset is 14,
  // the start of "0,1".
  ombrix::test::write_file(path, "time,a\nunit,V\n0,1\n1,2\n2,3\n");
  rd::ChunkLines head(path, rd::no_quotes, 0, 100, std::filesystem::file_size(path), true);
  std::string_view line;
  ASSERT_TRUE(head.next(line));
  ASSERT_TRUE(head.next(line));
  EXPECT_EQ(head.offset(), 14u);
  EXPECT_EQ(chunked_lines(path, head.offset(), 1, 8), (std::vector<std::string>{"0,1", "1,2", "2,3"}));
}

// Texts whose ends, quotes and delimiters fall on and around the 16-, 32-
// and 64-byte steps of the fast scans.
std::vector<std::string> scan_texts() {
  // Fixed texts, followed by generated ones: `at` bytes of digits with a comma at every third
  // position, then one end character, then "7,8\n". For at = 16 that gives "01,34,67,90,23,5"
  // before the end character.
  std::vector<std::string> texts = {"",
                                    "a",
                                    "0.5,1,2\n",
                                    "0.5,1,2\r\n3,4,5\n",
                                    ",,,,\n",
                                    "t,\"a,b\",c\n",
                                    "\"\"\"\n",
                                    "1;2;3|4\t5,6\n",
                                    "no end, at all, here, in, this, line, which, runs, past, sixty-four bytes"};
  // Each length sits at, just below or just above a 16-, 32-, 64- or 128-byte step.
  for (std::size_t at : {15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u}) {
    for (const char* end : {"\n", "\r", "\"", ","}) {
      std::string text;
      for (std::size_t i = 0; i < at; ++i) text.push_back(i % 3 == 2 ? ',' : static_cast<char>('0' + i % 10));
      text += end;
      text += "7,8\n";
      texts.push_back(text);
    }
  }
  return texts;
}

// most caps how many delimiter positions a scan records; quotes says whether a quote stops the
// scan.
struct scan_way_t {
  bool quotes;
  std::size_t most;
  rd::line_scanner_t scan;
};

// Each scanner with quotes honoured or not and a few delimiter counts wanted.
std::vector<scan_way_t> combinations(const std::vector<rd::line_scanner_t>& scanners) {
  std::vector<scan_way_t> all;
  for (rd::line_scanner_t scan : scanners) {
    for (bool quotes : {false, true}) {
      // most 0 records nothing; 80 is more than any text from scan_texts holds (at most 45 commas,
      // for at = 129 ending in a comma).
      for (std::size_t most : {0u, 1u, 3u, 80u}) all.push_back({quotes, most, scan});
    }
  }
  return all;
}

// Every fast scan against the plain one, from every start and for every length.
TEST(ScanLine, FastAndPlainAgree) {
  const std::vector<rd::line_scanner_t> scanners = rd::line_scanners();
  ASSERT_GE(scanners.size(), 2u);
  // The plain scanner must come first; the remaining scanners, plus scan_line itself, are compared
  // with it.
  ASSERT_EQ(scanners[0], &rd::scan_line_plain);
  std::vector<rd::line_scanner_t> fast_ones(scanners.begin() + 1, scanners.end());
  fast_ones.push_back(&rd::scan_line);
  const std::vector<scan_way_t> ways = combinations(fast_ones);
  for (const std::string& text : scan_texts()) {
    // Every substring text[from, from + n), empty ones included, is scanned.
    for (std::size_t from = 0; from <= text.size(); ++from) {
      for (std::size_t n = 0; from + n <= text.size(); ++n) {
        for (const auto& [quotes, most, scan] : ways) {
          // Both buffers have one slot beyond `most`, filled with 999, so a write past the cap, or
          // into a different slot, shows up as a mismatch.
          std::vector<std::size_t> fast(most + 1, 999);
          std::vector<std::size_t> plain(most + 1, 999);
          const rd::line_scan_t a = scan(text.data() + from, n, quotes, ',', most, fast.data());
          const rd::line_scan_t b = rd::scan_line_plain(text.data() + from, n, quotes, ',', most, plain.data());
          ASSERT_EQ(a.end, b.end) << text << " from " << from << " n " << n;
          ASSERT_EQ(a.delimiters, b.delimiters) << text << " from " << from << " n " << n << " most " << most;
          ASSERT_EQ(fast, plain) << text << " from " << from << " n " << n;
        }
      }
    }
  }
}

TEST(ScanLine, FindsTheEndAndTheDelimitersBeforeIt) {
  // Commas sit at 2, 31 and 33, the quote at 34, and the LF at size - 1.
  const std::string text = "12,3456789012345678901234567890,x,\"q\n";
  std::size_t at[8] = {};
  // With quotes honoured, the scan stops at the quote (34) and records the three commas before it.
  const rd::line_scan_t quoted = rd::scan_line(text.data(), text.size(), true, ',', 8, at);
  EXPECT_EQ(quoted.end, text.find('"'));
  ASSERT_EQ(quoted.delimiters, 3u);
  EXPECT_EQ(at[0], 2u);
  EXPECT_EQ(at[1], 31u);
  EXPECT_EQ(at[2], 33u);
  // With quotes ignored, the scan runs to the LF, and the count is capped at most = 2 although the
  // line holds three commas.
  const rd::line_scan_t plain = rd::scan_line(text.data(), text.size(), false, ',', 2, at);
  EXPECT_EQ(plain.end, text.size() - 1);
  EXPECT_EQ(plain.delimiters, 2u);
}

// The delimiters a chunk finds with each line are those the line holds.
TEST(ChunkLines, DelimitersComeWithEachLine) {
  const auto path = ombrix::test::scratch_dir("chunks") / "cells.txt";
  std::string text;
  for (const std::string& t : scan_texts()) text += t;
  // Adds a quoted cell holding a comma and an LF, a CRLF end, and a line of empty cells.
  text += "a,\"b,\nc\",d\r\n,,\n";
  ombrix::test::write_file(path, text);
  const std::uint64_t size = std::filesystem::file_size(path);
  for (std::size_t most : {1u, 2u, 40u}) {
    rd::ChunkLines lines(path, ',', 0, size, size, true);
    // Recording is capped at `most` positions per line; with most 1 or 2, longer lines must give
    // only their first positions.
    lines.find_delimiters(most);
    std::string_view line;
    int read = 0;
    while (lines.next(line)) {
      ++read;
      // Quoted lines are skipped: a plain scan with quotes off would also count the commas inside
      // the cell.
      if (lines.quoted()) continue;
      std::vector<std::size_t> want(most);
      // want is sized to the cap, then cut down to the count the plain scan reports.
      want.resize(rd::scan_line_plain(line.data(), line.size(), false, ',', most, want.data()).delimiters);
      const std::span<const std::size_t> got = lines.delimiters();
      EXPECT_EQ(std::vector<std::size_t>(got.begin(), got.end()), want) << line;
    }
    // Guards against the loop passing without reading the many lines the text holds.
    EXPECT_GT(read, 30);
  }
}

// Lines passed over in bulk are the plain lines next() would have given, and
// next() goes on with the line after them, in every chunk of every cutting.
TEST(ChunkLines, PlainLinesPassedOverAreThoseNextGives) {
  const auto path = ombrix::test::scratch_dir("chunks") / "skip.txt";
  std::string text;
  for (int i = 0; i < 400; ++i) {
    // Each numbered line is "i," followed by i % 37 'v's, so it is at least two bytes long; quoted
    // cells, CRLF lines and empty lines are mixed in at intervals.
    text += std::to_string(i) + "," + std::string(static_cast<std::size_t>(i % 37), 'v') + "\n";
    if (i % 50 == 7) text += "q,\"a\nb\"\n";
    if (i % 60 == 9) text += "c\r\n";
    if (i % 70 == 11) text += "x\n\n";
  }
  text += "last,no end";
  ombrix::test::write_file(path, text);
  const std::uint64_t size = std::filesystem::file_size(path);
  for (std::uint64_t least : {std::uint64_t{1}, std::uint64_t{100}, size}) {
    const std::vector<std::uint64_t> bounds = rd::chunk_bounds(0, size, least, 64);
    // ~0 places no cap on how many lines one skip may pass.
    for (std::uint64_t most : {std::uint64_t{1}, std::uint64_t{5}, ~std::uint64_t{0}}) {
      std::uint64_t ended = 0;
      std::size_t skipped = 0;
      for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        // Both readers start at the end of the previous chunk with true, a known line start, so
        // neither needs re-reading.
        rd::ChunkLines each(path, ',', ended, bounds[k + 1], size, true);
        rd::ChunkLines bulk(path, ',', ended, bounds[k + 1], size, true);
        std::vector<std::string> want;
        std::string_view line;
        while (each.next(line)) want.emplace_back(line);
        std::size_t at = 0;
        for (;;) {
          // A skip passes at most `most` lines; the lines it passes must be the next ones that
          // next() would give, each two or more bytes with no CR, quote or LF in it.
          const std::uint64_t passed = bulk.skip_plain_lines(most);
          ASSERT_LE(passed, most);
          for (std::uint64_t i = 0; i < passed; ++i, ++at) {
            ASSERT_LT(at, want.size());
            EXPECT_GE(want[at].size(), 2u);
            EXPECT_EQ(want[at].find_first_of("\r\"\n"), std::string::npos) << want[at];
          }
          skipped += passed;
          // After each skip, next() must give the line that follows the passed ones.
          if (!bulk.next(line)) break;
          ASSERT_LT(at, want.size());
          EXPECT_EQ(line, want[at++]);
        }
        EXPECT_EQ(at, want.size()) << "chunk " << k;
        EXPECT_EQ(bulk.offset(), each.offset());
        ended = each.offset();
      }
      EXPECT_EQ(ended, size);
      // With room to skip more than one line per call and chunks over one byte, over 100 lines
      // must be passed in bulk, so the skipping path is really taken.
      if (most > 1 && least > 1) {
        EXPECT_GT(skipped, 100u);
      }
    }
  }
}

TEST(ChunkBounds, CoverTheRangeInOrder) {
  const std::vector<std::uint64_t> b = rd::chunk_bounds(10, 110, 30, 8);
  // Worked numbers: 10 to 110 gives chunks of 33, 33 and 34 bytes; 0 to 10 with four wanted gives
  // 2, 3, 2 and 3.
  EXPECT_EQ(b, (std::vector<std::uint64_t>{10, 43, 76, 110}));
  EXPECT_EQ(rd::chunk_bounds(5, 5, 1, 8), (std::vector<std::uint64_t>{5, 5}));
  EXPECT_EQ(rd::chunk_bounds(0, 10, 1, 4), (std::vector<std::uint64_t>{0, 2, 5, 7, 10}));
}

TEST(RunChunks, EveryChunkOnceAndTheFirstFailureComesBack) {
  // Atomic counters let calls from different threads add safely.
  std::vector<std::atomic<int>> runs(100);
  rd::run_chunks(runs.size(), 4, [&](std::size_t k) { ++runs[k]; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_THROW(rd::run_chunks(50, 4,
                              [](std::size_t k) {
                                // The exception thrown for chunk 7 must come out of run_chunks.
                                if (k == 7) throw std::runtime_error("chunk 7");
                              }),
               std::runtime_error);
}

}  // namespace

}  // namespace morvit::test
