// Replacing a file whole: links are written through, leftovers of processes
// that are gone are swept, and targets that are not plain files are written in
// place or refused without waiting.
#include "platform/os/replace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/file_names.h"
#include "tests/support/temp_home.h"
#include "tests/support/unprivileged.h"

namespace ombrix::os {
namespace {

namespace fs = std::filesystem;
using ombrix::test::file_name_case_t;
using ombrix::test::read_file;
using ombrix::test::run_unprivileged;
using ombrix::test::scratch_dir;
using ombrix::test::working_folder_t;
using ombrix::test::write_file;

// Bounds each attempt in the Special test: a replace_file that blocks gets SIGALRM after this many
// seconds, which ends the child by signal, so the parent sees a failure instead of a hung suite.
constexpr unsigned hang_guard_seconds = 60;

// Sorted so comparisons against a saved listing or a fixed vector do not depend on directory
// order; only the folder's own entries are listed, files and folders alike.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The id of a process that has ended and been reaped.
pid_t gone_pid() {
  // The child exits at once and waitpid reaps it, so the returned id names no live process until
  // the system reuses it; leftovers named with it count as those of a process that is gone.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A link and what it leads to: the file behind the link is replaced, the link stays.
struct link_case_t {
  const char* name;
  // Makes the link `folder/out.pdf` (and what it leads to); returns the file
  // that must receive the bytes.
  std::function<fs::path(const fs::path& folder)> make;
};

class ThroughLink : public ::testing::TestWithParam<link_case_t> {};

// The link's text is read before the replacement so the check after it compares the exact relative
// or absolute text; the recursive scan then proves no ".tmp-" leftover stays beside either the
// link or its target.
TEST_P(ThroughLink, TheLinkStaysAndItsTargetIsReplaced) {
  const auto folder = scratch_dir("links");
  const fs::path link = folder / "out.pdf";
  const fs::path target = GetParam().make(folder);
  const fs::path leads_to = fs::read_symlink(link);
  ASSERT_EQ(replace_file(link, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), leads_to);
  EXPECT_EQ(read_file(target), "new");
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThroughLink,
    ::testing::Values(
        link_case_t{"AbsoluteToFile",
                    [](const fs::path& f) {
                      write_file(f / "real.pdf", "old");
                      fs::create_symlink(f / "real.pdf", f / "out.pdf");
                      return f / "real.pdf";
                    }},
        link_case_t{"RelativeIntoAnotherFolder",
                    [](const fs::path& f) {
                      write_file(f / "kept" / "real.pdf", "old");
                      // The relative text is resolved from the link's own folder, so the bytes
                      // must land in kept/real.pdf.
                      fs::create_symlink("kept/real.pdf", f / "out.pdf");
                      return f / "kept" / "real.pdf";
                    }},
        link_case_t{"ToAFileNotYetThere",
                    [](const fs::path& f) {
                      // A dangling link: the file it names does not exist yet and must be created
                      // through it.
                      fs::create_symlink("real.pdf", f / "out.pdf");
                      return f / "real.pdf";
                    }},
        link_case_t{"ChainOfTwo",
                    [](const fs::path& f) {
                      write_file(f / "far" / "real.pdf", "old");
                      fs::create_directory(f / "near");
                      // This link's text is relative to near, so "../far/real.pdf" climbs out of
                      // near into far; the chain is out.pdf to near/middle.pdf to far/real.pdf.
                      fs::create_symlink("../far/real.pdf", f / "near" / "middle.pdf");
                      fs::create_symlink("near/middle.pdf", f / "out.pdf");
                      return f / "far" / "real.pdf";
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThroughLink, TheReplacedFileKeepsItsPermissionBits) {
  const auto folder = scratch_dir("mode");
  write_file(folder / "real.txt", "old");
  // Owner read-write plus group read: the replaced file must end with exactly these bits, not
  // whatever a freshly made file would get.
  fs::permissions(folder / "real.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.txt", folder / "link.txt");
  ASSERT_EQ(replace_file(folder / "link.txt", "new"), 0);
  EXPECT_EQ(fs::status(folder / "real.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Every name of one file, made or not yet, gives the one file written.
class OneNamePerFile : public ::testing::TestWithParam<std::tuple<file_name_case_t, bool>> {};

TEST_P(OneNamePerFile, WhicheverWayItIsNamed) {
  const auto& [row, made] = GetParam();
  const fs::path folder = scratch_dir("names");
  fs::create_directory(folder / "real");
  // The expected file is built from the canonical folder, since canonical needs an existing path
  // and tags.tsv may not exist yet.
  const fs::path file = fs::canonical(folder / "real") / "tags.tsv";
  if (made) write_file(file, "x");
  const fs::path name = row.make(folder);
  fs::path got;
  {
    // replaced_file runs inside this block with working_folder_t constructed on folder, so
    // relative names made by row.make are meant to resolve from there; the block ends before the
    // checks.
    const working_folder_t cwd(folder);
    got = replaced_file(name);
  }
  EXPECT_EQ(got, file) << name;
  // Resolving the name must not create the file when it was not made.
  EXPECT_EQ(fs::exists(file), made);
}

// Each way of naming the file runs twice, once with the file already made and once without.
INSTANTIATE_TEST_SUITE_P(Table, OneNamePerFile,
                         ::testing::Combine(::testing::ValuesIn(ombrix::test::names_of_one_file()), ::testing::Bool()),
                         ombrix::test::name_and_made);

// Siblings beside `config.dat`: which a store and a start-up sweep remove.
struct sibling_case_t {
  const char* name;
  // A function, so gone_pid forks when the test runs, just before the sweep, rather than once at
  // start-up.
  std::function<std::string()> entry;  // the entry's name
  bool folder;                         // made as a folder, not a file
  // Whether the entry must still exist after the sweep.
  bool kept;
};

// store sweeps as part of replace_file; start calls remove_stale_siblings alone, leaving
// config.dat untouched.
enum class sweep_t { store, start };

class Siblings : public ::testing::TestWithParam<std::tuple<sibling_case_t, sweep_t>> {};

TEST_P(Siblings, OnlyThoseOfProcessesThatAreGoneAreRemoved) {
  const auto& [row, sweep] = GetParam();
  const auto folder = scratch_dir("siblings");
  const fs::path config = folder / "config.dat";
  write_file(config, "old");
  const fs::path entry = folder / row.entry();
  if (row.folder) {
    fs::create_directory(entry);
  } else {
    write_file(entry, "left");
  }
  if (sweep == sweep_t::store) {
    ASSERT_EQ(replace_file(config, "new"), 0);
    EXPECT_EQ(read_file(config), "new");
  } else {
    remove_stale_siblings(config);
    EXPECT_EQ(read_file(config), "old");
  }
  EXPECT_EQ(fs::exists(entry), row.kept);
  const auto names = names_in(folder);
  // Two names means config.dat plus the kept entry; one means config.dat alone, so the store left
  // no leftover of its own either.
  EXPECT_EQ(names.size(), row.kept ? 2u : 1u);
}

// Leftovers are named file.tmp-pid-counter, for example config.dat.tmp-4321-3; checked row by row,
// only a plain file naming config.dat, a numeric pid of no live process (or this process with no
// such write in flight) and a counter is removed.
const sibling_case_t sibling_rows[] = {
    {"OfAProcessThatIsGone", [] { return "config.dat.tmp-" + std::to_string(gone_pid()) + "-3"; }, false, false},
    {"OfALiveProcess", [] { return "config.dat.tmp-" + std::to_string(::getppid()) + "-0"; }, false, true},
    // An earlier process with this process's id: none of this one's writes.
    {"OfThisProcessIdButNotInFlight", [] { return "config.dat.tmp-" + std::to_string(::getpid()) + "-77"; }, false,
     false},
    {"OfAnotherFile", [] { return "other.dat.tmp-" + std::to_string(gone_pid()) + "-1"; }, false, true},
    {"NoCounter", [] { return "config.dat.tmp-" + std::to_string(gone_pid()); }, false, true},
    {"NotANumber", [] { return std::string("config.dat.tmp-12a-1"); }, false, true},
    {"AFolder", [] { return "config.dat.tmp-" + std::to_string(gone_pid()) + "-4"; }, true, true},
};

INSTANTIATE_TEST_SUITE_P(Table, Siblings,
                         ::testing::Combine(::testing::ValuesIn(sibling_rows),
                                            ::testing::Values(sweep_t::store, sweep_t::start)),
                         [](const auto& info) {
                           // Case names join the row and the sweep, for example
                           // OfAProcessThatIsGoneStore.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == sweep_t::store ? "Store" : "Start");
                         });

// The link is followed to real/config.dat, and the sweep looks in real, not beside the link.
TEST(Siblings, ThoseOfALinkTargetAreSweptBesideTheTarget) {
  const auto folder = scratch_dir("linked");
  write_file(folder / "real" / "config.dat", "old");
  fs::create_symlink("real/config.dat", folder / "config.dat");
  const fs::path stale = folder / "real" / ("config.dat.tmp-" + std::to_string(gone_pid()) + "-0");
  write_file(stale, "left");
  remove_stale_siblings(folder / "config.dat");
  EXPECT_FALSE(fs::exists(stale));
}

// first keeps its temporary file open while replace_file stores and sweeps in the same process;
// that file must survive, and the later commit wins, so the file ends as first and no leftover
// remains.
TEST(Siblings, AWriteInFlightInThisProcessIsNotSwept) {
  const auto folder = scratch_dir("flight");
  const fs::path path = folder / "model.txt";
  ReplacingFile first(path);
  ASSERT_EQ(first.error(), 0);
  ASSERT_TRUE(first.write("first"));
  ASSERT_EQ(replace_file(path, "second"), 0);
  EXPECT_EQ(read_file(path), "second");
  ASSERT_EQ(first.commit(), 0);
  EXPECT_EQ(read_file(path), "first");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"model.txt"});
}

TEST(ReplacingFile, AnAbandonedWriteLeavesTheFileAndCannotBeCommitted) {
  const auto folder = scratch_dir("abandon");
  write_file(folder / "a.png", "old");
  ReplacingFile file(folder / "a.png");
  // 300000 bytes, enough that the write is not held only in memory before abandon.
  ASSERT_TRUE(file.write(std::string(300000, 'x')));
  file.abandon();
  // After abandon, commit refuses with ECANCELED, the old bytes stay and the temporary file is
  // gone.
  EXPECT_EQ(file.commit(), ECANCELED);
  EXPECT_EQ(read_file(folder / "a.png"), "old");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.png"});
}

TEST(ReplacingFile, ManyWritesMakeTheWholeFile) {
  const auto folder = scratch_dir("pieces");
  std::string whole;
  {
    ReplacingFile file(folder / "a.pdf");
    for (int i = 0; i < 20000; ++i) {
      // Every 97th piece (i = 0, 97, up to 19982, so 207 of them) carries 70000 extra bytes, about
      // 14.5 MB in all, mixing tiny and large writes.
      const std::string piece = std::to_string(i) + (i % 97 == 0 ? std::string(70000, 'p') : ",");
      ASSERT_TRUE(file.write(piece));
      whole += piece;
    }
    ASSERT_EQ(file.commit(), 0);
  }
  // Read after the block, once file has been destroyed.
  EXPECT_EQ(read_file(folder / "a.pdf"), whole);
}

// Targets that are no plain file: the result and what must be left.
struct special_case_t {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;
  // The expected exit status of the child, which is replace_file's result; 0 means written in
  // place.
  int error;
  bool unprivileged;  // the refusal rests on permission bits
};

class Special : public ::testing::TestWithParam<special_case_t> {};

TEST_P(Special, IsWrittenInPlaceOrRefusedWithoutWaiting) {
  const auto& row = GetParam();
  // Home is made traversable by group and others so an unprivileged run can reach folder; folder
  // itself gets every bit, so any refusal rests on the target's own bits.
  fs::permissions(ombrix::test::home(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const auto folder = scratch_dir("special");
  fs::permissions(folder, fs::perms::all);
  const fs::path path = row.make(folder);
  const auto before = names_in(folder);
  std::error_code ec;
  // The error_code form keeps a loop or a missing path from throwing.
  const bool regular = fs::is_regular_file(path, ec);
  const std::string content = regular ? read_file(path) : "";
  const auto attempt = [&] {
    ::alarm(hang_guard_seconds);
    const int error = replace_file(path, "bytes");
    ::alarm(0);
    return error;
  };
  // In a child, so a write that blocks ends by the alarm and not the suite.
  const pid_t pid = ::fork();
  // _exit keeps the child from running the parent's teardown; the errno result is small enough for
  // an exit status.
  if (pid == 0) ::_exit(row.unprivileged ? run_unprivileged(attempt) : attempt());
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child ended by the alarm or a crash fails here, not on the status.
  ASSERT_TRUE(WIFEXITED(status)) << "blocked or crashed";
  EXPECT_EQ(WEXITSTATUS(status), row.error);
  // Neither a leftover nor a new name may appear, whatever the outcome.
  EXPECT_EQ(names_in(folder), before);
  if (regular) EXPECT_EQ(read_file(path), content);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Special,
    ::testing::Values(special_case_t{"DevNull", [](const fs::path&) { return fs::path("/dev/null"); }, 0, false},
                      special_case_t{"LinkToDevNull",
                                     [](const fs::path& f) {
                                       // Writing through this link must reach /dev/null and leave
                                       // the link as it is.
                                       fs::create_symlink("/dev/null", f / "null");
                                       return f / "null";
                                     },
                                     0, false},
                      special_case_t{"PipeWithoutReader",
                                     [](const fs::path& f) {
                                       ::mkfifo((f / "pipe").c_str(), 0600);
                                       // No process reads this FIFO; ENXIO is the POSIX result of
                                       // a non-blocking write-only open of such a FIFO, where a
                                       // blocking open would wait until the alarm.
                                       return f / "pipe";
                                     },
                                     ENXIO, false},
                      special_case_t{"Folder",
                                     [](const fs::path& f) {
                                       fs::create_directory(f / "dir");
                                       return f / "dir";
                                     },
                                     EISDIR, false},
                      special_case_t{"LinkLoop",
                                     [](const fs::path& f) {
                                       // a leads to b and b back to a, so resolving either fails
                                       // with ELOOP.
                                       fs::create_symlink("b", f / "a");
                                       fs::create_symlink("a", f / "b");
                                       return f / "a";
                                     },
                                     ELOOP, false},
                      special_case_t{"MissingFolder", [](const fs::path& f) { return f / "none" / "a.txt"; }, ENOENT,
                                     false},
                      special_case_t{"ReadOnlyFileInAWritableFolder",
                                     [](const fs::path& f) {
                                       write_file(f / "kept.txt", "kept");
                                       // Read-only for everyone inside a folder anyone may write:
                                       // renaming over the file would succeed, yet EACCES is
                                       // expected; the unprivileged run keeps root from ignoring
                                       // the bits.
                                       fs::permissions(f / "kept.txt", fs::perms::owner_read | fs::perms::group_read |
                                                                           fs::perms::others_read);
                                       return f / "kept.txt";
                                     },
                                     EACCES, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ombrix::os
