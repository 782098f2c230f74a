// The watch a reader keeps over its file: a load of a file that keeps the
// scan's stamp is the reader's own; a changed file is listed again once per
// version (quietly), and the name found there; a file gone, no regular file or
// no longer holding the name gives the messages of every reader.
#include "module/data/readers/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/services/exc.h"
#include "module/data/report.h"
#include "tests/module/data/embedded_python.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

// Lists the lines of its file; a load gives the line's number in the file as
// the reader that loads it listed it.
class LinesReader : public rd::Reader {
 public:
  LinesReader(fs::path p, int* scans) : rd::Reader(std::move(p)), scans_(scans) {}

  void scan() override {
    ++*scans_;
    watch.scanned(path);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      index[line] = index.size() + 1;
      root.children.push_back({line, line, {}});
    }
    notice("listed {:s}", path.string());
  }

  void load(rd::rto_t& request) override {
    if (const auto again = watch.reader_for(request, path, rd::same_reader(&LinesReader::watch, path, scans_))) {
      return again->load(request);
    }
    const auto it = index.find(std::string(request.full_name));
    if (it == index.end()) return;
    const double zero = 0.0;
    const double line = static_cast<double>(it->second);
    request.x.assign(1, &zero);
    request.y.assign(1, &line);
  }

  rd::file_watch_t watch;

 private:
  int* scans_;
};

void write_apart(const fs::path& path, const std::string& text) {
  const auto before = fs::exists(path) ? fs::last_write_time(path) : fs::file_time_type::clock::now();
  ombrix::test::write_file(path, text);
  // A rewrite of the same size within one clock tick would keep the stamp.
  fs::last_write_time(path, before + std::chrono::seconds(1));
}

struct watch_case_t {
  const char* name;
  std::function<void(const fs::path&)> change;
  const char* asked;
  double line;          // the line loaded, when no message
  const char* message;  // "{path}" stands for the file's path; null when it loads
  int scans;            // scans after two loads: the first, and one per version listed again
};

void PrintTo(const watch_case_t& c, std::ostream* os) { *os << c.name; }

class FileWatch : public ::testing::TestWithParam<watch_case_t> {};

TEST_P(FileWatch, LoadsTheFileAsItIsOrNamesIt) {
  const watch_case_t& c = GetParam();
  const fs::path path = ombrix::test::scratch_dir("watch") / "lines.txt";
  write_apart(path, "a\nb\n");
  int scans = 0;
  LinesReader reader(path, &scans);
  capture_stdout();
  reader.scan();
  c.change(path);
  std::string message = c.message != nullptr ? c.message : "";
  if (auto at = message.find("{path}"); at != std::string::npos) message.replace(at, 6, path.string());
  for (int attempt = 0; attempt < 2; ++attempt) {
    rd::rto_t request;
    request.full_name = c.asked;
    if (c.message != nullptr) {
      try {
        reader.load(request);
        FAIL() << "load succeeded";
      } catch (const trenka::exc::error_t& e) {
        EXPECT_EQ(e.what(), message);
      }
      EXPECT_TRUE(request.y.empty());
    } else {
      reader.load(request);
      ASSERT_EQ(request.y.size(), 1u);
      EXPECT_EQ(request.y[0], c.line);
    }
  }
  EXPECT_EQ(scans, c.scans);
  // The first listing's notice only: a file listed again says nothing.
  EXPECT_EQ(captured_stdout(), "listed " + path.string() + "\n");
  EXPECT_EQ(reader.root.children.size(), 2u);  // the list stays as it was
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileWatch,
    ::testing::Values(
        watch_case_t{"unchanged", [](const fs::path&) {}, "b", 2, nullptr, 1},
        watch_case_t{"swapped", [](const fs::path& p) { write_apart(p, "b\na\n"); }, "b", 1, nullptr, 2},
        watch_case_t{"other_inode", [](const fs::path& p) {
                       write_apart(p.string() + ".new", "c\nb\na\n");
                       fs::rename(p.string() + ".new", p);
                     }, "a", 3, nullptr, 2},
        watch_case_t{"removed", [](const fs::path& p) { write_apart(p, "a\n"); }, "b", 0,
                     "Variable 'b' is no longer in file '{path}'", 2},
        watch_case_t{"deleted", [](const fs::path& p) { fs::remove(p); }, "a", 0,
                     "Cannot read file '{path}': No such file or directory", 1},
        watch_case_t{"folder", [](const fs::path& p) {
                       fs::remove(p);
                       fs::create_directory(p);
                     }, "a", 0, "File '{path}' is not a regular file", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A name asked for quietly is no error where the file no longer lists it.
TEST(FileWatchQuiet, AMissingNameLeavesTheRequestEmpty) {
  const fs::path path = ombrix::test::scratch_dir("watch") / "lines.txt";
  write_apart(path, "a\nb\n");
  int scans = 0;
  LinesReader reader(path, &scans);
  capture_stdout();
  reader.scan();
  write_apart(path, "a\n");
  rd::rto_t request;
  request.full_name = "b";
  request.quiet = true;
  reader.load(request);
  EXPECT_TRUE(request.y.empty());
  EXPECT_EQ(scans, 2);
}

// A reader that lists the file again for another takes no stamp: its loads go
// on from its own listing, whatever became of the file.
TEST(FileWatchFollows, TakesNoStamp) {
  const fs::path path = ombrix::test::scratch_dir("watch") / "lines.txt";
  write_apart(path, "a\nb\n");
  int scans = 0;
  LinesReader reader(path, &scans);
  reader.watch.follow();
  capture_stdout();
  reader.scan();
  fs::remove(path);
  rd::rto_t request;
  request.full_name = "b";
  reader.load(request);
  ASSERT_EQ(request.y.size(), 1u);
  EXPECT_EQ(request.y[0], 2);
}

// Lists the lines of its file like LinesReader, and checks each read against
// its listing: the line it listed for the name must still hold the name, else
// the file changed under it. `during` runs inside each read, as another
// program writing the file while it is read.
class CheckedLinesReader : public rd::Reader {
 public:
  CheckedLinesReader(fs::path p, int* scans, std::function<void()>* during)
      : rd::Reader(std::move(p)), scans_(scans), during_(during) {}

  void scan() override {
    ++*scans_;
    watch.scanned(path);
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      index[line] = index.size() + 1;
      root.children.push_back({line, line, {}});
    }
  }

  void load(rd::rto_t& request) override {
    std::vector<rd::rto_t> one(1);
    std::swap(one[0], request);
    load_batch(one);
    std::swap(one[0], request);
  }

  void load_batch(std::vector<rd::rto_t>& requests) override {
    watch.load_current(
        requests, path, [this](const rd::Reader*) { return rd::stamp_now(path); },
        rd::same_reader(&CheckedLinesReader::watch, path, scans_, during_),
        [this](rd::Reader* again, std::span<rd::rto_t> all, std::size_t& done) {
          auto& from = again != nullptr ? static_cast<CheckedLinesReader&>(*again) : *this;
          for (; done < all.size(); ++done) from.read(all[done]);
        });
  }

  rd::file_watch_t watch;

 private:
  void read(rd::rto_t& request) {
    const auto it = index.find(std::string(request.full_name));
    if (it == index.end()) return;
    if (*during_) (*during_)();
    std::ifstream in(path);
    std::string line;
    for (std::uint64_t k = 0; k < it->second; ++k) std::getline(in, line);
    if (line != request.full_name) throw rd::changed_while_read_t{};
    const double zero = 0.0;
    const double number = static_cast<double>(it->second);
    request.x.push_back(zero);
    request.y.push_back(number);
  }

  int* scans_;
  std::function<void()>* during_;
};

struct change_case_t {
  const char* name;
  int calm;                   // reads before the first change
  int changes;                // reads during which the file is written again after those (-1: every one)
  std::vector<double> lines;  // loaded for "a" and "b", when no message
  bool kept_changing;
  int scans;
};

void PrintTo(const change_case_t& c, std::ostream* os) { *os << c.name; }

class FileWatchChangingFile : public ::testing::TestWithParam<change_case_t> {};

// Each change swaps the two lines: a read finds the other name at the line it
// listed, so the file is listed again and read there, each request once.
TEST_P(FileWatchChangingFile, ListsAgainWhileAReadFindsItChanged) {
  const change_case_t& c = GetParam();
  const fs::path path = ombrix::test::scratch_dir("watch") / "lines.txt";
  write_apart(path, "a\nb\n");
  int scans = 0;
  int calm = c.calm;
  int left = c.changes;
  bool swapped = false;
  std::function<void()> during = [&] {
    if (calm > 0) {
      --calm;
      return;
    }
    if (left == 0) return;
    if (left > 0) --left;
    swapped = !swapped;
    write_apart(path, swapped ? "b\na\n" : "a\nb\n");
  };
  CheckedLinesReader reader(path, &scans, &during);
  reader.scan();
  std::vector<rd::rto_t> requests(2);
  requests[0].full_name = "a";
  requests[1].full_name = "b";
  if (c.kept_changing) {
    try {
      reader.load_batch(requests);
      FAIL() << "load succeeded";
    } catch (const trenka::exc::error_t& e) {
      EXPECT_EQ(e.what(), "Cannot read file '" + path.string() + "': it kept changing while it was read");
    }
  } else {
    reader.load_batch(requests);
    ASSERT_EQ(requests[0].y.size(), 1u);
    ASSERT_EQ(requests[1].y.size(), 1u);
    EXPECT_EQ(std::vector<double>({requests[0].y[0], requests[1].y[0]}), c.lines);
  }
  EXPECT_EQ(scans, c.scans);
}

INSTANTIATE_TEST_SUITE_P(Table, FileWatchChangingFile,
                         ::testing::Values(change_case_t{"unchanged", 0, 0, {1, 2}, false, 1},
                                           change_case_t{"changed_once", 0, 1, {2, 1}, false, 2},
                                           // The second read finds the lines swapped back: listed again once more.
                                           change_case_t{"changed_twice", 0, 2, {1, 2}, false, 3},
                                           // "a" loaded from the first listing stays as loaded; "b" from the second.
                                           change_case_t{"changed_while_the_second_loads", 1, 1, {1, 1}, false, 2},
                                           change_case_t{"always_changing", 0, -1, {}, true, rd::max_change_rounds}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
