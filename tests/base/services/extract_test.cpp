// Every extractor against archives written by zipfile, tarfile and 7zz
// (tests/fixtures/writers/archives.py), ordinary and hostile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/sys.h"
#include "base/services/zip.h"
#include "tests/base/services/session.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using extractor_t = void (*)(std::string_view, std::string_view);

// Every extracted entry in nested.tar.gz must have this st_mtime, as SetsTheArchiveTimes checks.
constexpr std::int64_t fixture_mtime = 1'000'000'000;
const std::string leaf = "leaf data\n";
// A 200-character folder name and a 90-character file name. The zip nested case and the tar
// gnu_long and pax_long cases expect it.
const std::string long_name = "long/" + std::string(200, 'n') + "/" + std::string(90, 'm') + ".txt";

// Every byte value from 0 to 255, repeated 64 times, so 16384 bytes including NUL and high bytes.
std::string binary() {
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    for (int b = 0; b < 256; ++b) {
      bytes += static_cast<char>(b);
    }
  }
  return bytes;
}

// Records which catch clause caught the exception. error_t is tried first, so any throw that
// matches it is counted as error_t.
enum class error_kind { none, error_t, runtime_error };

struct extract_case_t {
  std::string label;
  extractor_t extract;
  std::string fixture;  // file in build/fixtures/archives
  error_kind error = error_kind::none;
  std::string message;                            // text the error's message contains
  std::map<std::string, std::string> files = {};  // every regular file expected, with content
  std::vector<std::string> folders = {};          // folders expected besides the files' ones
};

void PrintTo(const extract_case_t& c, std::ostream* os) { *os << c.label; }

// Links are recorded as "<link>" instead of being followed, so an extracted link shows up as an
// unexpected entry or a content mismatch.
std::map<std::string, std::string> regular_files(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // The link check comes first because is_regular_file() follows the link.
    if (entry.is_symlink()) {
      found[fs::relative(entry.path(), root).generic_string()] = "<link>";
    } else if (entry.is_regular_file()) {
      found[fs::relative(entry.path(), root).generic_string()] =
          ombrix::test::read_file(entry.path());
    }
  }
  return found;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class Extract : public ::testing::TestWithParam<extract_case_t> {};

TEST_P(Extract, WritesOnlyWhatTheArchiveHoldsInsideTheFolder) {
  const extract_case_t& c = GetParam();
  const fs::path sandbox = ombrix::test::scratch_dir("sandbox");
  const fs::path out = sandbox / "out";
  fs::create_directories(out);
  const std::string archive = (ombrix::test::fixtures_dir() / "archives" / c.fixture).string();
  // Only the "missing" cases use a path with no file behind it, so that the open fails.
  ASSERT_TRUE(fs::exists(archive) || c.fixture == "missing") << archive;

  std::string message;
  error_kind thrown = error_kind::none;
  try {
    c.extract(archive, out.string());
  } catch (const trenka::exc::error_t& e) {
    thrown = error_kind::error_t;
    message = e.what();
  } catch (const std::runtime_error& e) {
    thrown = error_kind::runtime_error;
    message = e.what();
  }
  EXPECT_EQ(thrown, c.error) << message;
  // For cases with no error, message and c.message are both empty, and find("") returns 0, so the
  // check passes.
  EXPECT_NE(message.find(c.message), std::string::npos) << message;

  const auto found = regular_files(out);
  std::set<std::string> found_names, expected_names;
  for (const auto& [name, content] : found) {
    found_names.insert(name);
  }
  for (const auto& [name, content] : c.files) {
    expected_names.insert(name);
  }
  // Names are compared as sets first, so an extra or missing file fails here. The content loop
  // then only checks names that were found.
  EXPECT_EQ(found_names, expected_names);
  for (const auto& [name, content] : c.files) {
    const auto it = found.find(name);
    EXPECT_TRUE(it == found.end() || it->second == content) << "content of " << name;
  }
  for (const std::string& folder : c.folders) {
    // symlink_status is used so that a link to a folder is not counted as the folder.
    EXPECT_EQ(fs::symlink_status(out / folder).type(), fs::file_type::directory) << folder;
  }
  // The sandbox must hold only out; any entry that escaped would appear next to it.
  EXPECT_EQ(names_in(sandbox), std::set<std::string>{"out"});
  // An entry with an absolute name must not land at the filesystem root.
  EXPECT_FALSE(fs::exists("/abs.txt"));
}

// For the zip, 7z and tar fixtures written with the same content, the expected files with their
// contents.
const std::map<std::string, std::string> nested_zip = {
    {"top.txt", "top\n"}, {"sub/deeper/leaf.txt", leaf}, {long_name, "long\n"}};
const std::map<std::string, std::string> nested_7z = {
    {"top.txt", "top\n"},      {"sub/deeper/leaf.txt", leaf}, {"b.bin", binary()},
    {"ro.txt", "read only\n"}, {"suid.sh", "#!/bin/sh\n"},    {"shared.txt", "shared\n"}};
const std::map<std::string, std::string> nested_tar = {
    {"a/b/c.txt", leaf},          {"top.txt", "top\n"},         {"d/ro.txt", "read only\n"},
    {"d/suid.sh", "#!/bin/sh\n"}, {"d/shared.txt", "shared\n"}, {"empty.txt", ""},
    {"b.bin", binary()}};

// The archive's last file, b.bin, is the one being written when damage shows.
std::map<std::string, std::string> without_last(std::map<std::string, std::string> files) {
  files.erase("b.bin");
  return files;
}
// The truncated and bad_crc tar cases expect everything except b.bin.
const std::map<std::string, std::string> nested_tar_but_last = without_last(nested_tar);

using trenka::zip::extract_7zip;
using trenka::zip::extract_tgz;
using trenka::zip::extract_zip;
// Short names keep the case tables below compact.
constexpr auto none = error_kind::none;
constexpr auto error = error_kind::error_t;
constexpr auto runtime = error_kind::runtime_error;

// In bad_crc and short_member the entries before the damaged one stay and the damaged file is
// removed. huge_name is a runtime_error here, after ok.txt is written.
INSTANTIATE_TEST_SUITE_P(
    Zip, Extract,
    ::testing::Values(
        extract_case_t{
            "flat", extract_zip, "flat.zip", none, "", {{"a.txt", "alpha\n"}, {"b.bin", binary()}}},
        extract_case_t{"nested", extract_zip, "nested.zip", none, "", nested_zip, {"sub/empty"}},
        extract_case_t{"empty", extract_zip, "empty.zip", none, "", {}},
        extract_case_t{"missing", extract_zip, "missing", error,
                       "Error processing zip internal file"},
        extract_case_t{"truncated", extract_zip, "truncated.zip", error,
                       "Error processing zip internal file"},
        extract_case_t{"bad_crc",
                       extract_zip,
                       "bad_crc.zip",
                       error,
                       "Error processing zip internal file crc.txt: CRC mismatch",
                       {{"first.txt", "first\n"}}},
        // A damaged stream that ends before the entry's recorded size: the
        // partial file is removed.
        extract_case_t{"short_member",
                       extract_zip,
                       "short_member.zip",
                       error,
                       "Error processing zip internal file x.csv: size differs from the recorded size",
                       {{"first.txt", "first\n"}}},
        extract_case_t{"escape", extract_zip, "escape.zip", none, "", {{"ok.txt", "ok\n"}}},
        // The link is skipped, as in the other forms: the file stored below its
        // name lands in a folder of that name inside the extraction folder.
        extract_case_t{"symlink",
                       extract_zip,
                       "symlink.zip",
                       none,
                       "",
                       {{"link/evil.txt", "evil\n"}, {"ok.txt", "ok\n"}}},
        extract_case_t{"huge_name",
                       extract_zip,
                       "huge_name.zip",
                       runtime,
                       "File name too long",
                       {{"ok.txt", "ok\n"}}}),
    [](const auto& info) { return info.param.label; });

// Every 7z failure is a runtime_error with an SZ_ERROR code in its text; truncated is matched only
// on the "SZ_ERROR_" prefix.
INSTANTIATE_TEST_SUITE_P(
    SevenZip, Extract,
    ::testing::Values(
        extract_case_t{"nested", extract_7zip, "nested.7z", none, "", nested_7z, {"sub/empty"}},
        extract_case_t{"empty", extract_7zip, "empty.7z", none, "", {}},
        extract_case_t{"missing", extract_7zip, "missing", runtime, "Error decompressing file"},
        extract_case_t{"not_archive", extract_7zip, "not_archive.7z", runtime,
                       "SZ_ERROR_NO_ARCHIVE"},
        extract_case_t{"truncated", extract_7zip, "truncated.7z", runtime, "SZ_ERROR_"},
        extract_case_t{"bad_crc", extract_7zip, "bad_crc.7z", runtime, "SZ_ERROR_CRC"},
        extract_case_t{"escape", extract_7zip, "escape.7z", none, "", {{"ok.txt", "ok\n"}}},
        extract_case_t{"symlink",
                       extract_7zip,
                       "symlink.7z",
                       none,
                       "",
                       {{"link/evil.txt", "evil\n"}, {"ok.txt", "ok\n"}}}),
    [](const auto& info) { return info.param.label; });

// plain.tar gives the same files as nested.tar.gz. The damaged cases keep whatever came before the
// damage, and unlike zip, huge_name skips the entry without an error.
INSTANTIATE_TEST_SUITE_P(
    Tar, Extract,
    ::testing::Values(
        extract_case_t{"nested", extract_tgz, "nested.tar.gz", none, "", nested_tar, {"sticky"}},
        extract_case_t{"plain", extract_tgz, "plain.tar", none, "", nested_tar, {"sticky"}},
        extract_case_t{"empty", extract_tgz, "empty.tar.gz", none, "", {}},
        extract_case_t{"missing", extract_tgz, "missing", error,
                       "Unknown error while extracting file"},
        extract_case_t{
            "gnu_long", extract_tgz, "gnu_long.tar.gz", none, "", {{long_name, "long\n"}}},
        extract_case_t{
            "pax_long", extract_tgz, "pax_long.tar.gz", none, "", {{long_name, "long\n"}}},
        extract_case_t{
            "pax_global", extract_tgz, "pax_global.tar.gz", none, "", {{"top.txt", "top\n"}}},
        extract_case_t{"ustar_prefix",
                       extract_tgz,
                       "ustar_prefix.tar.gz",
                       none,
                       "",
                       {{std::string(120, 'p') + "/file.txt", "prefixed\n"}}},
        extract_case_t{"name100",
                       extract_tgz,
                       "name100.tar.gz",
                       none,
                       "",
                       {{std::string(96, 'x') + ".txt", "exact\n"}}},
        extract_case_t{"long512", extract_tgz, "long512.tar.gz", error, "broken archive"},
        extract_case_t{"bad_long_name", extract_tgz, "bad_long_name.tar.gz", error,
                       "bad long name"},
        extract_case_t{"bad_checksum",
                       extract_tgz,
                       "bad_checksum.tar.gz",
                       error,
                       "broken archive",
                       {{"top.txt", "top\n"}}},
        extract_case_t{"truncated", extract_tgz, "truncated.tar.gz", error, "broken archive",
                       nested_tar_but_last},
        extract_case_t{"truncated_tar",
                       extract_tgz,
                       "truncated.tar",
                       error,
                       "broken archive",
                       {{"a/b/c.txt", leaf}}},
        // The file being written when the damage shows is removed.
        extract_case_t{"bad_crc", extract_tgz, "bad_crc.tar.gz", error, "incorrect data check",
                       nested_tar_but_last},
        extract_case_t{"escape", extract_tgz, "escape.tar.gz", none, "", {{"ok.txt", "ok\n"}}},
        extract_case_t{"symlink",
                       extract_tgz,
                       "symlink.tar.gz",
                       none,
                       "",
                       {{"link/evil.txt", "evil\n"}, {"ok.txt", "ok\n"}}},
        extract_case_t{
            "huge_name", extract_tgz, "huge_name.tar.gz", none, "", {{"ok.txt", "ok\n"}}}),
    [](const auto& info) { return info.param.label; });

fs::perms permissions_of(const fs::path& path) {
  // Masking with perms::mask keeps the setuid, setgid and sticky bits, so the checks below see
  // them if they were set.
  return fs::symlink_status(path).permissions() & fs::perms::mask;
}

std::int64_t mtime_of(const fs::path& path) {
  struct stat info {};
  // On failure, EXPECT records the error and the zero-initialised info gives st_mtime 0, which
  // then fails the caller's comparison.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtime;
}

struct mode_case_t {
  std::string label;
  extractor_t extract;
  std::string fixture;
  std::string entry;
  unsigned mode;
};

void PrintTo(const mode_case_t& c, std::ostream* os) { *os << c.label; }

class ExtractedMode : public ::testing::TestWithParam<mode_case_t> {};

// Permission bits come from the archive, never wider than the creation mask allows
// and never setuid, setgid or sticky.
TEST_P(ExtractedMode, KeepsPermissionsWithinTheMask) {
  const mode_case_t& c = GetParam();
  // A fixed umask of 022 makes the expected modes independent of the environment. The previous
  // mask is put back after the extraction.
  const mode_t previous = ::umask(022);
  const fs::path out = ombrix::test::scratch_dir("out");
  c.extract((ombrix::test::fixtures_dir() / "archives" / c.fixture).string(), out.string());
  ::umask(previous);
  // For example, suid.sh expects 0755: the setuid bit is gone, and group and other have no write
  // access.
  EXPECT_EQ(permissions_of(out / c.entry), static_cast<fs::perms>(c.mode));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, ExtractedMode,
    ::testing::Values(
        mode_case_t{"tar_read_only", extract_tgz, "nested.tar.gz", "d/ro.txt", 0444},
        mode_case_t{"tar_setuid", extract_tgz, "nested.tar.gz", "d/suid.sh", 0755},
        mode_case_t{"tar_world_writable", extract_tgz, "nested.tar.gz", "d/shared.txt", 0644},
        mode_case_t{"tar_sticky_folder", extract_tgz, "nested.tar.gz", "sticky", 0755},
        mode_case_t{"tar_folder", extract_tgz, "nested.tar.gz", "d", 0755},
        mode_case_t{"7z_read_only", extract_7zip, "nested.7z", "ro.txt", 0444},
        mode_case_t{"7z_setuid", extract_7zip, "nested.7z", "suid.sh", 0755},
        mode_case_t{"7z_world_writable", extract_7zip, "nested.7z", "shared.txt", 0644}),
    [](const auto& info) { return info.param.label; });

TEST(ExtractTgz, SetsTheArchiveTimes) {
  const fs::path out = ombrix::test::scratch_dir("out");
  extract_tgz((ombrix::test::fixtures_dir() / "archives" / "nested.tar.gz").string(), out.string());
  // The folders d and sticky are checked too. Writing a file into a folder updates the folder's
  // mtime, so their times must be set once their entries are in place.
  for (const char* name : {"top.txt", "a/b/c.txt", "d/ro.txt", "d", "sticky"}) {
    EXPECT_EQ(mtime_of(out / name), fixture_mtime) << name;
  }
}

struct relink_case_t {
  std::string label;
  extractor_t extract;
  std::string fixture;
};

class ExistingLink : public ::testing::TestWithParam<relink_case_t> {};

// A link already standing at an entry's name is replaced, never written through;
// extracting twice gives the same files.
TEST_P(ExistingLink, IsReplacedNotFollowed) {
  const relink_case_t& c = GetParam();
  const fs::path sandbox = ombrix::test::scratch_dir("sandbox");
  const fs::path out = sandbox / "out";
  fs::create_directories(out);
  ombrix::test::write_file(sandbox / "victim.txt", "untouched");
  // out/top.txt starts as a link to a file outside out.
  fs::create_symlink(sandbox / "victim.txt", out / "top.txt");
  const std::string archive = (ombrix::test::fixtures_dir() / "archives" / c.fixture).string();
  c.extract(archive, out.string());
  // The second run writes over the output of the first.
  c.extract(archive, out.string());
  // The link target is untouched, and top.txt is now a regular file with the archive's content.
  EXPECT_EQ(ombrix::test::read_file(sandbox / "victim.txt"), "untouched");
  EXPECT_FALSE(fs::is_symlink(out / "top.txt"));
  EXPECT_EQ(ombrix::test::read_file(out / "top.txt"), "top\n");
}

INSTANTIATE_TEST_SUITE_P(All, ExistingLink,
                         ::testing::Values(relink_case_t{"zip", extract_zip, "nested.zip"},
                                           relink_case_t{"sevenzip", extract_7zip, "nested.7z"},
                                           relink_case_t{"tar", extract_tgz, "nested.tar.gz"}),
                         [](const auto& info) { return info.param.label; });

TEST(ExtractTgz, DoesNotWriteThroughALinkedFolder) {
  const fs::path sandbox = ombrix::test::scratch_dir("sandbox");
  const fs::path out = sandbox / "out";
  fs::create_directories(out);
  fs::create_directories(sandbox / "elsewhere");
  // The archive holds a/b/c.txt, and out/a is a link to another folder, which must stay empty.
  fs::create_directory_symlink(sandbox / "elsewhere", out / "a");
  extract_tgz((ombrix::test::fixtures_dir() / "archives" / "nested.tar.gz").string(), out.string());
  EXPECT_TRUE(fs::is_empty(sandbox / "elsewhere"));
  EXPECT_EQ(ombrix::test::read_file(out / "top.txt"), "top\n");
}

TEST(ExtractTgz, LogsEachFileAndEachSkippedEntry) {
  // The settings are written before the session starts, so debug lines reach the log.
  ombrix::test::write_settings("Debug");
  ombrix::test::AppSession session;
  const fs::path out = ombrix::test::scratch_dir("out");
  const fs::path archives = ombrix::test::fixtures_dir() / "archives";
  extract_tgz((archives / "nested.tar.gz").string(), out.string());
  extract_tgz((archives / "escape.tar.gz").string(), out.string());
  extract_tgz((archives / "huge_name.tar.gz").string(), out.string());
  const std::string log = ombrix::test::read_file(trenka::sys::log_path());
  // One debug line per extracted file, and a warning for an escaping name or a name too long to
  // create.
  EXPECT_NE(log.find("debug ## Extracting " + (out / "a/b/c.txt").string()), std::string::npos);
  EXPECT_NE(log.find("warn ## Skipping ../escape.txt"), std::string::npos);
  EXPECT_NE(
      log.find("warn ## Couldn't create " + (out / (std::string(300, 'h') + ".txt")).string()),
      std::string::npos);
}

// The sizes the entries declare, read without extracting: every regular file
// counts, links do not, and a declared size is believed whatever the data holds.
struct declared_case_t {
  std::string label;
  std::uint64_t (*declared)(std::string_view);
  std::string fixture;
  std::uint64_t size;
};

void PrintTo(const declared_case_t& c, std::ostream* os) { *os << c.label; }

// Adds up the expected content sizes; folders add nothing.
std::uint64_t content_size(const std::map<std::string, std::string>& files) {
  std::uint64_t size = 0;
  for (const auto& [name, content] : files) size += content.size();
  return size;
}

constexpr std::uint64_t huge_size = std::uint64_t{1} << 60;

class DeclaredSize : public ::testing::TestWithParam<declared_case_t> {};

TEST_P(DeclaredSize, SumsTheFileEntries) {
  const declared_case_t& c = GetParam();
  const fs::path sandbox = ombrix::test::scratch_dir("declared");
  // Reading the declared sizes must leave this scratch folder empty.
  EXPECT_EQ(c.declared((ombrix::test::fixtures_dir() / "archives" / c.fixture).string()), c.size);
  EXPECT_TRUE(fs::is_empty(sandbox));
}

// zip_symlink gives 3 for "ok\n" plus 5 for "evil\n", with the link counted as 0. The zip_huge and
// tar_huge totals exceed 32 bits, so they need a 64-bit sum.
INSTANTIATE_TEST_SUITE_P(
    Archives, DeclaredSize,
    ::testing::Values(
        declared_case_t{"zip_nested", trenka::zip::declared_size_zip, "nested.zip", content_size(nested_zip)},
        declared_case_t{"zip_symlink", trenka::zip::declared_size_zip, "symlink.zip", 8},
        declared_case_t{"zip_huge", trenka::zip::declared_size_zip, "declared_huge.zip", 8192 * ((1ull << 31) - 1)},
        declared_case_t{"tar_nested", trenka::zip::declared_size_tgz, "nested.tar.gz", content_size(nested_tar)},
        declared_case_t{"tar_plain", trenka::zip::declared_size_tgz, "plain.tar", content_size(nested_tar)},
        declared_case_t{"tar_pax_long", trenka::zip::declared_size_tgz, "pax_long.tar.gz", 5},
        declared_case_t{"tar_symlink", trenka::zip::declared_size_tgz, "symlink.tar.gz", 8},
        declared_case_t{"tar_huge", trenka::zip::declared_size_tgz, "declared_huge.tar.gz", 6 + huge_size},
        declared_case_t{"7z_nested", trenka::zip::declared_size_7zip, "nested.7z", content_size(nested_7z)}),
    [](const auto& info) { return info.param.label; });

}  // namespace
