// The pointer handling of chart objects in headless ImGui frames: the hover
// hint, SHIFT+drag, DEL, the data tip's right drag, and the configuration
// popup with only the entries whose labels are set.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/mock_chart.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart.h"
#include "ui/charts/objects.h"
#include "ui/shell/metrics.h"
#include "ui/shell/status.h"
#include "ui/workspace/tb4.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::HeadlessImGui;
using ombrix::test::MockChart;

namespace {

// Runs chart objects through full headless ImGui frames with scripted pointer, modifier and key
// input, and checks their shared state. That state is the ch::hovered_object and
// ch::dragged_object globals, the status text, and the objects' geometry. The fixture maps data
// 0..10 onto a 100 px area, so one data unit is 10 px and screen y grows downward while data y
// grows upward. Each input step gets its own frame, so ImGui sees presses and releases as separate
// edges. Parameterised suites derived from the fixture check the popup entries for each object
// kind and how move_by converts a pointer delta for each kind.
constexpr float origin_x = 100.0f;
constexpr float origin_y = 50.0f;
constexpr double area = 100.0;

// A constant clock and a constant main-thread answer make the status service's time and thread
// checks deterministic; both hooks are unset again in TearDown.
std::int64_t fake_clock() { return 1'000'000'000; }
bool on_main() { return true; }

// A chart whose views map 0..10 onto the 100 x 100 area at (100, 50), with a
// circle of radius 1 at (5, 5): its hit box spans (140, 90) to (160, 110).
class ObjectFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are installed before clear() so that the clear already runs with them.
    selkar::Status::now_ns = fake_clock;
    selkar::Status::is_main = on_main;
    selkar::Status::clear();
    // All three views span 0..10. With a 100 px area, x 5 maps to 100 + 50 = 150 and y 5 maps to
    // 50 + 100 - 50 = 100.
    chart.scaler_x->set_view_range(0, 10);
    chart.scaler_left->set_view_range(0, 10);
    chart.scaler_right->set_view_range(0, 10);
    circle = std::make_shared<ch::ObjectCircle>(&chart, ch::no_color, 5, 5, 1);
    objects.push_back(circle);
    // The globals outlive a test, so a drag left over from the previous test would take the
    // pointer.
    ch::dragged_object = nullptr;
    // A first frame with the pointer far from the circle, so that each test starts with nothing
    // hovered and the hover edge happens inside the test.
    at(10, 10);
  }
  // Clears every global the tests touch, so that no pointer to a destroyed object or test hook
  // outlives the fixture.
  void TearDown() override {
    selkar::Status::clear();
    selkar::Status::now_ns = nullptr;
    selkar::Status::is_main = nullptr;
    ch::dragged_object = nullptr;
    ch::hovered_object = nullptr;
  }

  // One page frame: the hovered object cleared, every object's interaction.
  void frame(const std::function<void()>& extra = {}) {
    // The page window covers the whole display, so the pointer coordinates the tests use are
    // screen coordinates inside it.
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("page", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
      // Reset before the objects run, so hovered_object reflects only this frame's interact calls.
      ch::hovered_object = nullptr;
      // Runs before the objects, for example to start ImGui logging before the popup's items are
      // emitted.
      if (extra) extra();
      // Every object gets the same origin and area, which is what makes the 10 px per unit mapping
      // hold.
      for (const auto& object : objects) object->interact(origin_x, origin_y, area, area);
      ImGui::End();
    });
  }
  void at(float x, float y) {
    imgui.mouse_move(x, y);
    frame();
  }
  // Press and release each take a frame, so a click is always two calls.
  void button(int which, bool down) {
    imgui.mouse_button(which, down);
    frame();
  }
  // A right click at (x, y) and one more frame: the popup's window, or null
  // unless exactly one popup opened.
  ImGuiWindow* popup_at(float x, float y) {
    at(x, y);
    // The popup opens from the press and release frames, so it must be hovering the object at that
    // point.
    button(ImGuiMouseButton_Right, true);
    button(ImGuiMouseButton_Right, false);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // EXPECT rather than ASSERT, because ASSERT cannot return a pointer; the null return below
    // makes the callers' ASSERT_NE stop the test.
    EXPECT_EQ(g.OpenPopupStack.Size, 1);
    if (g.OpenPopupStack.Size != 1) return nullptr;
    // One more frame so that the opened popup is laid out and its window position is valid for the
    // clicks the callers aim into it.
    frame();
    return g.OpenPopupStack[0].Window;
  }

  HeadlessImGui imgui;
  // The chart id the statements are expected to carry as chart=0x2a.
  MockChart chart{0x2a};
  // Kept typed so the tests can read ObjectCircle state, while objects holds what frame() runs;
  // tests may replace objects without touching circle.
  std::shared_ptr<ch::ObjectCircle> circle;
  std::vector<std::shared_ptr<ch::Object>> objects;
};

// The hint is expected once on entering the hit box. Moves inside it, such as (152, 101) and (151,
// 100), post nothing, and leaving resets hovered so that the next entry posts again.
TEST_F(ObjectFrames, HintOncePerHover) {
  EXPECT_EQ(circle->hovered, 0);
  at(150, 100);
  EXPECT_EQ(circle->hovered, 1);
  EXPECT_EQ(selkar::Status::text(), ch::object_hint);
  selkar::Status::clear();
  at(152, 101);
  at(151, 100);
  EXPECT_TRUE(selkar::Status::text().empty());
  at(10, 10);
  EXPECT_EQ(circle->hovered, 0);
  at(150, 100);
  EXPECT_EQ(selkar::Status::text(), ch::object_hint);
}

TEST_F(ObjectFrames, ShiftPressAndDragMovesByTheDataDistance) {
  at(150, 100);
  // SHIFT only; a drag without it is tested below and must not move the circle.
  imgui.modifiers(false, true, false);
  frame();
  EXPECT_EQ(ch::hovered_object, circle.get());
  button(ImGuiMouseButton_Left, true);
  EXPECT_EQ(ch::dragged_object, circle.get());
  // 20 px right and 10 px up: 2 and 1 in data units.
  at(170, 90);
  // 20 px at 10 px per unit moves x from 5 to 7; 10 px up moves y from 5 to 6.
  EXPECT_DOUBLE_EQ(circle->geometry->x, 7);
  EXPECT_DOUBLE_EQ(circle->geometry->y, 6);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(ch::dragged_object, nullptr);
  // After the release the pointer returns to (150, 100) and x stays 7, proving the drag ended with
  // the button.
  at(150, 100);
  EXPECT_DOUBLE_EQ(circle->geometry->x, 7);
}

// The same press, move and release as the SHIFT case, but neither a drag nor a move is expected.
TEST_F(ObjectFrames, DragWithoutShiftDoesNotMove) {
  at(150, 100);
  button(ImGuiMouseButton_Left, true);
  at(170, 90);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(ch::dragged_object, nullptr);
  EXPECT_DOUBLE_EQ(circle->geometry->x, 5);
}

// Deletion is expected only on the release of DEL, while hovered and with SHIFT up; a press alone
// and a press with SHIFT both leave deleted at 0.
TEST_F(ObjectFrames, DeleteReleasedWhileHoveredWithoutShift) {
  at(150, 100);
  imgui.modifiers(false, true, false);
  imgui.key(GLFW_KEY_DELETE, true);
  frame();
  imgui.key(GLFW_KEY_DELETE, false);
  frame();
  EXPECT_EQ(circle->geometry->deleted, 0);  // DEL with SHIFT held
  imgui.modifiers(false, false, false);
  imgui.key(GLFW_KEY_DELETE, true);
  frame();
  EXPECT_EQ(circle->geometry->deleted, 0);  // not yet released
  imgui.key(GLFW_KEY_DELETE, false);
  frame();
  EXPECT_EQ(circle->geometry->deleted, 1);
}

// ImGui's log goes to the clipboard when the popup ends; it lands here.
std::string clipboard;
// Appends rather than assigns, so everything one logged frame sends is kept.
void keep_clipboard(void*, const char* text) { clipboard += text; }

TEST_F(ObjectFrames, PopupColourGoesIntoTheObjectAndItsStatement) {
  // Right-click at the circle's centre (150, 100).
  ImGuiWindow* popup = popup_at(150, 100);
  ASSERT_NE(popup, nullptr);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Into the picker's square, below the "Reset Color" item.
  const ImGuiStyle& style = ImGui::GetStyle();
  // 30 px into the picker square from the popup's left padding. The y adds one text line and one
  // item gap to pass the item above the picker, then goes 30 px further down.
  const float x = popup->Pos.x + style.WindowPadding.x + 30;
  const float y = popup->Pos.y + style.WindowPadding.y + g.FontSize + style.ItemSpacing.y + 30;
  at(x, y);
  button(ImGuiMouseButton_Left, true);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(circle->geometry->has_color, 1);
  EXPECT_GT(circle->geometry->color.g, 0.5f);  // near white at hue 0
  // Write the statement to a file and read it back, to check that the picked colour also reaches
  // the script.
  const auto path = ombrix::test::scratch_dir("popup_colour") / "objects.py";
  {
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    circle->write_script(file, "0x2a", false);
  }
  EXPECT_EQ(ombrix::test::read_file(path),
            "ombrix.circle(chart=0x2a, xcenter=5, ycenter=5, diameter=2" + circle->color_suffix() + ")\n");
  // Confirms that the suffix concatenated above really carries the colour and is not empty.
  EXPECT_NE(circle->color_suffix(), "");
}

// A data tip without its own colour draws in the tip colour; the picker
// starts from it, so a touch on the hue bar alone keeps its saturation and
// brightness (a start from the unset (-1, -1, -1) changes nothing at all).
TEST_F(ObjectFrames, ThePickerOfAnUnsetColourStartsFromTheDrawnColour) {
  // Three samples at y 5 across x 0..10, so a tip at x 5 sits at the centre of the area.
  auto series = std::make_shared<ch::dco_t>();
  series->name = "s";
  for (double v : {0.0, 5.0, 10.0}) {
    series->x.push_back(v);
    series->y.push_back(5.0);
  }
  series->end = 3;
  chart.series.push_back(series);
  // A colour of (-1, -1, -1) leaves has_color at 0, as the assertion below requires.
  auto tip = std::make_shared<ch::ObjectDataTip>(&chart, selkar::gfx::rgba_t{-1, -1, -1, 1}, 5, series.get());
  objects = {tip};
  ASSERT_EQ(tip->geometry->has_color, 0);
  // A frame so that the tip's box (px, py, pw, ph) is computed before its centre is aimed at.
  frame();
  const ch::obj2d_t& box = *tip->geometry;
  ImGuiWindow* popup =
      popup_at(origin_x + static_cast<float>(box.px + box.pw / 2), origin_y + static_cast<float>(box.py + box.ph / 2));
  ASSERT_NE(popup, nullptr);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiStyle& style = ImGui::GetStyle();
  // The hue bar: the last frame height of the picker's width.
  const float x = popup->Pos.x + style.WindowPadding.x + selkar::metrics::popup_width - ImGui::GetFrameHeight() / 2;
  const float y = popup->Pos.y + style.WindowPadding.y + g.FontSize + style.ItemSpacing.y + 30;
  at(x, y);
  button(ImGuiMouseButton_Left, true);
  button(ImGuiMouseButton_Left, false);
  ASSERT_EQ(tip->geometry->has_color, 1);
  const selkar::gfx::rgba_t& c = tip->geometry->color;
  const selkar::gfx::rgba_t drawn = ch::datatip_color;
  // Equal largest and smallest channels mean the same brightness and saturation as datatip_color;
  // only the hue may differ.
  EXPECT_NEAR(std::max({c.r, c.g, c.b}), std::max({drawn.r, drawn.g, drawn.b}), 0.01f);
  EXPECT_NEAR(std::min({c.r, c.g, c.b}), std::min({drawn.r, drawn.g, drawn.b}), 0.01f);
}

// Each case makes one object, lists popup texts that must appear in the log, and lists texts that
// must not appear.
struct entries_case_t {
  const char* name;
  std::function<std::shared_ptr<ch::Object>(ch::Chart*)> make;
  std::vector<const char*> shown;
  std::vector<const char*> hidden;
};

class PopupEntries : public ObjectFrames, public ::testing::WithParamInterface<entries_case_t> {};

TEST_P(PopupEntries, OnlyThoseWithLabels) {
  // The fixture's circle is dropped so that only the case's object can answer the right click.
  objects.clear();
  auto object = GetParam().make(&chart);
  objects.push_back(object);
  // One frame so the new object has been through interact once before its geometry is computed.
  at(10, 10);
  // The box objects sit where their stored box says; aim inside it.
  object->update_geometry(area, area);
  const float x = origin_x + static_cast<float>(object->geometry->px + object->geometry->pw / 2);
  const float y = origin_y + static_cast<float>(object->geometry->py + object->geometry->ph / 2);
  at(x, y);
  button(ImGuiMouseButton_Right, true);
  button(ImGuiMouseButton_Right, false);
  // The texts the popup renders, logged.
  clipboard.clear();
  // The hook is installed only for this one logged frame and removed right after, so later frames
  // never write into the shared string.
  ImGui::GetIO().SetClipboardTextFn = keep_clipboard;
  frame([] { ImGui::LogToClipboard(); });
  ImGui::GetIO().SetClipboardTextFn = nullptr;
  ASSERT_EQ(ImGui::GetCurrentContext()->OpenPopupStack.Size, 1);
  const std::string log = clipboard;
  ASSERT_FALSE(log.empty());
  // Matching is by substring, so a hidden entry such as "[px]" rules out every pixel field and
  // "[eu]" every data-unit field.
  for (const char* entry : GetParam().shown) EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
  for (const char* entry : GetParam().hidden) EXPECT_EQ(log.find(entry), std::string::npos) << entry << "\n" << log;
}

INSTANTIATE_TEST_SUITE_P(
    Object, PopupEntries,
    ::testing::Values(
        entries_case_t{"circle",
                       [](ch::Chart* c) { return std::make_shared<ch::ObjectCircle>(c, ch::no_color, 5, 5, 1); },
                       {"Reset Color", "X [eu]", "Y [eu]", "Radius [eu]", "Delete"},
                       {"Text", "Hide", "Show Full Name", "[px]"}},
        entries_case_t{"legend",
                       [](ch::Chart* c) {
                         auto legend = std::make_shared<ch::ObjectLegend>(c);
                         // Placed 20 px in, so its box lies inside the area and the aim computed
                         // from it lands on the legend.
                         legend->geometry->px = 20;
                         legend->geometry->py = 20;
                         return legend;
                       },
                       {"X [px]", "Y [px]", "Show Full Name", "Hide"},
                       {"Reset Color", "[eu]", "Delete", "Text"}},
        entries_case_t{"gauge",
                       [](ch::Chart* c) {
                         auto s = std::make_shared<ch::dco_t>();
                         // The gauge gets an empty series of its own; only the popup entries are
                         // checked.
                         return std::make_shared<ch::ObjectGauge>(c, ch::no_color, 10, 10, 60, 0, 1, s);
                       },
                       {"Reset Color", "Min [eu]", "Max [eu]", "X [px]", "Width [px]", "Delete"},
                       {"Show Full Name", "Hide", "Text"}},
        entries_case_t{"text",
                       [](ch::Chart* c) { return std::make_shared<ch::ObjectText>(c, ch::no_color, 5, 5, "label"); },
                       {"Reset Color", "X [eu]", "Text", "Delete"},
                       {"Radius", "Hide"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectFrames, DataTipRightDragTracksTheNearestSample) {
  auto s = std::make_shared<ch::dco_t>();
  // Five samples on the line y = x, 2 units (20 px) apart.
  for (double v : {0.0, 2.0, 4.0, 6.0, 8.0}) {
    s->x.push_back(v);
    s->y.push_back(v);
  }
  s->end = 5;
  chart.series.push_back(s);
  auto tip = std::make_shared<ch::ObjectDataTip>(&chart, ch::no_color, 2, s.get());
  // The existing check below expects dragging this tip to move selkar::tb4::global_time as well.
  tip->text_format = selkar::tb4::time_format;
  objects = {tip};
  at(10, 10);
  // Computes the box before aiming 2 px inside its top-left corner.
  tip->update_geometry(area, area);
  // Grab the tip's box: the point (2, 2) is at (120, 130) on the screen.
  at(origin_x + static_cast<float>(tip->geometry->px + 2), origin_y + static_cast<float>(tip->geometry->py + 2));
  imgui.modifiers(false, true, false);
  // The right button with SHIFT held starts the tip's drag.
  button(ImGuiMouseButton_Right, true);
  ASSERT_EQ(ch::dragged_object, tip.get());
  // 40 px right: the point follows to x 6 (the pointer keeps its offset).
  at(origin_x + static_cast<float>(tip->geometry->px + 42), origin_y + static_cast<float>(tip->geometry->py + 2));
  // 40 px is 4 units: 2 + 4 = 6, which is also a sample, so the nearest sample is exactly x 6.
  EXPECT_EQ(tip->geometry->x, 6);
  EXPECT_EQ(selkar::tb4::global_time, 6);
  button(ImGuiMouseButton_Right, false);
  EXPECT_EQ(ch::dragged_object, nullptr);
}

// Each case makes one object, chooses whether the series sits on the right axis, and lists the
// expected position fields and data tip offsets after the move.
struct move_case_t {
  const char* name;
  std::function<std::shared_ptr<ch::Object>(ch::Chart*)> make;
  bool all_right;               // every series on the right axis (view 0..100)
  std::vector<double> want;     // x, y, px, py after a move of (20, -10) px
  std::vector<double> offsets;  // a data tip's offsets after it
};

class MoveBy : public ObjectFrames, public ::testing::WithParamInterface<move_case_t> {};

// The pointer moves 20 px right and 10 px up in one frame.
TEST_P(MoveBy, ConvertsThePointersMovement) {
  const auto& c = GetParam();
  auto s = std::make_shared<ch::dco_t>();
  // Side 1 puts the series on the right axis, whose view is widened to 0..100 below.
  s->side = c.all_right ? 1 : 0;
  s->x.push_back(1);
  s->y.push_back(1);
  chart.series.push_back(s);
  // On the right axis 100 units span 100 px, 1 unit per px, while the left axis keeps 10 px per
  // unit, so the two cases give different y deltas.
  chart.scaler_right->set_view_range(0, 100);
  auto object = c.make(&chart);
  frame([&] {
    // MouseDelta is set inside the frame, after ImGui computed its own, so move_by reads exactly
    // (20, -10).
    ImGui::GetIO().MouseDelta = ImVec2(20, -10);
    object->move_by(area, area);
  });
  const auto& g = *object->geometry;
  const std::vector<double> got{g.x, g.y, g.px, g.py};
  // Compares x, y, px and py in that order; i in the message names the field that failed.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << i;
  // Only data tips carry offsets; for every other kind, offsets in the case stays empty and
  // unchecked.
  if (auto* tip = dynamic_cast<ch::ObjectDataTip*>(object.get())) {
    EXPECT_EQ((std::vector<double>{tip->offset_x, tip->offset_y}), c.offsets);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Object, MoveBy,
    ::testing::Values(
        move_case_t{"circle_in_data_units",
                    [](ch::Chart* c) { return std::make_shared<ch::ObjectCircle>(c, ch::no_color, 5, 5, 1); },
                    false,
                    {7, 6, 0, 0},
                    {}},
        move_case_t{"text_on_the_right_axis",
                    [](ch::Chart* c) { return std::make_shared<ch::ObjectText>(c, ch::no_color, 5, 50, "t"); },
                    true,
                    {7, 60, 0, 0},
                    {}},
        move_case_t{"flag_shared_record",
                    [](ch::Chart* c) {
                      auto g = ch::make_obj2d();
                      g->x = 1;
                      // The flag is built around a shared record whose x starts at 1; 20 px moves
                      // it to 3.
                      return std::make_shared<ch::ObjectFlagNS>(c, g);
                    },
                    false,
                    {3, 1, 0, 0},
                    {}},
        move_case_t{"gauge_in_pixels",
                    [](ch::Chart* c) {
                      return std::make_shared<ch::ObjectGauge>(c, ch::no_color, 10, 20, 60, 0, 1,
                                                               std::make_shared<ch::dco_t>());
                    },
                    false,
                    {0, 1, 30, 10},
                    {}},
        move_case_t{"legend_in_pixels",
                    [](ch::Chart* c) { return std::make_shared<ch::ObjectLegend>(c); },
                    false,
                    {0, 0, 40, -10},
                    {}},
        move_case_t{
            "datatip_moves_its_box",
            [](ch::Chart* c) { return std::make_shared<ch::ObjectDataTip>(c, ch::no_color, 1, c->series[0].get()); },
            false,
            {1, 1, 0, 0},
            {30, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectFrames, LegendRowsHighlightHideAndSwapSides) {
  for (const char* n : {"alpha", "beta"}) {
    auto s = std::make_shared<ch::dco_t>();
    s->name = n;
    chart.series.push_back(s);
  }
  // Rows react only with flag_legend_interactive set; side swapping is switched off first to test
  // the refusal.
  chart.flags |= ch::flag_legend_interactive;
  chart.flags &= ~ch::flag_side_offered;
  auto legend = std::make_shared<ch::ObjectLegend>(&chart);
  objects = {legend};
  at(10, 10);
  const auto& g = *legend->geometry;
  const double row = (g.ph - 2) / 2;  // two rows of equal height, 2 px apart
  // 3 px inside the left edge, on the swatch; name_x is 3 px inside the right edge, on the name.
  const float swatch_x = origin_x + static_cast<float>(g.px + 3);
  const float name_x = origin_x + static_cast<float>(g.px + g.pw - 3);
  // Vertical middle of row i, below the 2 px top margin.
  const auto row_y = [&](int i) { return origin_y + static_cast<float>(g.py + 2 + i * row + row / 2); };

  // Hovering a name is expected to mark that series only, and clicking it hides it.
  at(name_x, row_y(0));
  EXPECT_EQ(chart.series[0]->hover_name, 1);
  EXPECT_EQ(chart.series[0]->highlight, 1);
  EXPECT_EQ(chart.series[1]->highlight, 0);
  button(ImGuiMouseButton_Left, true);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(chart.series[0]->hidden, 1);

  // The swatch swaps sides only where the chart offers it.
  at(swatch_x, row_y(1));
  EXPECT_EQ(chart.series[1]->hover_side, 1);
  button(ImGuiMouseButton_Left, true);
  button(ImGuiMouseButton_Left, false);
  // With flag_side_offered off, the click on the swatch leaves the series on side 0.
  EXPECT_EQ(chart.series[1]->side, 0u);
  chart.flags |= ch::flag_side_offered;
  // Cleared so that the search below sees only what this click triggered.
  chart.calls.clear();
  button(ImGuiMouseButton_Left, true);
  button(ImGuiMouseButton_Left, false);
  EXPECT_EQ(chart.series[1]->side, 1u);
  EXPECT_EQ(chart.series[1]->hidden, 0);
  // The swap is expected to ask the chart to recompute its y range.
  EXPECT_NE(std::find(chart.calls.begin(), chart.calls.end(), "calc_range_y"), chart.calls.end());

  // SHIFT turns the rows off: the legend is being moved, not clicked.
  imgui.modifiers(false, true, false);
  at(name_x, row_y(0));
  // The same hover as the first one now highlights nothing.
  EXPECT_EQ(chart.series[0]->highlight, 0);
}

}  // namespace
