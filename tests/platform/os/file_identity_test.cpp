// A file's identity tells apart a replacement of the same size and
// modification time, whichever way it was written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "platform/os/file_system.h"

namespace {

namespace fs = std::filesystem;

// trunc rewrites an existing file through its own inode instead of making a new one.
void write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct identity_case_t {
  const char* name;
  // Changes the file or only reads it; a change gives the modification time back.
  std::function<void(const fs::path&)> change;
  // Whether the identity must compare equal after `change` ran.
  bool same;
};

void PrintTo(const identity_case_t& c, std::ostream* os) { *os << c.name; }

class FileIdentity : public ::testing::TestWithParam<identity_case_t> {};

TEST_P(FileIdentity, ChangesWithTheFile) {
  // The process id in the folder name keeps concurrent test processes from sharing the file.
  const fs::path folder = fs::temp_directory_path() / ("ombrix-identity-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "x.so";
  write(file, "first version");
  const auto before = ombrix::os::file_identity(file);
  ASSERT_TRUE(before.ok);
  // The write time taken here is restored after any real change, so size and modification time
  // match and only the rest of the identity can tell the files apart.
  const auto time = fs::last_write_time(file);
  GetParam().change(file);
  // The read-only case skips the restore, since reading leaves the write time as it was.
  if (!GetParam().same) fs::last_write_time(file, time);
  const auto after = ombrix::os::file_identity(file);
  ASSERT_TRUE(after.ok);
  // Sizes match because both versions are thirteen bytes: "first version" and "other version".
  EXPECT_EQ(after.size, before.size);
  EXPECT_EQ(after.modified_ns, before.modified_ns);
  EXPECT_EQ(after == before, GetParam().same);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileIdentity,
    ::testing::Values(identity_case_t{"read_only", [](const fs::path& p) { std::ifstream(p).get(); }, true},
                      identity_case_t{"rewritten_in_place",
                                      [](const fs::path& p) { write(p, "other version"); }, false},
                      identity_case_t{"renamed_over",
                                      [](const fs::path& p) {
                                        // The new file is written under another name and renamed
                                        // over the old, so the path ends up on a different inode.
                                        write(p.string() + ".new", "other version");
                                        fs::rename(p.string() + ".new", p);
                                      },
                                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileIdentityOf, AMissingFileIsNotOk) {
  const auto missing = ombrix::os::file_identity("/nonexistent/file");
  EXPECT_FALSE(missing.ok);
  // A failed lookup is not ok and keeps the errno.
  EXPECT_EQ(missing.error, ENOENT);
}

TEST(FileIdentityOf, AFolderIsNoRegularFile) {
  // A folder still gives an ok identity; only `regular` tells it apart from a file.
  const auto folder = ombrix::os::file_identity(fs::temp_directory_path());
  ASSERT_TRUE(folder.ok);
  EXPECT_FALSE(folder.regular);
}

// An open file stays the file it was opened as when its path is given to
// another file.
TEST(FileIdentityOf, AnOpenFileIsTheFileItWasOpenedAs) {
  const fs::path folder = fs::temp_directory_path() / ("ombrix-held-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "x.mat";
  write(file, "first version");
  // The descriptor keeps the first file open, so its identity can still be taken after the path
  // names another file.
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const auto held = ombrix::os::file_identity(fd);
  EXPECT_TRUE(held.ok);
  EXPECT_TRUE(held.regular);
  // Through the descriptor or through the path, the identity is the same while the path still
  // names the opened file.
  EXPECT_EQ(held, ombrix::os::file_identity(file));
  write(file.string() + ".new", "other version");
  fs::rename(file.string() + ".new", file);
  // Losing its name changes the held file's change time only.
  const auto still = ombrix::os::file_identity(fd);
  // Only these four fields are compared, leaving out the change time the rename altered.
  EXPECT_EQ(std::tie(still.device, still.inode, still.size, still.modified_ns),
            std::tie(held.device, held.inode, held.size, held.modified_ns));
  // The path now names the new file, which has a different inode.
  EXPECT_NE(ombrix::os::file_identity(file).inode, held.inode);
  ::close(fd);
  // After close, an identity taken through the old descriptor is not ok.
  EXPECT_FALSE(ombrix::os::file_identity(fd).ok);
  fs::remove_all(folder);
}

}  // namespace
