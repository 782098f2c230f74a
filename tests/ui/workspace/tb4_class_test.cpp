// The data workspace's page list, chart lookup, replicated objects, console
// notice and side-bar buttons as the shell drives them.
#include "ui/workspace/tb4_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace ch = selkar::tb4::ch;
using selkar::tb4::TB4;

namespace {

// Chart kinds are passed to find_or_create_chart as plain integers. In the replicated-object test,
// the line kind receives flags and marks and the cross kind receives none.
constexpr int kind_cross = 2;
constexpr int kind_line = 6;

// Collects page names in list order, so the expected vectors check order as well as content.
std::vector<std::string> names(const TB4& tb4) {
  std::vector<std::string> out;
  for (const auto& page : tb4.pages) out.push_back(page->name);
  return out;
}

// Collects page keys in list order. Only its size is used, at the end of the buttons test.
std::vector<std::uint64_t> keys(const TB4& tb4) {
  std::vector<std::uint64_t> out;
  for (const auto& page : tb4.pages) out.push_back(page->key);
  return out;
}

// ------------------------------------------------------------- pages

struct page_case_t {
  const char* name;
  // The calls run on a fresh workspace. Each lambda joins its calls with the comma operator, so
  // they run left to right as one expression.
  std::function<void(TB4&)> steps;
  std::vector<std::string> want_names;
  // View 0 is the editor, 1 the console and 2 onward the pages. So 3 means the second page is
  // shown and 1 means no page is shown.
  std::uint64_t want_view;
};

// Google Test prints the parameter through this overload, so failure messages show the case name
// instead of raw bytes.
void PrintTo(const page_case_t& c, std::ostream* os) { *os << c.name; }

class Pages : public ::testing::TestWithParam<page_case_t> {};

// Each case starts from a default-constructed workspace with no pages.
TEST_P(Pages, NamesOrderAndShownView) {
  const page_case_t& c = GetParam();
  TB4 tb4;
  c.steps(tb4);
  EXPECT_EQ(names(tb4), c.want_names);
  EXPECT_EQ(tb4.view, c.want_view);
}

// Examples: in DefaultNamesCount, two unnamed pages become Page 1 and Page 2, and the second one
// (view 3) is shown. In NamedPageAdvancesCounter, "Engine" still uses up number 1, so the next
// unnamed page is Page 2. In DeleteByNameTakesTheFirst, pages A(1), B(2), A(3) lose the first A,
// leaving B, A with the console shown. In ChartAfterCloseMakesDefaultPage, close_pages does not
// rewind the counter, so the page made for the chart is Page 2.
INSTANTIATE_TEST_SUITE_P(
    TB4, Pages,
    ::testing::Values(
        page_case_t{"DefaultNamesCount", [](TB4& t) { t.new_page("", 0), t.new_page("", 0); }, {"Page 1", "Page 2"}, 3},
        page_case_t{"NamedPageAdvancesCounter",
                    [](TB4& t) { t.new_page("Engine", 0), t.new_page("", 0); },
                    {"Engine", "Page 2"},
                    3},
        page_case_t{"DeleteByNameTakesTheFirst",
                    [](TB4& t) { t.new_page("A", 1), t.new_page("B", 2), t.new_page("A", 3), t.delete_page("A", 0); },
                    {"B", "A"},
                    1},
        page_case_t{"KeyFoundBeforeLaterName",
                    [](TB4& t) { t.new_page("A", 1), t.new_page("B", 2), t.delete_page("B", 1); },
                    {"B"},
                    1},
        page_case_t{"DeleteByKeyOnly",
                    [](TB4& t) { t.new_page("A", 1), t.new_page("B", 2), t.delete_page("###?:", 2); },
                    {"A"},
                    1},
        page_case_t{"DeleteUnknownKeepsView", [](TB4& t) { t.new_page("A", 1), t.delete_page("Z", 9); }, {"A"}, 2},
        page_case_t{"CloseAllShowsConsole", [](TB4& t) { t.new_page("A", 1), t.close_pages(); }, {}, 1},
        page_case_t{"ChartAfterCloseMakesDefaultPage",
                    [](TB4& t) { t.new_page("", 0), t.close_pages(), t.find_or_create_chart(0, kind_line); },
                    {"Page 2"},
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TB4, FindOrCreateChartFindsInAnyPageAndMakesItCurrent) {
  TB4 tb4;
  tb4.new_page("A", 1);
  // Only page A exists, so the chart is created on it.
  auto chart = tb4.find_or_create_chart(0x77, kind_line);
  ASSERT_TRUE(chart);
  tb4.new_page("B", 2);
  // Asked from page B with a different kind, the lookup returns the same chart, so the kind is not
  // compared when a key is found.
  EXPECT_EQ(tb4.find_or_create_chart(0x77, kind_cross), chart);
  // The hit makes the chart's own page current, not the shown page. current_page and current_chart
  // are process-wide pointers.
  EXPECT_EQ(selkar::tb4::current_page, tb4.pages[0].get());
  EXPECT_EQ(selkar::tb4::current_chart, chart.get());
  EXPECT_EQ(tb4.find_chart(0x77), chart.get());
  // Key 0 never finds a chart; passed to find_or_create_chart it means "make a new key".
  EXPECT_EQ(tb4.find_chart(0), nullptr);
  EXPECT_EQ(tb4.find_chart(0x78), nullptr);
  // A new chart goes on the shown page; key 0 draws a fresh key.
  auto fresh = tb4.find_or_create_chart(0, kind_line);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->key, 0u);
  // pages[1] is B, the page that was shown when the chart was made.
  EXPECT_EQ(tb4.pages[1]->find_chart(fresh->key), fresh);
  // Closing the current chart leaves no pointer to it behind.
  EXPECT_EQ(tb4.find_or_create_chart(0x77, kind_line), chart);
  // Closing by key removes the chart from its page and clears current_chart, which pointed at it.
  tb4.on_close(0x77);
  EXPECT_EQ(tb4.find_chart(0x77), nullptr);
  EXPECT_EQ(selkar::tb4::current_chart, nullptr);
  // close_pages also clears current_page, so no pointer into a freed page remains.
  tb4.close_pages();
  EXPECT_EQ(selkar::tb4::current_page, nullptr);
}

// ------------------------------------------------------------- replicated objects

struct colour_case_t {
  const char* name;
  // Colour components are floats; the cases mix the 0 to 1 range, 0 to 255 values, negatives, -1
  // and NaN.
  selkar::gfx::rgba_t colour;
  // The expected has_color on both the flag and the mark record.
  bool has_color;
};

void PrintTo(const colour_case_t& c, std::ostream* os) { *os << c.name; }

class Replicated : public ::testing::TestWithParam<colour_case_t> {};

TEST_P(Replicated, FlagsAndMarksGoOnTimeChartsOnly) {
  const colour_case_t& c = GetParam();
  TB4 tb4;
  tb4.new_page("A", 1);
  // Both charts go on page A; only the line kind takes replicated objects.
  auto line = tb4.find_or_create_chart(10, kind_line);
  auto cross = tb4.find_or_create_chart(11, kind_cross);
  // A flag at x 2.0 labelled "start", and a mark at x 3.0 of width 0.5 labelled "band".
  tb4.create_flag(c.colour, 2.0, "start");
  tb4.create_mark(c.colour, 3.0, 0.5, "band");
  // The workspace keeps one record per object, however many charts show it.
  ASSERT_EQ(tb4.flags.size(), 1u);
  ASSERT_EQ(tb4.marks.size(), 1u);
  EXPECT_EQ(tb4.flags[0]->has_color, c.has_color);
  EXPECT_EQ(tb4.marks[0]->has_color, c.has_color);
  EXPECT_EQ(tb4.marks[0]->w, 0.5);
  // Marks lie under flags; both share the workspace's records.
  ASSERT_EQ(line->objects.size(), 2u);
  EXPECT_EQ(line->objects[0]->geometry, tb4.marks[0]);
  EXPECT_EQ(line->objects[1]->geometry, tb4.flags[0]);
  EXPECT_TRUE(cross->objects.empty());
  // Deleting the shared record removes it from every chart at the next collection.
  tb4.flags[0]->deleted = 1;
  // Collection on the page drops chart objects whose record is marked deleted, leaving the mark in
  // place.
  tb4.pages[0]->gc();
  ASSERT_EQ(line->objects.size(), 1u);
  EXPECT_EQ(line->objects[0]->geometry, tb4.marks[0]);
}

// Quiet NaN, used as one colour component in the last case.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// In-range components (1, 0.5, 0) count as the object's own colour, as does a small negative
// (-0.1). A component of 255, the all -1 colour, and a NaN component do not.
INSTANTIATE_TEST_SUITE_P(TB4, Replicated,
                         ::testing::Values(colour_case_t{"UnitColour", {1.0f, 0.5f, 0.0f, 1.0f}, true},
                                           colour_case_t{"ByteColour", {255.0f, 0.0f, 0.0f, 1.0f}, false},
                                           colour_case_t{"NegativeComponentIsZero", {0.5f, -0.1f, 0.0f, 1.0f}, true},
                                           colour_case_t{"UnsetColour", {-1.0f, -1.0f, -1.0f, 1.0f}, false},
                                           colour_case_t{"NanColour", {0.5f, 0.5f, nan, 1.0f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TB4, ResetGivesChartsTheirAutomaticLimitsBack) {
  TB4 tb4;
  tb4.new_page("A", 1);
  auto chart = tb4.find_or_create_chart(10, kind_line);
  // set_soft on both axes and clearing the left tick bit take all four automatic bits off the
  // chart before reset.
  chart->set_soft(ch::axis_left, 1, 2);
  chart->set_soft(ch::axis_right, 1, 2);
  chart->clear_flag(ch::flag_left_tick_auto);
  // A narrowed global view; reset must return it to the unbounded lower edge -1e50.
  tb4.cronos.view_min = 5;
  tb4.reset();
  // Reset must set every one of these four bits, not just the ones cleared above.
  const std::uint64_t automatic =
      ch::flag_left_limits_auto | ch::flag_right_limits_auto | ch::flag_left_tick_auto | ch::flag_right_tick_auto;
  EXPECT_EQ(chart->flags & automatic, automatic);
  EXPECT_EQ(tb4.cronos.view_min, -1e50);
}

// ------------------------------------------------------------- console

struct notice_case_t {
  const char* name;
  // The view shown while the error text arrives.
  std::uint64_t view;
  // Whether the Output button should get its badge.
  bool attention;
};

void PrintTo(const notice_case_t& c, std::ostream* os) { *os << c.name; }

class ConsoleNotice : public ::testing::TestWithParam<notice_case_t> {};

TEST_P(ConsoleNotice, ErrorOutputMarksOutputWhenConsoleIsHidden) {
  const notice_case_t& c = GetParam();
  TB4 tb4;
  // An empty console, so the text check below sees only this test's lines.
  tb4.console.set_text({});
  tb4.view = c.view;
  // The text is appended on another thread and joined before any check.
  std::thread([&tb4] {
    tb4.append_stderr("Traceback\n");
    tb4.append_stderr("NameError\n");
  }).join();
  // Appending alone sets no badge; only note_output, run on the test's thread, does.
  EXPECT_FALSE(tb4.output.badge_on);
  // This moves the appended text into the console and sets the badge unless the console is the
  // shown view.
  tb4.note_output();
  EXPECT_EQ(tb4.console.text(), "Traceback\nNameError\n");
  EXPECT_EQ(tb4.output.badge_on, c.attention);
  // The mark is taken once.
  tb4.output.badge_on = false;
  // With nothing new appended, a second call sets no badge.
  tb4.note_output();
  EXPECT_FALSE(tb4.output.badge_on);
}

// The badge appears when the editor (0) or a page (2) is shown, and not when the console (1) is.
INSTANTIATE_TEST_SUITE_P(TB4, ConsoleNotice,
                         ::testing::Values(notice_case_t{"Editor", 0, true}, notice_case_t{"Console", 1, false},
                                           notice_case_t{"Page", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- buttons

TEST(TB4, ButtonsRunTheirActions) {
  TB4 tb4;
  // The view and tools menus are built first; the toggles below act through the buttons they set
  // up.
  tb4.build_menu_view();
  tb4.build_menu_tools();
  // The new-page button makes an unnamed page, so the counter gives it "Page 1".
  tb4.new_page_button.toggle();
  EXPECT_EQ(names(tb4), (std::vector<std::string>{"Page 1"}));
  // Tools are exclusive: selecting 5 after 3 leaves only 5 selected and current.
  tb4.tools[3].toggle();
  tb4.tools[5].toggle();
  EXPECT_EQ(tb4.current_tool, 5u);
  for (std::size_t i = 0; i < tb4.tools.size(); ++i) EXPECT_EQ(tb4.tools[i].selected, i == 5) << i;
  // Hiding the tree also disables the Show Preview button; showing the tree again enables it.
  tb4.hide_tree.toggle();
  EXPECT_FALSE(tb4.show_tree);
  EXPECT_FALSE(tb4.show_preview_button.enabled);
  tb4.show_tree_button.toggle();
  EXPECT_TRUE(tb4.show_preview_button.enabled);
  // The badge is set by hand so the editor toggle can be seen to clear it.
  tb4.output.badge_on = true;
  tb4.editor.toggle();
  EXPECT_EQ(tb4.view, 0u);
  EXPECT_TRUE(tb4.editor.selected);
  EXPECT_FALSE(tb4.output.badge_on);
  // Output switches to the console (view 1) and deselects Editor.
  tb4.output.toggle();
  EXPECT_EQ(tb4.view, 1u);
  EXPECT_FALSE(tb4.editor.selected);
  // Switching views neither adds nor removes pages.
  EXPECT_EQ(keys(tb4).size(), 1u);
}

}  // namespace
