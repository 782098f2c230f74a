// The chart context menu on headless frames (which entries can be chosen by
// flags, position and the real-time state; moving, closing), the axis popup,
// the page button's popup, and the menu actions themselves.
#include <ostream>
#include <utility>

#include "base/services/exc.h"
#include "tests/support/temp_home.h"
#include "tests/ui/charts/page_frames.h"
#include "ui/charts/chart_spectral.h"
#include "ui/shell/dialogs.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::find_window_item;
using ombrix::test::PageFrames;
using ombrix::test::popup_item_t;

namespace {

// The four offered bits that make Change Side, Change Style, Curve Fit and Show Legend choosable;
// the no_bits_first_chart case below shows those entries disabled when the bits are absent.
constexpr std::uint64_t line_bits =
    ch::flag_side_offered | ch::flag_style_offered | ch::flag_fit_offered | ch::flag_legend_offered;

// Fixture for the chart context menu: it builds a three-chart page and opens the menu by
// right-clicking a chart's row.
class Menu : public PageFrames {
 protected:
  // Three charts in one column, 200 px rows; one series each.
  void make(std::uint64_t bits) {
    // Keys 1 to 3 give page indices 0 to 2, and every chart gets the same flag bits, so each case
    // varies only the clicked index and the online state.
    for (std::uint64_t k = 1; k <= 3; ++k) {
      auto chart = add_chart(k, bits);
      // Each chart gets one series, all with the same name, so no test tells charts apart by their
      // series.
      auto s = std::make_shared<ch::dco_t>();
      s->full_name = "flight.alt";
      chart->series.push_back(s);
    }
  }
  // Right-clicks at x 400, the middle of the 800 px region, and at the row's centre: index 0 gives
  // y 100, 1 gives 300, 2 gives 500. click first hovers for two frames, so the chart is hovered
  // before the press.
  void open_menu(std::size_t index) { click(400, 100 + 200.0f * static_cast<float>(index), ImGuiMouseButton_Right); }
  // Snapshots the page's chart pointers in their current order, so moves are checked by identity
  // rather than by contents.
  std::vector<ch::Chart*> order() {
    std::vector<ch::Chart*> out;
    for (const auto& c : page().charts) out.push_back(c.get());
    return out;
  }
};

// ---- which entries can be chosen -------------------------------------------

struct entries_case_t {
  const char* name;
  std::uint64_t bits;
  bool online;
  std::size_t index;
  std::vector<std::pair<const char*, bool>> entries;  // label, can be chosen
};

// Lets gtest print a failing case by its name instead of a byte dump.
void PrintTo(const entries_case_t& c, std::ostream* os) { *os << c.name; }

class Entries : public Menu, public ::testing::WithParamInterface<entries_case_t> {};

// Only the listed labels are checked; each must exist, and its enabled state must match. Every
// item() call runs frames while the popup stays open.
TEST_P(Entries, EnabledByFlagsPositionAndOnlineState) {
  const entries_case_t& c = GetParam();
  make(c.bits);
  selkar::realtime_online = c.online;
  open_menu(c.index);
  ASSERT_TRUE(popup_open());
  for (const auto& [label, enabled] : c.entries) {
    const popup_item_t found = item(label);
    ASSERT_TRUE(found.found) << label;
    EXPECT_EQ(found.enabled, enabled) << label;
  }
}

// Middle line chart: everything is enabled. First chart without bits: the offered entries are off,
// and Move Chart Up is off with nothing above. Last chart while online: fitting, statistics and
// saving are off, and Move Chart Down is off. The name generator uses each case's name, so names
// must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Page, Entries,
                         ::testing::Values(entries_case_t{"line_chart_in_the_middle",
                                                          line_bits,
                                                          false,
                                                          1,
                                                          {{"Change Side", true},
                                                           {"Change Style", true},
                                                           {"Remove", true},
                                                           {"Curve Fit", true},
                                                           {"Data Statistics", true},
                                                           {"Show Legend", true},
                                                           {"Save to Clipboard", true},
                                                           {"Save to PDF", true},
                                                           {"Save to PNG", true},
                                                           {"Move Chart Up", true},
                                                           {"Move Chart Down", true},
                                                           {"Close", true}}},
                                           entries_case_t{"no_bits_first_chart",
                                                          0,
                                                          false,
                                                          0,
                                                          {{"Change Side", false},
                                                           {"Change Style", false},
                                                           {"Remove", true},
                                                           {"Curve Fit", false},
                                                           {"Data Statistics", false},
                                                           {"Save to PDF", true},
                                                           {"Move Chart Up", false},
                                                           {"Move Chart Down", true}}},
                                           entries_case_t{"online_last_chart",
                                                          line_bits,
                                                          true,
                                                          2,
                                                          {{"Change Side", true},
                                                           {"Curve Fit", false},
                                                           {"Data Statistics", false},
                                                           {"Show Legend", true},
                                                           {"Save to Clipboard", false},
                                                           {"Save to PDF", false},
                                                           {"Save to PNG", false},
                                                           {"Move Chart Up", true},
                                                           {"Move Chart Down", false},
                                                           {"Close", true}}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct config_case_t {
  const char* name;
  std::uint64_t bits;
  // Labels that must be present in the menu; the labels in hidden must be absent altogether, not
  // just disabled.
  std::vector<const char*> shown;
  std::vector<const char*> hidden;
};

void PrintTo(const config_case_t& c, std::ostream* os) { *os << c.name; }

class Configs : public Menu, public ::testing::WithParamInterface<config_case_t> {};

// The menu is opened on the first chart, and presence is tested with found rather than enabled.
TEST_P(Configs, ShownOnlyWithTheirBits) {
  const config_case_t& c = GetParam();
  make(c.bits);
  open_menu(0);
  for (const char* label : c.shown) EXPECT_TRUE(item(label).found) << label;
  for (const char* label : c.hidden) EXPECT_FALSE(item(label).found) << label;
}

// Short aliases for the four config-offered flags, so the case table stays one line per case.
const std::uint64_t bit5 = ch::flag_config_x_offered;
const std::uint64_t bit6 = ch::flag_config_y_offered;
const std::uint64_t bit7 = ch::flag_config_bins_offered;
const std::uint64_t bit8 = ch::flag_config_nfft_offered;

// The cases require a priority: with all four bits only the axis entries show, with bins and NFFT
// only Config Bins shows, and NFFT shows alone only when its bit is the only one.
INSTANTIATE_TEST_SUITE_P(
    Page, Configs,
    ::testing::Values(
        config_case_t{"none", 0, {}, {"Config X Axis", "Config Y Axis", "Config Bins", "Config NFFT"}},
        config_case_t{
            "axes", bit5 | bit6 | bit7 | bit8, {"Config X Axis", "Config Y Axis"}, {"Config Bins", "Config NFFT"}},
        config_case_t{"bins", bit7 | bit8, {"Config Bins"}, {"Config X Axis", "Config Y Axis", "Config NFFT"}},
        config_case_t{"nfft", bit8, {"Config NFFT"}, {"Config X Axis", "Config Y Axis", "Config Bins"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The 60 px right drag runs in 6 steps of 10 px. Its release must not open the menu, yet a plain
// right click afterwards still must, so the drag leaves nothing behind that blocks the menu.
TEST_F(Menu, ARightDragOpensNoMenu) {
  make(0);
  drag(ImGuiMouseButton_Right, {400, 100}, {400, 160});
  EXPECT_FALSE(popup_open());
  open_menu(0);
  EXPECT_TRUE(popup_open());
}

// ---- moving and closing ---------------------------------------------------

struct move_case_t {
  const char* name;
  std::size_t index;
  const char* entry;
  // For example {1, 0, 2} means the chart made second now comes first.
  std::vector<std::size_t> order;  // of the charts as made
};

void PrintTo(const move_case_t& c, std::ostream* os) { *os << c.name; }

class Moves : public Menu, public ::testing::WithParamInterface<move_case_t> {};

// The charts as made are recorded before the menu opens, so the expected order can be built from
// those pointers after the entry is chosen.
TEST_P(Moves, SwapWithTheNeighbour) {
  const move_case_t& c = GetParam();
  make(0);
  const std::vector<ch::Chart*> made = order();
  open_menu(c.index);
  ASSERT_TRUE(choose(c.entry));
  std::vector<ch::Chart*> want;
  for (std::size_t k : c.order) want.push_back(made[k]);
  EXPECT_EQ(order(), want);
}

// Moving up the middle chart swaps indices 0 and 1, moving it down swaps 1 and 2, and moving the
// first chart down also swaps 0 and 1. Closing the last chart leaves the first two in place.
INSTANTIATE_TEST_SUITE_P(Page, Moves,
                         ::testing::Values(move_case_t{"up_the_middle", 1, "Move Chart Up", {1, 0, 2}},
                                           move_case_t{"down_the_middle", 1, "Move Chart Down", {0, 2, 1}},
                                           move_case_t{"down_the_first", 0, "Move Chart Down", {1, 0, 2}},
                                           move_case_t{"close_the_last", 2, "Close", {0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- bins and nFFT ----------------------------------------------------------

struct field_case_t {
  const char* name;
  // Passed to create_chart; it decides whether value() reads a histogram or a spectrogram.
  int type;
  const char* menu;
  // Label of the edit field inside the submenu, looked up at popup level 1.
  const char* field;
  const char* typed;
  double want;  // bins, nFFT or overlap after typing
};

void PrintTo(const field_case_t& c, std::ostream* os) { *os << c.name; }

// Uses a real chart from create_chart instead of a SpyChart, because the bins, nFFT and overlap
// fields live on the concrete chart types.
class Fields : public PageFrames, public ::testing::WithParamInterface<field_case_t> {
 protected:
  // A histogram yields its bins. Otherwise the reference dynamic_cast throws std::bad_cast unless
  // the chart is a spectrogram, and the field label chooses between overlap and nFFT.
  double value(const ch::Chart& chart) const {
    if (const auto* h = dynamic_cast<const ch::Chart2DHistogram*>(&chart)) return static_cast<double>(h->bins);
    const auto& s = dynamic_cast<const ch::Chart2DSpectro&>(chart);
    return GetParam().field == std::string("Overlap") ? s.overlap : s.nfft;
  }
};

TEST_P(Fields, TypedValuesWithinTheirBounds) {
  const field_case_t& c = GetParam();
  // The new chart is the page's only chart, so the right click at the region's centre (400, 300)
  // lands on it.
  auto chart = page().create_chart(1, c.type);
  ASSERT_TRUE(chart);
  click(400, 300, ImGuiMouseButton_Right);
  const popup_item_t menu = item(c.menu);
  ASSERT_TRUE(menu.found) << c.menu;
  // Hovering the entry opens its submenu; only after that can the level 1 lookup find the field.
  at(menu.at.x, menu.at.y);  // the submenu opens
  const popup_item_t field = item(c.field, 1);
  ASSERT_TRUE(field.found) << c.field;
  // Clicking the field gives it keyboard focus, so the characters below go into it.
  click(field.at.x, field.at.y);
  // One character per frame, so intermediate texts such as "1" and "10" on the way to "1000" are
  // seen by the field; only the final value is checked.
  for (const char* p = c.typed; *p != '\0'; ++p) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(*p));
    frame();
  }
  // Per the cases: bins 3 is refused and 8 stays, 12 is kept; nFFT 16 is refused and 256 stays,
  // 1000 ends as 1024; overlap is held within 0 and 0.8, so 1.5 becomes 0.8, -0.2 becomes 0 and
  // 0.45 is kept.
  EXPECT_DOUBLE_EQ(value(*chart), c.want);
}

INSTANTIATE_TEST_SUITE_P(
    Page, Fields,
    ::testing::Values(field_case_t{"bins_3_refused", ch::type_histogram, "Config Bins", "Bins", "3", 8},
                      field_case_t{"bins_12", ch::type_histogram, "Config Bins", "Bins", "12", 12},
                      field_case_t{"nfft_16_refused", ch::type_spectro, "Config NFFT", "nFFT", "16", 256},
                      field_case_t{"nfft_1000", ch::type_spectro, "Config NFFT", "nFFT", "1000", 1024},
                      field_case_t{"overlap_above", ch::type_spectro, "Config NFFT", "Overlap", "1.5", 0.8},
                      field_case_t{"overlap_below", ch::type_spectro, "Config NFFT", "Overlap", "-0.2", 0.0},
                      field_case_t{"overlap_inside", ch::type_spectro, "Config NFFT", "Overlap", "0.45", 0.45}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the axis popup -------------------------------------------------------

struct axis_case_t {
  const char* name;
  const char* field;
  const char* typed;
  // The expected views after the edit; every view starts at 0 to 10 from the SpyChart constructor.
  double left_min, left_max, right_min, right_max;
  double left_step, right_step;
  // The expected auto flags are auto_bits without these bits; a refused edit clears none.
  std::uint64_t cleared;  // bits the edit clears
};

void PrintTo(const axis_case_t& c, std::ostream* os) { *os << c.name; }

// Drives draw_axis_popup for a single chart whose limits and ticks are all automatic and whose
// steps are 1.
class AxisPopup : public PageFrames, public ::testing::WithParamInterface<axis_case_t> {
 protected:
  void SetUp() override {
    PageFrames::SetUp();
    chart = add_chart(1, auto_bits);
    chart->scaler_left->step = 1.0;
    chart->scaler_right->step = 1.0;
    // Leaves this chart as the page's only one, at index 0, which is the index draw_axis_popup is
    // given.
    page().charts.clear();  // drawn only by the popup below
    page().charts.push_back(chart);
  }
  // The axis window sits at x 900 to 1200 and y 100 to 500, right of the 800 px page region, so
  // its clicks never reach a chart.
  void popup_frame() {
    frame([this] {
      ImGui::SetNextWindowPos(ImVec2(900, 100));
      ImGui::SetNextWindowSize(ImVec2(300, 400));
      ImGui::Begin("axis", nullptr, ImGuiWindowFlags_NoSavedSettings);
      page().draw_axis_popup(0);
      ImGui::End();
    });
  }
  // FindWindowByName needs the axis window to exist already, so a popup_frame must have run before
  // the first lookup.
  popup_item_t field(const char* label) {
    return find_window_item(ImGui::FindWindowByName("axis"), label, [this](ImVec2 p) {
      imgui.mouse_move(p.x, p.y);
      popup_frame();
    });
  }
  // Move, press and release each get their own frame, so the item is hovered before the press and
  // the release is seen as a separate event.
  void click_at(ImVec2 p) {
    imgui.mouse_move(p.x, p.y);
    popup_frame();
    imgui.mouse_button(ImGuiMouseButton_Left, true);
    popup_frame();
    imgui.mouse_button(ImGuiMouseButton_Left, false);
    popup_frame();
  }

  static constexpr std::uint64_t auto_bits =
      ch::flag_left_limits_auto | ch::flag_right_limits_auto | ch::flag_left_tick_auto | ch::flag_right_tick_auto;
  std::shared_ptr<ombrix::test::SpyChart> chart;
};

// The first popup_frame creates the axis window that field() searches.
TEST_P(AxisPopup, FieldsSetTheViewOrTheStep) {
  const axis_case_t& c = GetParam();
  popup_frame();
  const popup_item_t found = field(c.field);
  ASSERT_TRUE(found.found) << c.field;
  click_at(found.at);
  for (const char* p = c.typed; *p != '\0'; ++p) {
    ImGui::GetIO().AddInputCharacter(static_cast<unsigned int>(*p));
    popup_frame();
  }
  // (1250, 700) lies outside both the axis window and the page region, so the click only takes
  // focus away and ends the edit.
  click_at({1250, 700});  // elsewhere: the field lets go
  EXPECT_DOUBLE_EQ(chart->scaler_left->view_min, c.left_min);
  EXPECT_DOUBLE_EQ(chart->scaler_left->view_max, c.left_max);
  EXPECT_DOUBLE_EQ(chart->scaler_right->view_min, c.right_min);
  EXPECT_DOUBLE_EQ(chart->scaler_right->view_max, c.right_max);
  EXPECT_DOUBLE_EQ(chart->scaler_left->step, c.left_step);
  EXPECT_DOUBLE_EQ(chart->scaler_right->step, c.right_step);
  // Only the four automatic bits are compared; other flag bits are ignored.
  EXPECT_EQ(chart->flags & auto_bits, auto_bits & ~c.cleared);
}

INSTANTIATE_TEST_SUITE_P(
    Page, AxisPopup,
    ::testing::Values(axis_case_t{"left_max", "Max [left]", "50", 0, 50, 0, 10, 1, 1, ch::flag_left_limits_auto},
                      axis_case_t{"right_min", "Min [right]", "-4", 0, 10, -4, 10, 1, 1, ch::flag_right_limits_auto},
                      axis_case_t{"max_below_min_ignored", "Max [left]", "-5", 0, 10, 0, 10, 1, 1, 0},
                      axis_case_t{"left_step", "Step [left]", "2.5", 0, 10, 0, 10, 2.5, 1, ch::flag_left_tick_auto},
                      axis_case_t{"negative_step_ignored", "Step [right]", "-1", 0, 10, 0, 10, 1, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// All four bits are cleared first, so the test shows Reset setting them rather than leaving them
// as they were.
TEST_F(AxisPopup, ResetMakesBothSidesAutomatic) {
  chart->flags &= ~auto_bits;
  popup_frame();
  const popup_item_t reset = field("Reset");
  ASSERT_TRUE(reset.found);
  click_at(reset.at);
  EXPECT_EQ(chart->flags & auto_bits, auto_bits);
}

// ---- the page button -------------------------------------------------------

class PageButton : public PageFrames {
 protected:
  void SetUp() override {
    PageFrames::SetUp();
    page().button.set_label("Page 1");
  }
  // Draws the page button at (900, 300), with the cursor set to the same point; the region has the
  // layout of region() but a size of 160 by 40.
  void lhs_frame() {
    frame([this] {
      ImGui::SetCursorScreenPos(ImVec2(900, 300));
      page().draw_lhs({0, 0, 900, 300, 160, 40, 1});
    });
  }
  // (920, 320) is inside the button; the extra frame after the release lets the popup take its
  // size before items are searched.
  void open() {
    imgui.mouse_move(920, 320);
    lhs_frame();
    imgui.mouse_button(ImGuiMouseButton_Right, true);
    lhs_frame();
    imgui.mouse_button(ImGuiMouseButton_Right, false);
    lhs_frame();
    lhs_frame();
  }
  // A failing ASSERT here returns only from this helper, and the test goes on. The click lands
  // wherever find_popup_item last hovered, which is the found item.
  void choose_lhs(const char* label) {
    const popup_item_t found = ombrix::test::find_popup_item(label, [this](ImVec2 p) {
      imgui.mouse_move(p.x, p.y);
      lhs_frame();
    });
    ASSERT_TRUE(found.found) << label;
    imgui.mouse_button(ImGuiMouseButton_Left, true);
    lhs_frame();
    imgui.mouse_button(ImGuiMouseButton_Left, false);
    lhs_frame();
  }
};

// The global view of 3 to 7 must be copied into the page, follow must drop to 0, and the button
// must be deselected.
TEST_F(PageButton, SyncFlipsFollowAndTakesTheGlobalView) {
  tb4.cronos.view_min = 3;
  tb4.cronos.view_max = 7;
  open();
  ASSERT_TRUE(popup_open());
  choose_lhs("Sync");
  EXPECT_EQ(page().follow, 0);
  EXPECT_FALSE(page().button.selected);
  EXPECT_EQ(page().view_min, 3);
  EXPECT_EQ(page().view_max, 7);
}

// The Close action leaves the frame by throwing control_t. The frame after the catch checks that
// the popup stack is empty.
TEST_F(PageButton, CloseLeavesByExceptionWithThePopupClosed) {
  open();
  try {
    choose_lhs("Close");
    FAIL() << "no exception";
  } catch (const trenka::exc::control_t& e) {
    EXPECT_STREQ(e.what(), "Close page");
  }
  lhs_frame();
  EXPECT_FALSE(popup_open());
}

// ---- the actions ----------------------------------------------------------

struct flags_case_t {
  const char* name;
  // A page action that takes a chart index; the cases bind on_menu_bars, on_menu_pie,
  // on_menu_stats and on_menu_legend.
  void (ch::Page::*action)(std::size_t);
  std::uint64_t before, after;
};

void PrintTo(const flags_case_t& c, std::ostream* os) { *os << c.name; }

class FlagActions : public PageFrames, public ::testing::WithParamInterface<flags_case_t> {};

// After the action on chart 0, index 5 is out of range, and calling the action with it must leave
// the flag word unchanged.
TEST_P(FlagActions, ChangeTheFlagWord) {
  const flags_case_t& c = GetParam();
  auto chart = add_chart(1);
  chart->flags = c.before;
  (page().*c.action)(0);
  EXPECT_EQ(chart->flags, c.after);
  (page().*c.action)(5);  // no such chart
  EXPECT_EQ(chart->flags, c.after);
}

// bars_from_pie and pie_from_bars map the same two words into each other. bars_kept shows that
// bars on a bars chart is a no-op, and the low bit 1 survives the stats and legend toggles.
INSTANTIATE_TEST_SUITE_P(
    Page, FlagActions,
    ::testing::Values(flags_case_t{"bars_from_pie", &ch::Page::on_menu_bars, ch::flag_pie | 1, 0x1440001},
                      flags_case_t{"bars_kept", &ch::Page::on_menu_bars, ch::flag_bars, ch::flag_bars},
                      flags_case_t{"pie_from_bars", &ch::Page::on_menu_pie, 0x1440001, ch::flag_pie | 1},
                      flags_case_t{"stats_on", &ch::Page::on_menu_stats, 1, 1 | ch::flag_statistics_shown},
                      flags_case_t{"stats_off", &ch::Page::on_menu_stats, ch::flag_statistics_shown, 0},
                      flags_case_t{"legend_off", &ch::Page::on_menu_legend, ch::flag_legend_shown | 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The first call sets the linear fit within the flags_fit mask; the second identical call clears
// the mask to zero.
TEST_F(PageFrames, FitTogglesItsBit) {
  auto chart = add_chart(1);
  page().on_menu_fit(0, ch::flag_fit_linear);
  EXPECT_EQ(chart->flags & ch::flags_fit, ch::flag_fit_linear);
  page().on_menu_fit(0, ch::flag_fit_linear);
  EXPECT_EQ(chart->flags & ch::flags_fit, 0u);
}

// on_menu_change touches only series 1. Removing series 0 shifts series 1 to index 0 with its side
// kept. Removing index 4 is out of range and changes nothing.
TEST_F(PageFrames, SeriesActionsChangeOneSeries) {
  auto chart = add_chart(1);
  for (int k = 0; k < 2; ++k) chart->series.push_back(std::make_shared<ch::dco_t>());
  page().on_menu_change(0, 1);
  EXPECT_EQ(chart->series[1]->side, 1u);
  EXPECT_EQ(chart->series[0]->side, 0u);
  page().on_menu_style(0, 0, 2);
  EXPECT_EQ(chart->series[0]->style, 2);
  page().on_menu_remove(0, 0);
  EXPECT_EQ(chart->series.size(), 1u);
  EXPECT_EQ(chart->series[0]->side, 1u);
  page().on_menu_remove(0, 4);
  EXPECT_EQ(chart->series.size(), 1u);
}

// Save dialogs answered by the test.
class AnsweredDialogs : public selkar::dialogs::backend_t {
 public:
  explicit AnsweredDialogs(std::optional<std::filesystem::path> answer) : answer_(std::move(answer)) {}
  std::optional<selkar::dialogs::paths_t> open(const std::vector<selkar::dialogs::filter_t>&, int,
                                               const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> folder(std::string_view) override { return std::nullopt; }
  // Records the filter list and the chosen index, then returns the test's answer; a nullopt answer
  // stands for a cancelled dialog.
  std::optional<std::filesystem::path> save(const std::vector<selkar::dialogs::filter_t>& filter, int index,
                                            const std::filesystem::path&) override {
    filters = filter;
    filter_index = index;
    return answer_;
  }
  // Static, so the values outlive the backend, which set_backend(nullptr) destroys before the
  // assertions read them; each case overwrites them.
  static inline std::vector<selkar::dialogs::filter_t> filters;
  static inline int filter_index = 0;

 private:
  std::optional<std::filesystem::path> answer_;
};

struct save_case_t {
  const char* name;
  void (ch::Page::*action)(std::size_t);
  // The answer is joined to the case's scratch folder before it is given to the dialog.
  const char* answer;  // nullptr: cancelled
  const char* written;
  const char* magic;
  // The pattern expected for the second filter the save dialog is given.
  const char* filter;
};

void PrintTo(const save_case_t& c, std::ostream* os) { *os << c.name; }

class Saves : public PageFrames, public ::testing::WithParamInterface<save_case_t> {};

TEST_P(Saves, WriteThePictureWithTheKindsExtension) {
  const save_case_t& c = GetParam();
  // A separate scratch folder per case, so the cancelled case can check that nothing at all was
  // written.
  const std::filesystem::path dir = ombrix::test::scratch_dir(std::string("page_save_") + c.name);
  add_chart(1);
  std::optional<std::filesystem::path> answer;
  if (c.answer != nullptr) answer = dir / c.answer;
  // The backend is swapped in only around the action and removed before any ASSERT, so a failure
  // cannot leave it installed.
  selkar::dialogs::set_backend(std::make_unique<AnsweredDialogs>(answer));
  (page().*c.action)(0);
  selkar::dialogs::set_backend(nullptr);
  ASSERT_EQ(AnsweredDialogs::filters.size(), 2u);
  EXPECT_EQ(AnsweredDialogs::filters[1].pattern, c.filter);
  // The page must pass filter index 2 to the save dialog.
  EXPECT_EQ(AnsweredDialogs::filter_index, 2);
  if (c.written == nullptr) {
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    return;
  }
  // The written name can differ from the answer: "chart.txt" is saved as "chart.pdf", and "chart"
  // gets ".png" appended.
  const std::string text = ombrix::test::read_file(dir / c.written);
  EXPECT_EQ(text.substr(0, std::string(c.magic).size()), c.magic);
  if (std::string(c.name) == "png") {
    // The image header's width and height, big-endian at bytes 16 and 20.
    ASSERT_GE(text.size(), 24u);
    // Bytes are widened through uint8_t first, so a char above 0x7F is not sign-extended into the
    // upper bits.
    const auto be32 = [&](std::size_t at) {
      return (std::uint32_t(std::uint8_t(text[at])) << 24) | (std::uint32_t(std::uint8_t(text[at + 1])) << 16) |
             (std::uint32_t(std::uint8_t(text[at + 2])) << 8) | std::uint32_t(std::uint8_t(text[at + 3]));
    };
    // The image written from the 800 by 600 page must be 1188 wide and 840 high.
    EXPECT_EQ(be32(16), 1188u);
    EXPECT_EQ(be32(20), 840u);
  }
}

// Names must match the png check above, since the size test runs only for the case named "png".
INSTANTIATE_TEST_SUITE_P(
    Page, Saves,
    ::testing::Values(save_case_t{"pdf", &ch::Page::on_menu_save_pdf, "chart.txt", "chart.pdf", "%PDF", "*.pdf"},
                      save_case_t{"png", &ch::Page::on_menu_save_png, "chart", "chart.png", "\x89PNG", "*.png"},
                      save_case_t{"cancelled", &ch::Page::on_menu_save_pdf, nullptr, nullptr, "", "*.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
