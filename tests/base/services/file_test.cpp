/*
 * Checks the File wrapper and path helpers from sys.h by writing real files into scratch
 * directories and reading them back. Table cases show that readline takes its line-ending style
 * from the first terminator it meets, and that a trailing terminator yields a final empty line.
 * For every case, line_count must be one more than the number of lines readline returns. Other
 * tests cover binary reads with seek, write and append printing, open errors, extension matching,
 * size queries, the writability probe and errno text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/temp_home.h"

namespace {

using ombrix::test::scratch_dir;
using ombrix::test::write_file;
using trenka::sys::File;

// One readline case: the bytes on disk, the end-of-line style the File must report after opening,
// and the strings readline yields in order.
struct readline_case {
  const char* name;
  std::string bytes;
  int eol;
  std::vector<std::string> lines;  // every line readline returns before null
};

class ReadlineTest : public ::testing::TestWithParam<readline_case> {};

// Drains readline until it returns null; the ASSERT_LT guard ends a readline that never returns
// null once 100 lines are collected.
TEST_P(ReadlineTest, LinesThenNull) {
  const auto& c = GetParam();
  auto path = scratch_dir("rl") / "f.txt";
  write_file(path, c.bytes);
  File f(path, File::mode_read);
  EXPECT_EQ(f.eol(), c.eol);
  std::vector<std::string> got;
  for (char* line = f.readline(); line != nullptr; line = f.readline()) {
    got.emplace_back(line);
    ASSERT_LT(got.size(), 100u);
  }
  EXPECT_EQ(got, c.lines);
  // For "a\nb" readline gives 2 lines, so line_count must be 3; the empty file gives one empty
  // string, so line_count must be 2.
  EXPECT_EQ(trenka::sys::line_count(path), c.lines.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadlineTest,
    ::testing::Values(
        readline_case{"lf_trailing", "a\nb\n", File::eol_lf, {"a", "b", ""}},
        readline_case{"lf_no_trailing", "a\nb", File::eol_lf, {"a", "b"}},
        readline_case{"empty", "", File::eol_lf, {""}},
        readline_case{"no_eol", "abc", File::eol_lf, {"abc"}},
        readline_case{"crlf", "a\r\nb", File::eol_crlf, {"a", "b"}},
        readline_case{"cr", "a\rb", File::eol_cr, {"a", "b"}},
        readline_case{"first_eol_decides", "a\nb\r\n", File::eol_lf, {"a", "b\r", ""}},
        readline_case{"only_cr_is_last", "ab\r", File::eol_cr, {"ab", ""}},
        // A lone CR in CRLF mode ends the line but keeps the next character.
        readline_case{"crlf_lone_cr", "a\r\nb\rc\r\n", File::eol_crlf, {"a", "b", "c", ""}},
        readline_case{"cr_keeps_lf_as_text", "a\rb\nc", File::eol_cr, {"a", "b\nc"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With mode_binary the file reports LF without inspecting content, read returns raw bytes
// including CR and NUL, and buffer().size is the whole read_buffer_size, not the count read; after
// seek(-3) the next read returns the last three bytes, "y\0z".
TEST(FileTest, BinaryReadSkipsDetectionAndReadsBytes) {
  auto path = scratch_dir("bin") / "f.bin";
  write_file(path, std::string("x\r\ny\0z", 6));
  File f(path, File::mode_read | File::mode_binary);
  EXPECT_EQ(f.eol(), File::eol_lf);
  ASSERT_EQ(f.read(), 6u);
  EXPECT_EQ(std::string(f.buffer().data, 6), std::string("x\r\ny\0z", 6));
  EXPECT_EQ(f.buffer().size, File::read_buffer_size);
  f.seek(-3);
  ASSERT_EQ(f.read(), 3u);
  EXPECT_EQ(std::string(f.buffer().data, 3), std::string("y\0z", 3));
}

// A write-only File has a zero-size buffer. Each print call ends its output with a newline, and
// mode_append adds to existing content; the inner blocks close each File before read_file checks
// it.
TEST(FileTest, WriteOnlyHasNoBuffer) {
  auto path = scratch_dir("w") / "out.txt";
  {
    File f(path, File::mode_write);
    EXPECT_EQ(f.buffer().size, 0u);
    f.print("{:s} = {:d}", "x", 42);
    f.print("{}", 1.5);
  }
  EXPECT_EQ(ombrix::test::read_file(path), "x = 42\n1.5\n");
  {
    File f(path, File::mode_append);
    f.print("tail");
  }
  EXPECT_EQ(ombrix::test::read_file(path), "x = 42\n1.5\ntail\n");
}

// The exception text is exactly the system message for the missing file, with no path added.
TEST(FileTest, OpenFailureThrowsTheSystemText) {
  auto missing = scratch_dir("missing") / "nope" / "f.txt";
  try {
    File f(missing, File::mode_read);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  EXPECT_THROW(trenka::sys::line_count(missing), std::runtime_error);
}

// A run of read_buffer_size + 10 'x' characters comes back as a first piece of read_buffer_size -
// 1 characters, then the rest, then "end": three pieces in all, and joining them restores the text
// without the newline.
TEST(FileTest, LongLineComesBackInPieces) {
  auto path = scratch_dir("long") / "f.txt";
  std::string big(File::read_buffer_size + 10, 'x');
  write_file(path, big + "\nend");
  File f(path, File::mode_read);
  std::string joined;
  std::vector<std::size_t> sizes;
  for (char* line = f.readline(); line != nullptr; line = f.readline()) {
    sizes.push_back(std::string(line).size());
    joined += line;
  }
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], File::read_buffer_size - 1);
  EXPECT_EQ(joined, big + "end");
}

struct ext_case {
  const char* path;
  const char* ext;
  bool match;
};

class ExtCheckTest : public ::testing::TestWithParam<ext_case> {};

TEST_P(ExtCheckTest, Matches) {
  EXPECT_EQ(trenka::sys::ext_check(GetParam().path, GetParam().ext), GetParam().match)
      << GetParam().path << " vs " << GetParam().ext;
}

// An empty extension matches any path, case is ignored, the leading dot is optional, the extension
// must match the whole suffix (".csvx" fails ".csv"), and a path shorter than the extension fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtCheckTest,
    ::testing::Values(ext_case{"/d/a.csv", "", true}, ext_case{"", "", true},
                      ext_case{"/d/A.H5", ".h5", true}, ext_case{"/d/a.h5", ".hdf5", false},
                      ext_case{"/d/a.CSV", "csv", true}, ext_case{"/d/a.CSV", ".csv", true},
                      ext_case{"/d/a.csvx", ".csv", false}, ext_case{"h5", "a.h5", false}));

// size gives 0 rather than failing for a missing path; exists is true for directories too.
TEST(FileHelpersTest, ExistsAndSize) {
  auto dir = scratch_dir("sz");
  write_file(dir / "f", std::string(1234, 'a'));
  EXPECT_TRUE(trenka::sys::exists(dir / "f"));
  EXPECT_TRUE(trenka::sys::exists(dir));
  EXPECT_FALSE(trenka::sys::exists(dir / "missing"));
  EXPECT_EQ(trenka::sys::size(dir / "f"), 1234);
  EXPECT_EQ(trenka::sys::size(dir / "missing"), 0);
}

// write_check leaves the directory empty after a successful probe; on failure it returns false and
// sets message to the path plus the system error text.
TEST(FileHelpersTest, WriteCheck) {
  auto dir = scratch_dir("wc");
  std::string message;
  EXPECT_TRUE(trenka::sys::write_check(dir / "out.pdf", message));
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(ombrix::test::read_file(dir / "out.pdf"), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "the probe file is removed";

  auto bad = dir / "no" / "such" / "out.pdf";
  EXPECT_FALSE(trenka::sys::write_check(bad, message));
  EXPECT_EQ(message, "User does not have permission to write at '" + bad.string() +
                         "': No such file or directory");
}

// An unknown code gives an empty string; the no-argument form reads the current errno.
TEST(FileHelpersTest, ErrorString) {
  EXPECT_EQ(trenka::sys::get_error_string(ENOENT), "No such file or directory");
  EXPECT_EQ(trenka::sys::get_error_string(99999), "");
  errno = EACCES;
  EXPECT_EQ(trenka::sys::get_error_string(), "Permission denied");
}

}  // namespace
