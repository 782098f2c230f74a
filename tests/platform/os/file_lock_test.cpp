// The lock file of a lock between processes, whatever is found at its name:
// a file the user may only read is locked all the same, a link is not
// followed, what is not a regular file is not used; a holder that may write
// it is named to those who wait.
#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/temp_home.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using ombrix::os::FileLock;
using ombrix::test::read_file;
using ombrix::test::run_unprivileged;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

struct lock_file_case_t {
  const char* name;
  // Makes what is found at the lock file's name in `folder`.
  std::function<void(const fs::path& folder, const fs::path& lock_file)> make;
  bool unprivileged;  // opened by a user who may not write it
  int error;          // 0: the lock is had
  bool named;         // the holder's process id is told to those who wait
};

void PrintTo(const lock_file_case_t& c, std::ostream* os) { *os << c.name; }

// What a try found, as an exit code: 0 as the case says.
enum outcome_t { as_said = 0, other_error = 1, no_wait = 2, holder_not_as_said = 3 };

class LockFile : public ::testing::TestWithParam<lock_file_case_t> {
 protected:
  // A folder another user passes through to the files.
  static fs::path open_folder() {
    fs::permissions(ombrix::test::home(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path folder = scratch_dir("locks");
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return folder;
  }
};

TEST_P(LockFile, IsLockedOrLeftAlone) {
  const lock_file_case_t& c = GetParam();
  const fs::path folder = open_folder();
  const fs::path lock_file = folder / "tags.tsv.lock";
  c.make(folder, lock_file);
  const auto attempt = [&] {
    const FileLock first(lock_file);
    if (first.error() != c.error) return other_error;
    if (c.error != 0) return as_said;
    // A second holder waits: it is told who holds the lock, and gives up.
    int calls = 0;
    long holder = -1;
    const FileLock second(lock_file, [&](std::chrono::milliseconds, long pid) {
      ++calls;
      holder = pid;
      return false;
    });
    if (second.error() != EINTR || calls != 1) return no_wait;
    return holder == (c.named ? static_cast<long>(::getpid()) : 0L) ? as_said : holder_not_as_said;
  };
  EXPECT_EQ(c.unprivileged ? run_unprivileged(attempt) : attempt(), as_said);
}

void make_nothing(const fs::path&, const fs::path&) {}

void make_file(const fs::path&, const fs::path& lock_file) { write_file(lock_file, ""); }

void make_read_only_file(const fs::path&, const fs::path& lock_file) {
  write_file(lock_file, "");
  fs::permissions(lock_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// Root's own file, opened as nobody; a user who cannot give a file away
// opens it as a read-only file.
void make_other_users_file(const fs::path& lock_file, const std::string& text) {
  write_file(lock_file, text);
  if (::geteuid() != 0) fs::permissions(lock_file, fs::perms::owner_read | fs::perms::others_read);
}

void make_read_only_folder(const fs::path& folder, const fs::path&) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

const lock_file_case_t lock_file_cases[] = {
    {"missing_is_made", make_nothing, false, 0, true},
    {"regular_file", make_file, false, 0, true},
    {"read_only_file", make_read_only_file, true, 0, false},
    {"another_users_file",
     [](const fs::path&, const fs::path& lock_file) { make_other_users_file(lock_file, ""); }, true, 0, false},
    {"another_users_file_holding_a_gone_id",
     [](const fs::path&, const fs::path& lock_file) { make_other_users_file(lock_file, "999999999\n"); }, true, 0,
     false},
    {"link_to_a_file",
     [](const fs::path& folder, const fs::path& lock_file) {
       write_file(folder / "elsewhere", "");
       fs::create_symlink(folder / "elsewhere", lock_file);
     },
     false, ELOOP, false},
    {"dangling_link",
     [](const fs::path& folder, const fs::path& lock_file) { fs::create_symlink(folder / "nowhere", lock_file); },
     false, ELOOP, false},
    {"folder", [](const fs::path&, const fs::path& lock_file) { fs::create_directory(lock_file); }, false, EISDIR,
     false},
    {"fifo", [](const fs::path&, const fs::path& lock_file) { ASSERT_EQ(::mkfifo(lock_file.c_str(), 0644), 0); },
     false, ENOLCK, false},
    {"missing_in_a_read_only_folder", make_read_only_folder, true, EACCES, false},
};

INSTANTIATE_TEST_SUITE_P(Table, LockFile, ::testing::ValuesIn(lock_file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A link is never followed: the file it leads to is neither made, written
// nor locked.
TEST(LockFileLink, LeavesItsTargetAlone) {
  const fs::path folder = scratch_dir("links");
  const fs::path target = folder / "elsewhere";
  write_file(target, "the user's\n");
  fs::create_symlink(target, folder / "a.lock");
  fs::create_symlink(folder / "nowhere", folder / "b.lock");
  EXPECT_EQ(FileLock(folder / "a.lock").error(), ELOOP);
  EXPECT_EQ(FileLock(folder / "b.lock").error(), ELOOP);
  EXPECT_EQ(read_file(target), "the user's\n");
  EXPECT_FALSE(fs::exists(folder / "nowhere"));
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}

// The holder's id is in the file while it holds it, and gone after.
TEST(LockFileHolder, IsNamedWhileItHolds) {
  const fs::path lock_file = scratch_dir("held") / "t.lock";
  {
    const FileLock held(lock_file);
    ASSERT_EQ(held.error(), 0);
    EXPECT_EQ(read_file(lock_file), std::to_string(::getpid()) + "\n");
  }
  EXPECT_EQ(read_file(lock_file), "");
  EXPECT_TRUE(fs::exists(lock_file));
}

// The wait goes on while `waiting` says so, and ends when the holder goes.
TEST(LockFileWait, EndsWhenTheHolderGoes) {
  const fs::path lock_file = scratch_dir("wait") / "t.lock";
  auto held = std::make_unique<FileLock>(lock_file);
  ASSERT_EQ(held->error(), 0);
  int calls = 0;
  const FileLock waited(lock_file, [&](std::chrono::milliseconds, long) {
    if (++calls == 3) held.reset();
    return true;
  });
  EXPECT_EQ(waited.error(), 0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(read_file(lock_file), std::to_string(::getpid()) + "\n");
}

}  // namespace
