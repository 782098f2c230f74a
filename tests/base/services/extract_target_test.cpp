/*
 * Tests three helpers used when extracting archives. safe_relative turns an entry name into a path
 * relative to the output folder, or refuses it. try_create_folders makes nested folders but stops
 * at a symlinked folder and reports where it stopped. output_file_t deletes its file unless
 * finish() is called before it is destroyed.
 */
#include "base/services/extract_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using trenka::zip::detail::safe_relative;

namespace {

struct name_case_t {
  std::string name;
  std::optional<std::string> relative;  // none: the entry is refused
};

// Writes a NUL byte as \0, so the name with an embedded NUL prints in full instead of ending at
// the NUL.
void PrintTo(const name_case_t& c, std::ostream* os) {
  for (const char ch : c.name) {
    *os << (ch == '\0' ? std::string("\\0") : std::string(1, ch));
  }
}

class SafeRelative : public ::testing::TestWithParam<name_case_t> {};

TEST_P(SafeRelative, KeepsEntriesInsideTheFolder) {
  const name_case_t& c = GetParam();
  const auto relative = safe_relative(c.name);
  ASSERT_EQ(relative.has_value(), c.relative.has_value()) << c.name;
  if (relative) {
    EXPECT_EQ(relative->generic_string(), *c.relative) << c.name;
  }
}

// Backslashes count as separators, "./" maps to the empty path, and names such as "..foo" are
// kept. ".." that climbs out, roots, drive prefixes, the empty name and a name with a NUL before
// "../.." are all refused.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeRelative,
    ::testing::Values(name_case_t{"a/b.txt", "a/b.txt"}, name_case_t{"./a", "a"},
                      name_case_t{"a//b/./c", "a/b/c"}, name_case_t{"a\\b", "a/b"},
                      name_case_t{"dir/", "dir"}, name_case_t{"./", ""},
                      name_case_t{"..foo/bar..", "..foo/bar.."}, name_case_t{"../x", std::nullopt},
                      name_case_t{"a/../../x", std::nullopt}, name_case_t{"a/..", std::nullopt},
                      name_case_t{"a\\..\\..\\x", std::nullopt},
                      name_case_t{"/etc/x", std::nullopt}, name_case_t{"\\x", std::nullopt},
                      name_case_t{"C:x", std::nullopt}, name_case_t{"c:/x", std::nullopt},
                      name_case_t{"", std::nullopt},
                      name_case_t{std::string("a\0/../../x", 10), std::nullopt}));

TEST(CreateFolders, RefusesToWalkThroughALink) {
  const fs::path sandbox = ombrix::test::scratch_dir("sandbox");
  const fs::path root = sandbox / "out";
  fs::create_directories(root);
  fs::create_directories(sandbox / "elsewhere");
  // root/a is a link to a folder outside root, so making a/b would have to pass through the link.
  fs::create_directory_symlink(sandbox / "elsewhere", root / "a");
  fs::path failed;
  EXPECT_FALSE(trenka::zip::detail::try_create_folders(root, "a/b", failed));
  // The failure names the link, root/a, and nothing is created in the folder it points to.
  EXPECT_EQ(failed, root / "a");
  EXPECT_FALSE(fs::exists(sandbox / "elsewhere" / "b"));
  // An ordinary path still works, and both levels are created.
  EXPECT_TRUE(trenka::zip::detail::try_create_folders(root, "c/d", failed));
  EXPECT_TRUE(fs::is_directory(root / "c" / "d"));
}

TEST(OutputFile, UnfinishedFileIsRemoved) {
  const fs::path root = ombrix::test::scratch_dir("out");
  {
    trenka::zip::detail::output_file_t out(root / "partial.bin");
    ASSERT_TRUE(out.write("abc", 3));
  }
  EXPECT_FALSE(fs::exists(root / "partial.bin"));
  {
    trenka::zip::detail::output_file_t out(root / "whole.bin");
    ASSERT_TRUE(out.write("abc", 3));
    // finish() before destruction keeps the file with the bytes that were written.
    out.finish();
  }
  EXPECT_EQ(ombrix::test::read_file(root / "whole.bin"), "abc");
}

}  // namespace
