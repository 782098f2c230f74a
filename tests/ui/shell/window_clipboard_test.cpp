// The window's clipboard between ImGui and the X clipboard: own copies paste
// at once while the window still owns the clipboard, one ImGui frame asks the
// owner once, and an owner that does not answer is an empty paste named once
// in the status bar.
#include "ui/shell/window_clipboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/case_name.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"

namespace {

using ombrix::test::PrintTo;
using ombrix::selection::outcome_t;
using ombrix::selection::read_t;
using selkar::Status;
using selkar::window_clipboard_t;

constexpr unsigned long helper_window = 0x1200001;
constexpr unsigned long other_owner = 0x3400007;

bool on_main() { return true; }

struct paste_case_t {
  const char* name;
  std::optional<std::string> copied;  // a copy of the window's own before the pastes
  unsigned long owner_after_copy;     // who owns the clipboard right after it
  unsigned long owner_at_paste;
  read_t read;                 // what asking the owner gives
  std::vector<int> frames;     // the ImGui frame of each paste
  std::vector<std::string> want;
  int reads;                   // times the owner was asked
  bool status;                 // the status bar names the silent owner
};

class Paste : public ::testing::TestWithParam<paste_case_t> {
 protected:
  void SetUp() override {
    trenka::sys::set_main_thread();
    Status::is_main = on_main;
    Status::clear();
  }
  void TearDown() override {
    while (selkar::tasks::pending() > 0) selkar::tasks::drain();
    Status::clear();
    Status::is_main = nullptr;
  }
};

TEST_P(Paste, GivesTheTextAndAsksOnlyWhenItMust) {
  const paste_case_t& c = GetParam();
  int reads = 0;
  std::vector<std::string> written;
  selkar::clipboard_port_t port;
  port.write = [&](const char* text) {
    written.emplace_back(text);
    return c.owner_after_copy;
  };
  port.owner = [&] { return c.owner_at_paste; };
  port.read = [&] {
    ++reads;
    return c.read;
  };
  window_clipboard_t clipboard(port);
  if (c.copied) {
    clipboard.copy(c.copied->c_str());
    ASSERT_EQ(written, std::vector<std::string>{*c.copied});
  }
  std::vector<std::string> got;
  for (const int frame : c.frames) got.emplace_back(clipboard.paste(frame));
  EXPECT_EQ(got, c.want);
  EXPECT_EQ(reads, c.reads);
  if (c.status) {
    EXPECT_EQ(Status::kind(), Status::kind_t::fail);
    EXPECT_EQ(Status::text(), selkar::clipboard_silent_text);
    EXPECT_TRUE(clipboard.silent(c.frames.back()));
  } else {
    EXPECT_FALSE(Status::showing());
    EXPECT_FALSE(clipboard.silent(c.frames.back()));
  }
}

const read_t answered{outcome_t::text, "from another program"};
const read_t silent{outcome_t::no_answer, {}};
const read_t empty{outcome_t::no_text, {}};

INSTANTIATE_TEST_SUITE_P(
    Cases, Paste,
    ::testing::Values(
        paste_case_t{"own_copy_still_owned", "x = 1", helper_window, helper_window, silent, {1, 2, 3},
                     {"x = 1", "x = 1", "x = 1"}, 0, false},
        paste_case_t{"own_copy_taken_over", "x = 1", helper_window, other_owner, answered, {1},
                     {"from another program"}, 1, false},
        paste_case_t{"own_copy_not_owned_after_it", "x = 1", 0, 0, empty, {1}, {""}, 1, false},
        paste_case_t{"no_copy", std::nullopt, 0, other_owner, answered, {1}, {"from another program"}, 1, false},
        paste_case_t{"one_question_a_frame", std::nullopt, 0, other_owner, answered, {4, 4, 5, 5},
                     {"from another program", "from another program", "from another program",
                      "from another program"},
                     2, false},
        paste_case_t{"silent_owner", std::nullopt, 0, other_owner, silent, {7, 7}, {"", ""}, 1, true},
        paste_case_t{"owner_without_text", std::nullopt, 0, other_owner, empty, {7}, {""}, 1, false},
        paste_case_t{"no_display", std::nullopt, 0, 0, read_t{outcome_t::no_display, {}}, {7}, {""}, 1, false}),
    [](const ::testing::TestParamInfo<paste_case_t>& info) { return std::string(info.param.name); });

// A copy inside a frame whose paste was answered: the next paste of that
// frame gets the copy.
TEST(WindowClipboard, CopyAfterAPasteOfTheSameFrame) {
  int reads = 0;
  selkar::clipboard_port_t port;
  port.write = [](const char*) { return helper_window; };
  port.owner = [&] { return reads == 0 ? other_owner : helper_window; };
  port.read = [&] {
    ++reads;
    return answered;
  };
  window_clipboard_t clipboard(port);
  EXPECT_STREQ(clipboard.paste(3), "from another program");
  clipboard.copy("mine");
  EXPECT_STREQ(clipboard.paste(3), "mine");
  EXPECT_EQ(reads, 1);
}

}  // namespace
