// The output console: the time-stamp rule on an injected clock, the NUL
// placeholder, the 16 MB cap cut at a line start, the widest line measured
// from appended lines only, the caret follow, copy and clear.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/workspace/output_console.h"

namespace {

using ombrix::test::WidgetFrame;
using selkar::tb4::caret_follow_t;
using selkar::tb4::Console;
using selkar::tb4::cut_front;
using selkar::tb4::follow_caret;
using selkar::tb4::show_nul;

// A clock the test moves by hand.
struct manual_clock_t {
  std::int64_t now = 1'000'000'000'000;
  Console::clock_t fn() {
    return [this] { return now; };
  }
};

// "\n" + "%A, %B %d, %Y %H:%M:%S" + "\n".
const std::regex stamp_line("\n[A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n");

std::ptrdiff_t stamps(const std::string& text) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), stamp_line), std::sregex_iterator());
}

// ------------------------------------------------------------- time stamps

struct stamp_case_t {
  const char* name;
  std::vector<std::int64_t> gaps_ns;  // before each output after the first
  int stamps;
};

class ConsoleStamp : public ::testing::TestWithParam<stamp_case_t> {};

TEST_P(ConsoleStamp, StampsOnlyAfterMoreThanTenSecondsOfSilence) {
  const stamp_case_t& c = GetParam();
  manual_clock_t clock;
  Console console(clock.fn());
  console.append_stdout("first\n");
  for (const std::int64_t gap : c.gaps_ns) {
    clock.now += gap;
    console.append_stderr("next\n");
  }
  const std::string& text = console.text();
  EXPECT_EQ(stamps(text), c.stamps) << text;
  EXPECT_EQ(text.rfind("first\n", 0), 0u) << "the first output is never stamped: " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleStamp,
    ::testing::Values(stamp_case_t{"FirstOutputOnly", {}, 0},
                      stamp_case_t{"ExactlyTenSeconds", {Console::stamp_gap_ns}, 0},
                      stamp_case_t{"TenSecondsAndOneMillisecond", {Console::stamp_gap_ns + 1'000'000}, 1},
                      stamp_case_t{"OneNanosecondOver", {Console::stamp_gap_ns + 1}, 1},
                      // The gap is measured from the last output, not the last stamp.
                      stamp_case_t{"ShortGapsAddUp", {6'000'000'000, 6'000'000'000, 6'000'000'000}, 0},
                      stamp_case_t{"TwoSilences", {Console::stamp_gap_ns + 1, 1, Console::stamp_gap_ns + 1}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Console, TheStampLineStandsBetweenTheTwoOutputs) {
  manual_clock_t clock;
  Console console(clock.fn());
  console.append_stdout("before\n");
  clock.now += Console::stamp_gap_ns + 1;
  console.append_stdout("after\n");
  const std::string& text = console.text();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, stamp_line)) << text;
  EXPECT_EQ(match.prefix().str(), "before\n");
  EXPECT_EQ(match.suffix().str(), "after\n");
}

// ------------------------------------------------------------- NUL bytes

struct nul_case_t {
  const char* name;
  std::string in;
  std::string out;
};

class ConsoleNul : public ::testing::TestWithParam<nul_case_t> {};

TEST_P(ConsoleNul, ANulIsShownAndTheTextAfterItKept) {
  const nul_case_t& c = GetParam();
  std::string out;
  show_nul(c.in, out);
  EXPECT_EQ(out, c.out);
  Console console;
  console.set_text({});
  console.append_stdout(c.in);
  EXPECT_EQ(console.text(), c.out);
  EXPECT_EQ(console.text().find('\0'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleNul,
                         ::testing::Values(nul_case_t{"None", "plain\n", "plain\n"},
                                           nul_case_t{"Inside", std::string("a\0b\n", 4), "a\\x00b\n"},
                                           nul_case_t{"Leading", std::string("\0\0x", 3), "\\x00\\x00x"},
                                           nul_case_t{"Trailing", std::string("end\0", 4), "end\\x00"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the cap

struct cut_case_t {
  const char* name;
  std::string text;
  std::size_t limit;
  std::string notice;
  std::string expected;
};

class ConsoleCut : public ::testing::TestWithParam<cut_case_t> {};

TEST_P(ConsoleCut, KeepsWholeLinesFromTheEndWithinTheLimit) {
  const cut_case_t& c = GetParam();
  std::string text = c.text;
  const std::size_t removed = cut_front(text, c.limit, c.notice);
  EXPECT_EQ(text, c.expected);
  if (c.text.size() > c.limit) EXPECT_LE(text.size(), c.limit);
  if (text != c.text) EXPECT_EQ(c.text.substr(removed), text.substr(c.notice.size()));
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleCut,
                         ::testing::Values(cut_case_t{"WithinTheLimit", "aa\nbb\n", 6, "!\n", "aa\nbb\n"},
                                           cut_case_t{"DropsTheFirstLine", "aa\nbb\ncc\n", 8, "!\n", "!\nbb\ncc\n"},
                                           // The cut point falls inside "bb": that line goes too.
                                           cut_case_t{"DropsAPartLine", "aa\nbb\ncc\n", 7, "!\n", "!\ncc\n"},
                                           cut_case_t{"KeepsAnOpenLastLine", "aa\nbb\ncc", 6, "!\n", "!\ncc"},
                                           // One line longer than the limit is cut inside, at a character start.
                                           cut_case_t{"OneLongLine", "abcdefgh", 5, "!\n", "!\nfgh"},
                                           cut_case_t{"NoSplitCharacter", "ab\xc3\xa9\xc3\xa9", 5, "!\n",
                                                      "!\n\xc3\xa9"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Console, KeepsAtMostItsLastSixteenMegabytesWithANotice) {
  Console console;
  console.set_text("start\n");
  // 20 MB of numbered 64-byte lines, in 1 MB pieces.
  constexpr int line_bytes = 64;
  constexpr int lines_per_piece = (1 << 20) / line_bytes;
  int number = 0;
  for (int piece = 0; piece < 20; ++piece) {
    std::string text;
    for (int i = 0; i < lines_per_piece; ++i, ++number) {
      std::string line = std::to_string(number);
      line.resize(line_bytes - 1, '.');
      text += line + "\n";
    }
    console.append_stdout(text);
    if (piece % 3 == 0) console.text();  // a frame now and then
  }
  const std::string& text = console.text();
  EXPECT_LE(text.size(), Console::max_bytes);
  ASSERT_EQ(text.rfind(Console::dropped_notice, 0), 0u) << text.substr(0, 100);
  EXPECT_EQ(text.find(Console::dropped_notice, 1), std::string::npos);
  // Whole lines, in order, up to the very last one.
  std::size_t at = Console::dropped_notice.size();
  int expected = std::stoi(text.substr(at));
  const int first = expected;
  for (; at < text.size(); ++expected) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(end - at, static_cast<std::size_t>(line_bytes - 1));
    ASSERT_EQ(std::stoi(text.substr(at, end - at)), expected) << "line at " << at;
    at = end + 1;
  }
  EXPECT_EQ(expected, number);
  EXPECT_GT(first, 0);
}

TEST(Console, AConsoleNeverDrawnKeepsItsWaitingTextWithinTheCap) {
  Console console;
  const std::string megabyte((1 << 20) - 1, 'x');
  for (int i = 0; i < 40; ++i) console.append_stdout(megabyte + "\n");
  EXPECT_LE(console.text().size(), Console::max_bytes);
  EXPECT_EQ(console.text().rfind(Console::dropped_notice, 0), 0u);
}

// ------------------------------------------------------------- clear, copy

TEST(Console, ClearEmptiesAlsoTheOutputNotYetShown) {
  Console console;
  console.set_text("start\n");
  console.append_stdout("waiting\n");
  console.clear();
  EXPECT_EQ(console.text(), "");
  console.append_stdout("later\n");
  EXPECT_EQ(console.text(), "later\n");
}

TEST(Console, CopyPutsTheWholeTextOnTheClipboard) {
  ombrix::test::HeadlessImGui imgui;
  Console console;
  console.set_text("start\n");
  console.append_stderr("Traceback (most recent call last):\n");
  imgui.frame([&] { console.copy(); });
  EXPECT_STREQ(ImGui::GetClipboardText(), "start\nTraceback (most recent call last):\n");
}

// ------------------------------------------------------------- widest line

// The console over the whole window of a WidgetFrame.
const selkar::gfx::gto_t region{0, 0, WidgetFrame::window_x, WidgetFrame::window_y, 400, 300, 1};

float mono_width(std::string_view text) {
  return std::trunc(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 0.99999f);
}

TEST(Console, TheWidestLineIsMeasuredFromCompleteLinesAsTheyArrive) {
  WidgetFrame panel;
  Console console;
  console.set_text("short\n");
  float expected = 0;
  auto frame = [&] {
    panel.frame([&] {
      console.draw_output(region);
      selkar::Fonts::push(selkar::Fonts::mono, selkar::metrics::font_large);
      expected = mono_width(std::string(60, 'w'));
      ImGui::PopFont();
    });
  };
  frame();
  const float short_width = console.widest();
  EXPECT_GT(short_width, 0.0f);
  // An open line is not measured until its line feed arrives.
  console.append_stdout(std::string(60, 'w'));
  frame();
  EXPECT_EQ(console.widest(), short_width);
  console.append_stdout("\nx\n");
  frame();
  EXPECT_EQ(console.widest(), expected);
  console.clear();
  frame();
  EXPECT_EQ(console.widest(), 0.0f);
}

// ------------------------------------------------------------- caret follow

// Ten pixels a byte.
float ten_per_byte(std::string_view text) { return 10.0f * static_cast<float>(text.size()); }

struct follow_case_t {
  const char* name;
  float wanted_before;
  int last_caret;
  int caret;
  float wanted_after;
  bool request;
};

class CaretFollow : public ::testing::TestWithParam<follow_case_t> {};

// A 100-pixel view (margin 20) over "abc\n" and a 40-byte line.
TEST_P(CaretFollow, ScrollsToKeepTheCaretInViewWithAFifthAsMargin) {
  const follow_case_t& c = GetParam();
  const std::string text = "abc\n" + std::string(40, 'x');
  caret_follow_t state;
  state.visible_width = 100.0f;
  state.wanted_scroll = c.wanted_before;
  state.last_caret = c.last_caret;
  follow_caret(state, text, c.caret, ten_per_byte);
  EXPECT_FLOAT_EQ(state.wanted_scroll, c.wanted_after);
  EXPECT_EQ(state.scroll_request, c.request);
  EXPECT_EQ(state.last_caret, c.caret);
}

INSTANTIATE_TEST_SUITE_P(Console, CaretFollow,
                         ::testing::Values(
                             // The caret did not move: nothing, even far out of view.
                             follow_case_t{"Unmoved", 0, 44, 44, 0, false},
                             // cx = 50 lies in [0, 100): no scroll.
                             follow_case_t{"InView", 0, 0, 9, 0, false},
                             // cx = 100 = scroll + width: scroll to 100 - 100 + 20.
                             follow_case_t{"AtTheRightEdge", 0, 0, 14, 20, true},
                             follow_case_t{"PastTheRightEdge", 0, 0, 44, 320, true},
                             // cx = 100 < 250: scroll to 100 - 20.
                             follow_case_t{"LeftOfTheView", 250, 44, 14, 80, true},
                             // Back at a line start: cx = 0, scroll to 0 (not below).
                             follow_case_t{"LineStart", 250, 44, 4, 0, true},
                             follow_case_t{"TextStart", 250, 44, 0, 0, true},
                             // The caret on the first line measures from the text start.
                             follow_case_t{"FirstLine", 40, 0, 3, 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the view

class ConsoleView : public ::testing::Test {
 protected:
  void frame() {
    panel.frame([this] { console.draw_output(region); });
  }
  static std::string numbered(int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
  }

  WidgetFrame panel;
  Console console{[] { return std::int64_t{0}; }};
};

TEST_F(ConsoleView, TheBoxHoldsOnlyTheVisibleLinesAndFollowsNewOutputAtTheEnd) {
  console.set_text("start\n");
  frame();
  console.append_stdout(numbered(0, 5000));
  frame();
  frame();
  EXPECT_EQ(console.line_count(), 5002u);  // the start line, 5000 lines, the open last line
  EXPECT_LT(console.box_end() - console.box_first(), 40u);
  EXPECT_EQ(console.box_end(), console.line_count()) << "the view follows the output at the end";
  console.append_stdout(numbered(5000, 5100));
  frame();
  frame();
  EXPECT_EQ(console.box_end(), console.line_count());
}

TEST_F(ConsoleView, AViewScrolledUpStaysWhereItIs) {
  console.set_text(numbered(0, 3000));
  frame();
  frame();
  // The wheel over the console: scrolled up from the end.
  panel.imgui.mouse_move(WidgetFrame::window_x + 200, WidgetFrame::window_y + 150);
  ImGui::GetIO().MouseWheel = 20.0f;
  frame();
  frame();
  const std::size_t first = console.box_first();
  EXPECT_LT(console.box_end(), console.line_count());
  console.append_stdout(numbered(3000, 3500));
  frame();
  frame();
  EXPECT_EQ(console.box_first(), first);
}

// A click in the box (to select or copy) keeps it and the view in place while
// new output arrives; once it is left, the view follows the output again.
TEST_F(ConsoleView, AnActiveBoxKeepsItsLines) {
  console.set_text({});
  frame();
  console.append_stdout(numbered(0, 3000));
  frame();
  frame();
  panel.click(100, 100, [this] { console.draw_output(region); });
  const std::size_t first = console.box_first();
  const std::size_t end = console.box_end();
  EXPECT_EQ(end, console.line_count());
  console.append_stdout(numbered(3000, 3500));
  frame();
  frame();
  EXPECT_EQ(console.box_first(), first);
  EXPECT_EQ(console.box_end(), end);
  // Escape leaves the box; the view stays where it was (no longer at the end)
  // until it is scrolled to the end, and then follows again.
  panel.imgui.key(GLFW_KEY_ESCAPE, true);
  frame();
  panel.imgui.key(GLFW_KEY_ESCAPE, false);
  frame();
  console.append_stdout("one more\n");
  frame();
  frame();
  EXPECT_EQ(console.box_first(), first);
  ImGui::GetIO().MouseWheel = -1000.0f;
  frame();
  frame();
  console.append_stdout("and another\n");
  frame();
  frame();
  EXPECT_EQ(console.box_end(), console.line_count());
}

// The box holds only the visible lines, yet Ctrl+A there selects the whole
// text and Ctrl+C copies all of it; a selection made otherwise copies what it
// covers.
struct select_case_t {
  const char* name;
  bool select_all;
  bool click_after;  // a click in the box between Ctrl+A and Ctrl+C
  bool whole;        // the clipboard holds the whole text
};

class ConsoleSelect : public ConsoleView, public ::testing::WithParamInterface<select_case_t> {
 protected:
  void chord(int glfw_key) {
    panel.imgui.modifiers(true, false, false);
    panel.imgui.key(glfw_key, true);
    frame();
    panel.imgui.key(glfw_key, false);
    panel.imgui.modifiers(false, false, false);
    frame();
  }
};

TEST_P(ConsoleSelect, CopiesTheWholeTextAfterSelectAll) {
  const select_case_t& c = GetParam();
  console.set_text(numbered(0, 3000));
  frame();
  frame();
  ASSERT_LT(console.box_end() - console.box_first(), 100u) << "the box holds the visible lines only";
  panel.click(100, 100, [this] { console.draw_output(region); });
  ImGui::SetClipboardText("before");
  if (c.select_all) chord(GLFW_KEY_A);
  EXPECT_EQ(console.whole_text_selected(), c.select_all);
  if (c.click_after) panel.click(100, 120, [this] { console.draw_output(region); });
  chord(GLFW_KEY_C);
  const std::string clipboard = ImGui::GetClipboardText();
  if (c.whole) {
    EXPECT_EQ(clipboard, console.text());
  } else {
    EXPECT_LT(clipboard.size(), 4000u);
  }
  frame();
  EXPECT_EQ(console.text(), numbered(0, 3000)) << "the text itself is unchanged";
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleSelect,
                         ::testing::Values(select_case_t{"SelectAllThenCopy", true, false, true},
                                           select_case_t{"ClickBetween", true, true, false},
                                           select_case_t{"CopyWithoutSelectAll", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleView, TheLineIndexSurvivesTheCut) {
  const std::string piece = numbered(0, 20000);  // about 200 kB
  for (int i = 0; i < 100; ++i) {
    console.append_stdout(piece);
    if (i % 7 == 0) frame();
  }
  frame();
  frame();  // a scroll set in one frame shows in the next
  const std::string& text = console.text();
  EXPECT_EQ(console.line_count(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  EXPECT_LE(text.size(), Console::max_bytes);
  EXPECT_EQ(console.box_end(), console.line_count());
}

// A line wider than the panel: End in the box scrolls the panel to the caret,
// Home back to the start.
TEST_F(ConsoleView, TheCaretAlongALongLineScrollsThePanel) {
  console.set_text({});
  frame();
  console.append_stdout("x\n" + std::string(300, 'w') + "\n");
  frame();
  frame();
  EXPECT_GT(console.widest(), 400.0f);
  // The long line is the second; the first line's height is about 20 pixels.
  panel.click(20, 30, [this] { console.draw_output(region); });
  auto key = [this](int glfw_key) {
    panel.imgui.key(glfw_key, true);
    frame();
    panel.imgui.key(glfw_key, false);
    frame();
    frame();
  };
  key(GLFW_KEY_END);
  EXPECT_GT(console.caret().wanted_scroll, console.widest() - console.caret().visible_width);
  EXPECT_FALSE(console.caret().scroll_request);
  key(GLFW_KEY_HOME);
  EXPECT_EQ(console.caret().wanted_scroll, 0.0f);
}

// One line longer than the cap: the console keeps its end, as a line of its
// own after the notice.
TEST_F(ConsoleView, ALineLongerThanTheCapKeepsItsEnd) {
  console.set_text("start\n");
  frame();
  const std::string megabyte(std::size_t{1} << 20, 'x');
  for (int i = 0; i < 20; ++i) {
    console.append_stdout(megabyte);
    frame();
  }
  console.append_stdout("end\nnext");
  frame();
  frame();
  const std::string& text = console.text();
  EXPECT_LE(text.size(), Console::max_bytes);
  EXPECT_EQ(text.rfind(Console::dropped_notice, 0), 0u);
  EXPECT_EQ(console.line_count(), 3u);  // the notice, the long line's end, "next"
  EXPECT_EQ(console.box_end(), 3u);
}

}  // namespace
