/*
 * Checks that cutting a text file into byte ranges with rd::chunk_bounds and reading each range
 * with rd::ChunkLines gives the same lines, in the same order, as reading the whole file with
 * rd::LineSource. The cases cover LF, CRLF and lone-CR line ends, a missing last end, empty lines
 * and empty files. Only the first chunk is flagged as first, and later chunks begin at a bound
 * that may fall inside a line. Further tests check the bounds themselves and that rd::run_chunks
 * runs every chunk index once and passes a failure back.
 */
#include "module/data/text_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/data/line_source.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

struct text_case_t {
  const char* name;
  std::string text;
};

// The lines LineSource reads from a file: what the chunks together must give.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  rd::LineSource source(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (source.next(line)) lines.emplace_back(line);
  return lines;
}

// The lines of every chunk of [start, size), chunk after chunk.
std::vector<std::string> chunked_lines(const std::filesystem::path& path, std::uint64_t start, std::uint64_t least,
                                       std::size_t wanted) {
  const std::uint64_t size = std::filesystem::file_size(path);
  // The terminator is found once for the whole file and given to every chunk, so a chunk that
  // starts mid-line splits on the same character.
  const char terminator = rd::line_terminator(path);
  const std::vector<std::uint64_t> bounds = rd::chunk_bounds(start, size, least, wanted);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    // Each chunk gets its two bounds and the file size; only chunk 0 is flagged as the first.
    rd::ChunkLines chunk(path, terminator, bounds[k], bounds[k + 1], size, k == 0);
    std::string_view line;
    while (chunk.next(line)) lines.emplace_back(line);
  }
  return lines;
}

class ChunkedLines : public ::testing::TestWithParam<text_case_t> {};

TEST_P(ChunkedLines, TogetherGiveEveryLineOnce) {
  const auto path = ombrix::test::scratch_dir("chunks") / "text.txt";
  ombrix::test::write_file(path, GetParam().text);
  const std::vector<std::string> want = lines_of(path);
  const std::uint64_t size = std::filesystem::file_size(path);
  // least goes from 1 byte, which makes tiny chunks that cut lines, up to size + 1, which is above
  // the file size; wanted 1, 3 and 64 asks for few or many chunks.
  for (std::uint64_t least : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5}, size + 1}) {
    for (std::size_t wanted : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
      EXPECT_EQ(chunked_lines(path, 0, least, wanted), want) << "least " << least << ", wanted " << wanted;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedLines,
    ::testing::Values(text_case_t{"Lf", "t,a\n0,1\n1,2\n22,33\n"}, text_case_t{"CrLf", "t,a\r\n0,1\r\n1,2\r\n"},
                      text_case_t{"LoneCr", "t,a\r0,1\r1,2\r"}, text_case_t{"NoLastEnd", "t,a\n0,1\n1,2"},
                      text_case_t{"EmptyLines", "t\n\n\n0,1\n\n"}, text_case_t{"OnlyEnds", "\n\n\n"},
                      text_case_t{"NoEnd", "just one line"}, text_case_t{"Empty", ""},
                      text_case_t{"CrInsideLfLines", "a\rb\nc\r\r\nd\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 5,000,000-character line comes in several pieces, as LineSource gives it, so only the joined
// text and the first and last lines are compared.
TEST(ChunkLines, LongLinesComeInPiecesLikeLineSource) {
  const auto path = ombrix::test::scratch_dir("chunks") / "long.txt";
  ombrix::test::write_file(path, "one\r\n" + std::string(5'000'000, 'q') + "\r\nlast");
  const std::vector<std::string> want = lines_of(path);
  ASSERT_GT(want.size(), 3u);
  const std::vector<std::string> got = chunked_lines(path, 0, 1, 1);
  std::string joined_want;
  std::string joined_got;
  for (const auto& l : want) joined_want += l;
  for (const auto& l : got) joined_got += l;
  EXPECT_EQ(joined_got, joined_want);
  EXPECT_EQ(got.front(), "one");
  EXPECT_EQ(got.back(), "last");
  EXPECT_GT(got.size(), 3u);
}

TEST(ChunkLines, StartsAfterTheHeaderWhereItSays) {
  const auto path = ombrix::test::scratch_dir("chunks") / "header.txt";
  ombrix::test::write_file(path, "time,a\nunit,V\n0,1\n1,2\n2,3\n");
  rd::ChunkLines head(path, '\n', 0, 100, std::filesystem::file_size(path), true);
  std::string_view line;
  ASSERT_TRUE(head.next(line));
  ASSERT_TRUE(head.next(line));
  // The header lines "time,a\n" and "unit,V\n" take 7 bytes each, so the data starts at offset 14,
  // where the chunks below begin.
  EXPECT_EQ(head.offset(), 14u);
  EXPECT_EQ(chunked_lines(path, head.offset(), 1, 8), (std::vector<std::string>{"0,1", "1,2", "2,3"}));
}

TEST(ChunkBounds, CoverTheRangeInOrder) {
  const std::vector<std::uint64_t> b = rd::chunk_bounds(10, 110, 30, 8);
  // 100 bytes from 10 to 110, with least 30 and wanted 8, make three chunks split at 43 and 76. An
  // empty range 5..5 still gives the two bounds 5,5, and 0..10 with wanted 4 gives 0,2,5,7,10.
  EXPECT_EQ(b, (std::vector<std::uint64_t>{10, 43, 76, 110}));
  EXPECT_EQ(rd::chunk_bounds(5, 5, 1, 8), (std::vector<std::uint64_t>{5, 5}));
  EXPECT_EQ(rd::chunk_bounds(0, 10, 1, 4), (std::vector<std::uint64_t>{0, 2, 5, 7, 10}));
}

TEST(RunChunks, EveryChunkOnceAndTheFirstFailureComesBack) {
  // Atomic counters, since calls for different k may run at the same time.
  std::vector<std::atomic<int>> runs(100);
  rd::run_chunks(runs.size(), 4, [&](std::size_t k) { ++runs[k]; });
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
  // The throw from chunk 7 comes back out of run_chunks as the same exception type.
  EXPECT_THROW(rd::run_chunks(50, 4,
                              [](std::size_t k) {
                                if (k == 7) throw std::runtime_error("chunk 7");
                              }),
               std::runtime_error);
}

}  // namespace

}  // namespace morvit::test
