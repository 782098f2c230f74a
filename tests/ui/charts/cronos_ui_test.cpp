// The time bar on headless frames: dragging its thumb zooms through the
// global axis (or the page's own view), the bar's popup and the bookmark
// markers with theirs.
#include <ostream>

#include "tests/ui/charts/page_frames.h"
#include "ui/charts/cronos.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::PageFrames;
using ombrix::test::popup_item_t;
using selkar::tb4::bookmark_t;

namespace {

// A bar 1000 px wide at (0, 700), 20 px high, over limits [0, 100].
class TimeBarFrames : public PageFrames {
 protected:
  // The limits come from the chart's data range [0, 100] through calculate_limits, and the view
  // [20, 30] is set after that.
  void SetUp() override {
    PageFrames::SetUp();
    chart = add_chart(1, ch::flag_follows_time);
    chart->x_data_min = 0;
    chart->x_data_max = 100;
    cronos().calculate_limits(true);
    cronos().view_min = 20;
    cronos().view_max = 30;
  }
  selkar::tb4::Cronos& cronos() { return tb4.cronos; }
  // Draws the popup, then the markers, for the bar the class comment describes; each input helper
  // runs one frame so every event gets a frame of its own.
  void bar_frame() {
    frame([this] {
      const selkar::gfx::gto_t bar{0, 700, 0, 700, 1000, 20, 1};
      ImGui::SetCursorScreenPos(ImVec2(0, 700));
      cronos().draw_bookmark_popup(bar);
      cronos().draw_bookmarks(bar);
    });
  }
  void move(float x, float y) {
    imgui.mouse_move(x, y);
    bar_frame();
  }
  void press(int b, bool down) {
    imgui.mouse_button(b, down);
    bar_frame();
  }
  void right_click(float x, float y) {
    move(x, y);
    press(ImGuiMouseButton_Right, true);
    press(ImGuiMouseButton_Right, false);
    bar_frame();
  }
  bool choose_bar(const char* label) {
    // find_popup_item moves the mouse through the callback while searching; when the label is
    // found the mouse moves onto it and clicks left, and false lets the caller's assertion stop
    // the test.
    const popup_item_t found = ombrix::test::find_popup_item(label, [this](ImVec2 p) { move(p.x, p.y); });
    if (!found.found) return false;
    move(found.at.x, found.at.y);
    press(ImGuiMouseButton_Left, true);
    press(ImGuiMouseButton_Left, false);
    return true;
  }
  // Drags from x to x + dx along the bar's middle.
  void drag_bar(float x, float dx) {
    move(x, 710);
    press(ImGuiMouseButton_Left, true);
    // Ten steps of a tenth of dx, each in its own frame, so the bar sees a move while the button
    // is held.
    for (int i = 1; i <= 10; ++i) move(x + dx * static_cast<float>(i) / 10.0f, 710);
    press(ImGuiMouseButton_Left, false);
  }

  std::shared_ptr<ombrix::test::SpyChart> chart;
};

TEST_F(TimeBarFrames, DraggingTheThumbMovesTheGlobalView) {
  bar_frame();
  drag_bar(250, 100);
  // The thumb (a tenth of the bar) travels over 9/10 of it for 90% of the
  // range: 100 px move the window by about 10.
  EXPECT_NEAR(cronos().view_min, 30.0, 1.0);
  EXPECT_NEAR(cronos().view_max - cronos().view_min, 10.0, 1e-9);
  // The newest view sent to the following chart must equal the new global view.
  ASSERT_FALSE(chart->views.empty());
  EXPECT_DOUBLE_EQ(chart->views.back().first, cronos().view_min);
  EXPECT_DOUBLE_EQ(chart->views.back().second, cronos().view_max);
}

TEST_F(TimeBarFrames, APageThatDoesNotFollowMovesItsOwnView) {
  // The page no longer follows and shows [60, 80], a fifth of the range, so dragging 100 px left
  // moves that window by about 10 toward 50, while the global view stays [20, 30].
  page().follow = 0;
  page().view_min = 60;
  page().view_max = 80;
  bar_frame();
  drag_bar(700, -100);  // the thumb shows the page's own window
  EXPECT_DOUBLE_EQ(cronos().view_min, 20.0);
  EXPECT_DOUBLE_EQ(cronos().view_max, 30.0);
  EXPECT_NEAR(page().view_min, 49.0, 1.5);
  EXPECT_NEAR(page().view_max - page().view_min, 20.0, 1e-9);
  ASSERT_FALSE(chart->views.empty());
  EXPECT_DOUBLE_EQ(chart->views.back().first, page().view_min);
}

TEST_F(TimeBarFrames, NoBarWithoutATimeSpan) {
  // Limits of zero width leave no bar, so neither a drag nor a right-click does anything.
  cronos().limits_min = 5;
  cronos().limits_max = 5;
  bar_frame();
  drag_bar(250, 100);
  EXPECT_DOUBLE_EQ(cronos().view_min, 20.0);
  right_click(500, 710);
  EXPECT_FALSE(popup_open());
}

TEST_F(TimeBarFrames, TheBarsPopupMakesAndVisitsBookmarks) {
  bar_frame();
  // A right-click on the bar away from any marker opens the bar's own popup.
  right_click(800, 710);
  ASSERT_TRUE(popup_open());
  // Bookmark stores the current view [20, 30].
  ASSERT_TRUE(choose_bar("Bookmark"));
  ASSERT_EQ(cronos().bookmarks.size(), 1u);
  EXPECT_DOUBLE_EQ(cronos().bookmarks[0].tini, 20.0);
  EXPECT_DOUBLE_EQ(cronos().bookmarks[0].tend, 30.0);
  cronos().on_bookmark_create(60, 70);
  right_click(800, 710);
  // The list is [20, 30] then [60, 70] with index 0, so Next goes to 60 and Back returns to 20.
  ASSERT_TRUE(choose_bar("Next"));
  EXPECT_DOUBLE_EQ(cronos().view_min, 60.0);
  right_click(800, 710);
  ASSERT_TRUE(choose_bar("Back"));
  EXPECT_DOUBLE_EQ(cronos().view_min, 20.0);
  right_click(800, 710);
  ASSERT_TRUE(choose_bar("Clear All"));
  EXPECT_TRUE(cronos().bookmarks.empty());
}

TEST_F(TimeBarFrames, MarkersSitOnTheBar) {
  cronos().on_bookmark_create(50, 50.5);
  bar_frame();
  const bookmark_t& b = cronos().bookmarks[0];
  // The bar maps 10 px per time unit, so 50 lands near 500 px, and the marker stays 10 px wide; y
  // sits 2 px inside the bar's 700 to 720 band.
  EXPECT_FLOAT_EQ(b.x0, 490.0f);
  EXPECT_FLOAT_EQ(b.x1, 500.0f);  // at least 10 px
  EXPECT_FLOAT_EQ(b.y0, 702.0f);
  EXPECT_FLOAT_EQ(b.y1, 718.0f);
}

struct marker_case_t {
  const char* name;
  const char* entry;
  std::size_t marker;  // of [10, 20], [50, 60], [80, 90]
  std::vector<double> starts_after;
  double view_min_after;
};

void PrintTo(const marker_case_t& c, std::ostream* os) { *os << c.name; }

class Markers : public TimeBarFrames, public ::testing::WithParamInterface<marker_case_t> {};

// The first frame places the markers so x0 and x1 are known; right-clicking a marker's middle
// opens its own popup. GoTo moves the view to its start, Delete removes it and leaves the view at
// 20, and either closes the popup.
TEST_P(Markers, EachMarkersPopupActsOnItsBookmark) {
  const marker_case_t& c = GetParam();
  for (double t : {10.0, 50.0, 80.0}) cronos().on_bookmark_create(t, t + 10);
  bar_frame();
  const bookmark_t& b = cronos().bookmarks[c.marker];
  right_click((b.x0 + b.x1) / 2, 710);
  ASSERT_TRUE(popup_open());
  ASSERT_TRUE(choose_bar(c.entry));
  bar_frame();
  std::vector<double> starts;
  for (const bookmark_t& k : cronos().bookmarks) starts.push_back(k.tini);
  EXPECT_EQ(starts, c.starts_after);
  EXPECT_DOUBLE_EQ(cronos().view_min, c.view_min_after);
  EXPECT_FALSE(popup_open());
}

INSTANTIATE_TEST_SUITE_P(Cronos, Markers,
                         ::testing::Values(marker_case_t{"goto_middle", "GoTo", 1, {10, 50, 80}, 50},
                                           marker_case_t{"delete_middle", "Delete", 1, {10, 80}, 20},
                                           marker_case_t{"delete_first", "Delete", 0, {50, 80}, 20},
                                           marker_case_t{"delete_last", "Delete", 2, {10, 50}, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

struct clamp_case_t {
  const char* name;
  double shown_min, shown_max;
  std::int64_t position, thumb;
};

void PrintTo(const clamp_case_t& c, std::ostream* os) { *os << c.name; }

class PastTheLimits : public ::testing::TestWithParam<clamp_case_t> {};

// Parts of the window outside [0, 100] are cut off: [-10, 30] shows as 0 with 3000, [90, 150] as
// 9000 with 1000, the unset view as the whole bar, and a window wholly above as position 10000
// with the minimum thumb of 1.
TEST_P(PastTheLimits, TheBarShowsThePartInside) {
  const clamp_case_t& c = GetParam();
  const auto bar = selkar::tb4::time_bar(c.shown_min, c.shown_max, 0.0, 100.0);
  EXPECT_EQ(bar.position, c.position);
  EXPECT_EQ(bar.thumb, c.thumb);
}

INSTANTIATE_TEST_SUITE_P(Cronos, PastTheLimits,
                         ::testing::Values(clamp_case_t{"unset_view", -1e50, 1e50, 0, 10000},
                                           clamp_case_t{"below", -10, 30, 0, 3000},
                                           clamp_case_t{"above", 90, 150, 9000, 1000},
                                           clamp_case_t{"all_above", 200, 300, 10000, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
