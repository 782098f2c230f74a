/*
 * Tests the opening of archives: rd::open_archive extracts an archive into a folder under the
 * cache path, lists the extracted files in name order and keeps one record per archive path in
 * rd::archives. Each test starts from a new, empty map and resets it before trenka::shut, and
 * resetting the map deletes the extracted folders. Archives with nothing to open, failing
 * extractors and archives that declare more bytes than the disk has free leave the map empty and
 * nothing on disk. rd::check_room is also tested alone, and so is the way a Container names an
 * archive as the source of its readers.
 */
#include "module/data/readers/archives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/sys.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

// Most archive fixtures sit under "data_archives"; the archive-bomb cases read from "archives"
// instead.
fs::path fixture(const std::string& name) { return ombrix::test::fixtures_dir() / "data_archives" / name; }

// Reduces extracted paths to bare file names, so expectations do not depend on the name of the
// cache folder.
std::vector<std::string> names_of(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(fs::path(f).filename().string());
  return names;
}

class Archives : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::init_pyd();
    rd::archives = std::make_unique<rd::archive_map_t>();
  }
  // The map is reset before trenka::shut, the reverse of SetUp; CleanUpRemovesTheFolders shows
  // that this reset removes the extracted folders.
  void TearDown() override {
    rd::archives.reset();
    trenka::shut();
  }
};

struct pack_case_t {
  const char* name;
  const char* archive;
  std::vector<std::string> files;
};

class ArchiveKinds : public Archives, public ::testing::WithParamInterface<pack_case_t> {};

TEST_P(ArchiveKinds, ExtractIntoTheCacheAndListInNameOrder) {
  const pack_case_t& c = GetParam();
  const std::string path = fixture(c.archive).string();
  const rd::archive_t& record = rd::open_archive(path);
  EXPECT_EQ(record.folder.parent_path(), trenka::sys::cache_path());
  // rfind with position 0 is a prefix test: for "upper.ZIP", the folder name must start with
  // "upper.ZIP-".
  EXPECT_EQ(record.folder.filename().string().rfind(fs::path(c.archive).filename().string() + "-", 0), 0u);
  EXPECT_EQ(names_of(record.files), c.files);
  for (const auto& f : record.files) {
    EXPECT_EQ(fs::path(f).parent_path(), record.folder);
    EXPECT_TRUE(fs::exists(f)) << f;
  }
}

// "upper.ZIP" expects the same two files as "pack.zip", so the zip ending is recognised whatever
// its case.
INSTANTIATE_TEST_SUITE_P(Cases, ArchiveKinds,
                         ::testing::Values(pack_case_t{"zip", "pack.zip", {"a.csv", "b.csv"}},
                                           pack_case_t{"zip_upper_case_ending", "upper.ZIP", {"a.csv", "b.csv"}},
                                           pack_case_t{"tar_gz", "pack.tar.gz", {"a.csv", "b.csv"}},
                                           pack_case_t{"seven_zip", "pack.7z", {"a.csv", "b.csv"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening the same path again returns the same record, not a second extraction, and the map keeps
// one entry.
TEST_F(Archives, TheSameArchiveTwiceIsOneRecord) {
  const rd::archive_t& first = rd::open_archive(fixture("pack.zip").string());
  const rd::archive_t& again = rd::open_archive(fixture("pack.zip").string());
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(rd::archives->size(), 1u);
  EXPECT_TRUE(fs::exists(first.files.front()));
}

// Both archives are named pack.zip, yet their folders differ, so the folder name depends on more
// than the archive's file name.
TEST_F(Archives, SameNameFromTwoFoldersNeverShareAFolder) {
  const rd::archive_t& one = rd::open_archive(fixture("one/pack.zip").string());
  const rd::archive_t& two = rd::open_archive(fixture("two/pack.zip").string());
  EXPECT_NE(one.folder, two.folder);
  EXPECT_EQ(names_of(one.files), (std::vector<std::string>{"one.csv"}));
  EXPECT_EQ(names_of(two.files), (std::vector<std::string>{"two.csv"}));
}

// archive_folder gives the folder before the archive is opened. "0_left_over.csv" would sort ahead
// of "a.csv", so the expected list shows that the folder was emptied before extraction.
TEST_F(Archives, AStaleFolderIsEmptiedFirst) {
  const std::string path = fixture("pack.zip").string();
  const fs::path folder = rd::archive_folder(path);
  ombrix::test::write_file(folder / "0_left_over.csv", "stale");
  const rd::archive_t& record = rd::open_archive(path);
  EXPECT_EQ(names_of(record.files), (std::vector<std::string>{"a.csv", "b.csv"}));
}

// An archive without a file to open: one message for an empty one, another
// for one that holds only folders; nothing is registered or left on disk.
struct nothing_case_t {
  const char* name;
  const char* archive;
  const char* message;
};

class NothingToOpen : public Archives, public ::testing::WithParamInterface<nothing_case_t> {};

// The exception is caught as std::runtime_error and its message compared exactly. After it,
// neither a record nor the folder archive_folder names may remain.
TEST_P(NothingToOpen, IsAnErrorAndLeavesNothing) {
  const std::string path = fixture(GetParam().archive).string();
  try {
    rd::open_archive(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
  EXPECT_TRUE(rd::archives->empty());
  EXPECT_FALSE(fs::exists(rd::archive_folder(path)));
}

constexpr const char* nothing_extracted = "No files has been extracted";
constexpr const char* only_folders = "No files has been extracted: the archive holds only folders";

INSTANTIATE_TEST_SUITE_P(Cases, NothingToOpen,
                         ::testing::Values(nothing_case_t{"empty_tar_gz", "empty.tar.gz", nothing_extracted},
                                           nothing_case_t{"empty_zip", "empty.zip", nothing_extracted},
                                           nothing_case_t{"folder_only_zip", "folder_only.zip", only_folders}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixtures do not exist; the exception type is left open. Only the fact that nothing gets
// registered is pinned.
TEST_F(Archives, AFailingExtractorPropagatesAndRegistersNothing) {
  EXPECT_ANY_THROW(rd::open_archive(fixture("missing.zip").string()));
  EXPECT_ANY_THROW(rd::open_archive(fixture("missing.7z").string()));
  EXPECT_TRUE(rd::archives->empty());
}

// Archives whose entries declare far more than the disk holds: refused before
// anything is written, naming the archive and the sizes.
class ArchiveBombs : public Archives, public ::testing::WithParamInterface<const char*> {};

TEST_P(ArchiveBombs, AreRefusedBeforeAnythingIsWritten) {
  const std::string path = (ombrix::test::fixtures_dir() / "archives" / GetParam()).string();
  const fs::path cache = trenka::sys::cache_path();
  try {
    rd::open_archive(path);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    // The message must begin with the archive's path and must name the cache folder, with the
    // declared size between them.
    EXPECT_EQ(text.find("Archive '" + path + "' declares "), 0u) << text;
    EXPECT_NE(text.find("bytes free in '" + cache.string() + "': nothing was extracted"), std::string::npos) << text;
  }
  EXPECT_TRUE(rd::archives->empty());
  EXPECT_FALSE(fs::exists(rd::archive_folder(path)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveBombs, ::testing::Values("declared_huge.zip", "declared_huge.tar.gz"));

struct room_case_t {
  const char* what;
  std::uint64_t declared;
  std::uint64_t available;
  const char* refusal;  // empty when accepted
};

// Lets googletest print a case by its description in failure output, since this suite is
// instantiated without a name generator.
void PrintTo(const room_case_t& c, std::ostream* os) { *os << c.what; }

// No SetUp is needed here: check_room takes the paths and both sizes as arguments.
class ArchiveRoom : public ::testing::TestWithParam<room_case_t> {};

TEST_P(ArchiveRoom, RefusesWhatDoesNotFit) {
  const room_case_t& c = GetParam();
  try {
    rd::check_room("/data/a.zip", c.declared, "/home/u/.ombrix/cache", c.available);
    EXPECT_STREQ(c.refusal, "") << c.what;
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), c.refusal) << c.what;
  }
}

// Equal sizes pass, so the refusal is strictly "declared > available". The largest std::uint64_t
// is printed in full, unsigned.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveRoom,
    ::testing::Values(room_case_t{"nothing declared", 0, 0, ""}, room_case_t{"exactly the free space", 1000, 1000, ""},
                      room_case_t{"one byte more", 1001, 1000,
                                  "Archive '/data/a.zip' declares 1001 bytes of files, more than the 1000 bytes free in "
                                  "'/home/u/.ombrix/cache': nothing was extracted"},
                      room_case_t{"a bomb", 18446744073709551615ull, 57000000000ull,
                                  "Archive '/data/a.zip' declares 18446744073709551615 bytes of files, more than the "
                                  "57000000000 bytes free in '/home/u/.ombrix/cache': nothing was extracted"}));

TEST_F(Archives, CleanUpRemovesTheFolders) {
  const fs::path a = rd::open_archive(fixture("pack.zip").string()).folder;
  const fs::path b = rd::open_archive(fixture("pack.7z").string()).folder;
  ASSERT_TRUE(fs::exists(a));
  ASSERT_TRUE(fs::exists(b));
  rd::archives.reset();
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b));
}

// The fixture makes no bank, so this test creates one and resets it at the end.
TEST_F(Archives, AContainerNamesTheArchiveAsItsSource) {
  rd::bank = std::make_unique<rd::Bank>();
  const std::string path = fixture("pack.zip").string();
  const rd::archive_t& record = rd::open_archive(path);
  Container c;
  // Only the reader of the first extracted file is reported as archive_key(path). The other three
  // keep their own paths: another file, the archive's last file, and the backslashed variant.
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{}, false, record.files.front()), true);
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{}, false, "/data/other.csv"), true);
  // Only the first extracted file stands for the archive.
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{}, false, record.files.back()), true);
  // '\\' is a character of a file name here, not a separator: another file.
  std::string backslashed = record.files.front();
  // Replacing every '/' with '\\' yields a path that no longer matches the extracted file.
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  c.insert_reader(std::make_shared<FakeReader>(std::map<std::string, samples_t>{}, false, backslashed), true);
  EXPECT_EQ(c.get_paths(), (std::vector<std::string>{rd::archive_key(path), "/data/other.csv", record.files.back(),
                                                     backslashed}));
  rd::bank.reset();
}

}  // namespace

}  // namespace morvit::test
