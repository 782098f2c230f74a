// A read of values at a place a listing found stands only while the file keeps
// the listing's stamp; a read during which the file was written, cut, moved or
// found to hold another element there says so, and a file that moves on every
// read ends the load with the message every reader gives.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "base/services/exc.h"
#include "module/data/readers/file_watch.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t file_bytes = 4096;

// What the read does to the file on its call k (from 0), and what it says.
using read_step_t = std::function<rd::listed_read_t(const fs::path& path, int k)>;

enum class outcome_t { whole, other_layout, changed, shorter, kept_changing };

struct listed_case_t {
  const char* name;
  read_step_t step;
  bool held = false;       // the listing keeps no change time (a file held open)
  bool settled = true;     // the listing's stamp was settled
  outcome_t outcome;
  int reads;               // how many times the read ran
};

std::ostream& operator<<(std::ostream& out, const listed_case_t& c) { return out << c.name; }

void append(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "more", 4), 4);
  ::close(fd);
}

void cut(const fs::path& path) { fs::resize_file(path, file_bytes / 2); }

// A move of the file and back: its content and modification time stay, its
// change time moves.
void move_and_back(const fs::path& path) {
  const fs::path aside = fs::path(path).concat(".aside");
  fs::rename(path, aside);
  fs::rename(aside, path);
}

class ListedReads : public ::testing::TestWithParam<listed_case_t> {};

TEST_P(ListedReads, StandOnlyForTheFileAsListed) {
  const listed_case_t& c = GetParam();
  const fs::path path = ombrix::test::scratch_dir("listed_reads") / "file.bin";
  ombrix::test::write_file(path, std::string(file_bytes, 'x'));
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  rd::listing_stamp_t listed = rd::listing_stamp(fd, path);
  ASSERT_TRUE(listed.settled);
  if (c.held) listed.stamp = rd::content_stamp(listed.stamp);
  listed.settled = c.settled;
  const std::uint64_t end = file_bytes;
  int reads = 0;
  std::optional<outcome_t> got;
  std::string message;
  try {
    const rd::listed_read_t result =
        rd::read_as_listed(fd, path, listed, end, [&] { return c.step(path, reads++); });
    got = result == rd::listed_read_t::whole ? outcome_t::whole : outcome_t::other_layout;
  } catch (const rd::changed_while_read_t&) {
    got = outcome_t::changed;
  } catch (const trenka::exc::error_t& e) {
    message = e.what();
    if (message == "File '" + path.string() + "' is shorter than when it was opened") got = outcome_t::shorter;
    if (message == "Cannot read file '" + path.string() + "': it kept changing while it was read") {
      got = outcome_t::kept_changing;
    }
  }
  ::close(fd);
  ASSERT_TRUE(got.has_value()) << message;
  EXPECT_EQ(static_cast<int>(*got), static_cast<int>(c.outcome));
  EXPECT_EQ(reads, c.reads);
}

rd::listed_read_t whole(const fs::path&, int) { return rd::listed_read_t::whole; }

INSTANTIATE_TEST_SUITE_P(
    Cases, ListedReads,
    ::testing::Values(
        listed_case_t{"unchanged", whole, false, true, outcome_t::whole, 1},
        listed_case_t{"held_unchanged", whole, true, true, outcome_t::whole, 1},
        listed_case_t{"other_layout_of_the_file_as_listed",
                      [](const fs::path&, int) { return rd::listed_read_t::other_layout; }, false, true,
                      outcome_t::other_layout, 1},
        listed_case_t{"another_element_at_the_place",
                      [](const fs::path&, int) { return rd::listed_read_t::other_element; }, false, true,
                      outcome_t::changed, 1},
        listed_case_t{"written_during_the_read",
                      [](const fs::path& p, int) {
                        append(p);
                        return rd::listed_read_t::whole;
                      },
                      false, true, outcome_t::changed, 1},
        listed_case_t{"cut_during_the_read",
                      [](const fs::path& p, int) {
                        cut(p);
                        return rd::listed_read_t::cut;
                      },
                      false, true, outcome_t::shorter, 1},
        listed_case_t{"cut_read_of_the_file_as_listed",
                      [](const fs::path&, int) { return rd::listed_read_t::cut; }, false, true,
                      outcome_t::changed, 1},
        listed_case_t{"listing_written_within_its_tick", whole, false, false, outcome_t::changed, 0},
        listed_case_t{"held_file_moved_during_the_first_read",
                      [](const fs::path& p, int k) {
                        if (k == 0) move_and_back(p);
                        return rd::listed_read_t::whole;
                      },
                      true, true, outcome_t::whole, 2},
        listed_case_t{"file_moved_during_the_read",
                      [](const fs::path& p, int) {
                        move_and_back(p);
                        return rd::listed_read_t::whole;
                      },
                      false, true, outcome_t::changed, 1},
        listed_case_t{"held_file_moved_during_every_read",
                      [](const fs::path& p, int) {
                        move_and_back(p);
                        return rd::listed_read_t::whole;
                      },
                      true, true, outcome_t::kept_changing, rd::max_change_rounds}),
    [](const ::testing::TestParamInfo<listed_case_t>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace morvit::test
