// Held files: a copy is made or reused whole and never written in place, and
// a file or folder some process holds is not removed, whichever process holds it.
#include "platform/os/held_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Payload of 21 bytes; the explicit length keeps the zero byte and everything after it, which a
// plain C-string constructor would cut off.
const std::string bytes = std::string("\x7f" "ELF copy\0with a zero", 21);

// An ofstream always opens for output, which truncates, so an existing file is rewritten through
// its own inode.
void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat gives a link its own inode rather than its target's; 0 stands for nothing there.
ino_t inode(const fs::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Each test gets a folder named by process id and test name, emptied first in case an earlier run
// left it, and removed afterwards.
class HeldFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("ombrix-held-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

struct copy_case_t {
  const char* name;
  // What the place of the copy holds before: nothing, a file, a link, a folder.
  std::function<void(const fs::path& copy, const fs::path& folder)> before;
  // hold_copy's expected return, 0 on success.
  int error;
  bool same_inode;  // the file there was reused
};

void PrintTo(const copy_case_t& c, std::ostream* os) { *os << c.name; }

class HoldCopy : public HeldFolder, public ::testing::WithParamInterface<copy_case_t> {};

TEST_P(HoldCopy, LeavesTheBytesAtThePlaceWithoutWritingAnyFileInPlace) {
  const fs::path copy = folder / "reader.so";
  GetParam().before(copy, folder);
  // The inode of a file there before (a link's may be given to the new file).
  const ino_t before = fs::is_regular_file(fs::symlink_status(copy)) ? inode(copy) : 0;
  // What was there keeps its bytes: a process that mapped it sees no change.
  std::ifstream old(copy, std::ios::binary);
  // The inode above is 0 for a link or nothing, so only a regular file already there can count as
  // reused. Here the link is followed, so in the link case old_bytes and `old` hold the target's
  // text.
  const std::string old_bytes = fs::is_regular_file(copy) ? read(copy) : std::string();
  // ASSERT ends the case on an unlisted return; a listed error then ends it with nothing more to
  // check.
  ASSERT_EQ(ombrix::os::hold_copy(copy, bytes), GetParam().error);
  if (GetParam().error != 0) return;
  EXPECT_EQ(read(copy), bytes);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
  // Equal bytes reuse the file there; different bytes, even of equal size, get a new inode, so
  // nothing is overwritten under a reader.
  EXPECT_EQ(inode(copy) == before, GetParam().same_inode);
  // The stream opened before the copy still reads the old bytes, whatever file now has the name.
  if (old.is_open()) {
    const std::string kept{std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>()};
    EXPECT_EQ(kept, old_bytes);
  }
  // In the link case the target keeps its text; otherwise no target exists and read gives an empty
  // string.
  EXPECT_EQ(read(folder / "target"), fs::exists(folder / "target") ? "the link's target" : "");
  // This process holds it now.
  EXPECT_FALSE(ombrix::os::remove_unless_held(copy));
  // remove_unless_held refused, so the copy is still in place.
  EXPECT_TRUE(fs::exists(copy));
  // No sibling is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
            fs::exists(folder / "target") ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoldCopy,
    ::testing::Values(
        copy_case_t{"missing", [](const fs::path&, const fs::path&) {}, 0, false},
        copy_case_t{"same_bytes", [](const fs::path& c, const fs::path&) { write(c, bytes); }, 0, true},
        copy_case_t{"other_bytes", [](const fs::path& c, const fs::path&) { write(c, "an older build"); }, 0, false},
        copy_case_t{"same_size_other_bytes",
                    [](const fs::path& c, const fs::path&) { write(c, std::string(bytes.size(), 'x')); }, 0, false},
        copy_case_t{"symbolic_link",
                    [](const fs::path& c, const fs::path& f) {
                      write(f / "target", "the link's target");
                      fs::create_symlink(f / "target", c);
                    },
                    0, false},
        copy_case_t{"folder", [](const fs::path& c, const fs::path&) { fs::create_directory(c); }, EISDIR, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A child process that holds a copy until it is told to end.
class Holder {
 public:
  // Two pipes: the child reports on `ready` whether hold_copy succeeded, then waits on `end` until
  // the parent closes its write end; if a pipe cannot be made, no child starts and held stays
  // false.
  explicit Holder(const fs::path& copy) {
    int ready[2];
    int end[2];
    if (::pipe(ready) != 0 || ::pipe(end) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(end[1]);
      // The child makes the copy itself, so the hold belongs to a process other than the test's.
      const char answer = ombrix::os::hold_copy(copy, bytes) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      // The read returns at end of file once the parent closes its end, and the child then exits,
      // ending its hold.
      char c = 0;
      (void)!::read(end[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(end[0]);
    end_ = end[1];
    char answer = 0;
    // Blocks until the child answers; a child that exited early gives end of file and held stays
    // false.
    held_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~Holder() { stop(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  // Closing end_ lets the child exit and waitpid reaps it, so the hold is over when stop returns;
  // setting pid_ to -1 makes a second call, such as the destructor's, do nothing.
  void stop() {
    if (pid_ <= 0) return;
    ::close(end_);
    // The exit status is collected only to reap the child; it is not checked.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool held_ = false;
};

struct removal_case_t {
  const char* name;
  // Makes the entry; the copy in it, when there is one, is `entry / "reader.so"`.
  std::function<void(const fs::path& entry)> make;
  // Whether a child process holds `entry / "reader.so"` while removal is tried.
  bool held_by_other_process;
  bool removed;
};

void PrintTo(const removal_case_t& c, std::ostream* os) { *os << c.name; }

class RemoveUnlessHeld : public HeldFolder, public ::testing::WithParamInterface<removal_case_t> {};

TEST_P(RemoveUnlessHeld, RemovesWhatNoProcessHolds) {
  const fs::path entry = folder / "plugin-copy-0123";
  GetParam().make(entry);
  // The other process holds a copy inside entry, so the case asks whether holding one file keeps
  // its whole folder.
  std::optional<Holder> holder;
  if (GetParam().held_by_other_process) {
    holder.emplace(entry / "reader.so");
    ASSERT_TRUE(holder->held());
  }
  EXPECT_EQ(ombrix::os::remove_unless_held(entry), GetParam().removed);
  // symlink_status makes a link entry count by itself, not by its missing target.
  EXPECT_EQ(fs::exists(fs::symlink_status(entry)), !GetParam().removed);
  if (holder) {
    // The refused removal left the held copy's bytes as they were.
    EXPECT_EQ(read(entry / "reader.so"), bytes);
    holder->stop();
    // Once its holder is gone it goes.
    EXPECT_TRUE(ombrix::os::remove_unless_held(entry));
    // After the child is reaped the same call succeeds and the folder is gone.
    EXPECT_FALSE(fs::exists(entry));
  }
}

// A folder holding a nested folder and a dangling link is removed whole, a link is removed without
// touching its target, and a missing entry counts as removed.
INSTANTIATE_TEST_SUITE_P(
    Table, RemoveUnlessHeld,
    ::testing::Values(
        removal_case_t{"missing", [](const fs::path&) {}, false, true},
        removal_case_t{"unheld_folder",
                       [](const fs::path& e) {
                         fs::create_directories(e / "inner");
                         write(e / "reader.so", bytes);
                         write(e / "inner" / "data.csv", "1");
                         fs::create_symlink("/nonexistent", e / "source");
                       },
                       false, true},
        removal_case_t{"folder_held_by_another_process",
                       [](const fs::path& e) {
                         fs::create_directories(e);
                         write(e / "other.txt", "x");
                         fs::create_symlink("/nonexistent", e / "source");
                       },
                       true, false},
        removal_case_t{"unheld_file", [](const fs::path& e) { write(e, "x"); }, false, true},
        removal_case_t{"link", [](const fs::path& e) { fs::create_symlink("/nonexistent", e); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A hold by this very process keeps the folder too, as one by another process does.
TEST_F(HeldFolder, ACopyHeldHereIsNotRemoved) {
  const fs::path entry = folder / "plugin-copy-4567";
  fs::create_directories(entry);
  ASSERT_EQ(ombrix::os::hold_copy(entry / "reader.so", bytes), 0);
  EXPECT_FALSE(ombrix::os::remove_unless_held(entry));
  EXPECT_EQ(read(entry / "reader.so"), bytes);
}

TEST_F(HeldFolder, TwoProcessesHoldOneCopy) {
  const fs::path copy = folder / "reader.so";
  Holder first(copy);
  ASSERT_TRUE(first.held());
  const ino_t made = inode(copy);
  // A second hold of the same bytes while the child holds the copy reuses that file rather than
  // replacing it.
  ASSERT_EQ(ombrix::os::hold_copy(copy, bytes), 0);
  EXPECT_EQ(inode(copy), made);
  // With the child's hold ended, this process's own hold still keeps the folder in place.
  first.stop();
  // Still held by this process.
  EXPECT_FALSE(ombrix::os::remove_unless_held(folder));
}

}  // namespace
