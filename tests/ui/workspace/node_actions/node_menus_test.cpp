// The tree's context menus in headless frames: which entries they offer and
// whether each is enabled, choosing entries with the mouse, and the Export
// menu taking its times from the view each time it opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/imgui_headless.h"
#include "tests/ui/workspace/node_actions/node_fixture.h"
#include "ui/workspace/node_actions.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace tb4 = selkar::tb4;

// The flag value of a plain series row.
constexpr std::int32_t series_flags = 0x81;
// The flag value of the row used in the online test, which also has a child.
constexpr std::int32_t event_flags = 0x181;

class NodeMenus : public node_test::NodeFixture {
 protected:
  // The view is set to 10..20 so that Slice is enabled and Export has times to take. Every drawn
  // entry is then recorded into `seen_`.
  void SetUp() override {
    NodeFixture::SetUp();
    tb4::workspace.cronos.view_min = 10;
    tb4::workspace.cronos.view_max = 20;
    tb4::menu_entries_seen = &seen_;
  }
  void TearDown() override {
    // The pointer is cleared before the base TearDown, so no later frame writes into this
    // fixture's vector.
    tb4::menu_entries_seen = nullptr;
    NodeFixture::TearDown();
  }

  // One frame drawing the row in a window; `open` opens its menu first.
  // True while the menu is open.
  bool frame(tb4::Node& row, bool open = false) {
    bool shown = false;
    // Each frame records only its own entries.
    seen_.clear();
    gui_.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(300, 200));
      ImGui::Begin("Nodes");
      ImGui::Selectable(row.label.c_str());
      if (open) tb4::open_context_menu(row);
      // The popup is drawn every frame, whether or not it was opened this frame; its return value
      // tells whether the menu is showing.
      shown = row.popup(&row);
      ImGui::End();
    });
    return shown;
  }

  // The pointer points into `seen_`, which the next `frame` call clears, so it is read before
  // another frame is drawn.
  const tb4::menu_entry_seen_t* find(const std::string& label) const {
    for (const auto& entry : seen_) {
      if (entry.label == label) return &entry;
    }
    return nullptr;
  }

  // Moves onto the entry and lets the frames show what it opens.
  void hover(tb4::Node& row, const std::string& label) {
    const auto* entry = find(label);
    // On failure this returns from `hover` only, and the calling test goes on.
    ASSERT_NE(entry, nullptr) << label;
    // The mouse moves to the centre of the entry's recorded rectangle.
    gui_.mouse_move((entry->min.x + entry->max.x) / 2, (entry->min.y + entry->max.y) / 2);
    frame(row);
    frame(row);
  }

  void click(tb4::Node& row, const std::string& label) {
    hover(row, label);
    // The press and the release each get a frame of their own.
    gui_.mouse_button(0, true);
    frame(row);
    gui_.mouse_button(0, false);
    frame(row);
  }

  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    // Disabled entries get " (off)", the same form `with_off` builds.
    for (const auto& entry : seen_) out.push_back(entry.label + (entry.enabled ? "" : " (off)"));
    return out;
  }

  ombrix::test::HeadlessImGui gui_;
  std::vector<tb4::menu_entry_seen_t> seen_;
  tb4::Node speed_{"data.speed", "speed", "Speed", "data", "TimeSeries", series_flags};
};

// The entries of a plain series menu in drawn order. The two bias entries use the middle dot
// U+00B7.
const std::vector<std::string> series_entries = {"Copy Specific Name",
                                                 "Copy Generic Name",
                                                 "Inspect",
                                                 "Export Selected To File",
                                                 "Split By This",
                                                 "1D Charts",
                                                 "2D Charts",
                                                 "3D Charts",
                                                 "Convert Angle",
                                                 "Convert Length",
                                                 "Convert Mass",
                                                 "Convert Speed",
                                                 "Convert Temperature",
                                                 "A\u00b7X + B",
                                                 "A\u00b7Y + B",
                                                 "Time Adjustment",
                                                 "Drop",
                                                 "Low-Pass Filter",
                                                 "Stale",
                                                 "Unpack",
                                                 "Other Functions",
                                                 "Delete"};

// The entries with " (off)" after those `off` names.
std::vector<std::string> with_off(const std::vector<std::string>& entries, const std::vector<std::string>& off) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    out.push_back(std::find(off.begin(), off.end(), entry) != off.end() ? entry + " (off)" : entry);
  }
  return out;
}

TEST_F(NodeMenus, TheSeriesMenuOffersEveryEntryOffline) {
  // With no open call the popup stays closed and draws no entries.
  EXPECT_FALSE(frame(speed_));
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(frame(speed_, true));
  // The second frame after opening is the one whose entries are compared.
  EXPECT_TRUE(frame(speed_));
  // Offline, Split By This is the only disabled entry for this childless row.
  EXPECT_EQ(labels(), with_off(series_entries, {"Split By This"}));
}

TEST_F(NodeMenus, WhileOnlineOnlyCopyChartAndDeleteEntriesStayOn) {
  tb4::Node event("data.flaps", "flaps", "Flaps", "data", "TimeSeries", event_flags);
  event.children.emplace_back("data.flaps.x", "x", "x", "data", "TimeSeries", series_flags);
  selkar::realtime_online = true;
  frame(event, true);
  frame(event);
  std::vector<std::string> off = series_entries;
  // This leaves every entry that neither starts with "Copy" nor contains "Charts". While online,
  // only the two Copy entries and the three Charts entries stay enabled, and Delete is among those
  // turned off.
  off.erase(std::remove_if(
                off.begin(), off.end(),
                [](const std::string& e) { return e.rfind("Copy", 0) == 0 || e.find("Charts") != std::string::npos; }),
            off.end());
  EXPECT_EQ(labels(), with_off(series_entries, off));
  selkar::realtime_online = false;
  frame(event);
  // Back offline, this row has Split enabled and only Delete turned off.
  EXPECT_EQ(labels(), with_off(series_entries, {"Delete"}));
}

TEST_F(NodeMenus, ContainerAndOtherMenus) {
  tb4::Node container("data", "data", "data", "data", "Container", 0);
  frame(container, true);
  frame(container);
  // The container menu shows six entries, all enabled.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Copy Specific Name", "Copy Generic Name", "Export Container To File",
                                                "A\u00b7X + B", "A\u00b7Y + B", "Close"}));
  tb4::Node other("m", "m", "m", "m", "Mesh", 0);
  frame(other, true);
  frame(other);
  // A row of any other type, here Mesh, shows only the two copy entries.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Copy Specific Name", "Copy Generic Name"}));
}

TEST_F(NodeMenus, DropCreatesFromTheValueMenu) {
  frame(speed_, true);
  frame(speed_);
  // Hovering Drop opens its value menu, where Create appears.
  hover(speed_, "Drop");
  ASSERT_NE(find("Create"), nullptr);
  click(speed_, "Create");
  ASSERT_TRUE(host_.wait_for_runs(1));
  // The statement uses the zero limits left by reset and is recorded.
  EXPECT_EQ(host_.runs()[0].text, "speed_drop1 = ombrix.drop(data.speed, lim1=0, lim2=0)");
  EXPECT_TRUE(host_.runs()[0].record);
  EXPECT_FALSE(frame(speed_)) << "choosing the action closes the menu";
}

TEST_F(NodeMenus, OtherFunctionsAccumulate) {
  frame(speed_, true);
  frame(speed_);
  hover(speed_, "Other Functions");
  // Slice is enabled because SetUp set the view.
  const auto* slice = find("Slice");
  ASSERT_NE(slice, nullptr);
  EXPECT_TRUE(slice->enabled);
  click(speed_, "Accumulate");
  ASSERT_TRUE(host_.wait_for_runs(1));
  EXPECT_EQ(host_.runs()[0].text, "data_speed_accumulate = ombrix.accumulate(data.speed)");
  // Accumulate sets the countdown to 2, as in the handler table.
  EXPECT_EQ(tb4::Node::deselect_countdown, 2);
}

TEST_F(NodeMenus, SliceIsOffWhileTheViewIsUnset) {
  // Unsetting only `view_min`, with `view_max` still 20, is enough to turn Slice off. Accumulate
  // stays on.
  tb4::workspace.cronos.view_min = tb4::view_unset;
  frame(speed_, true);
  frame(speed_);
  hover(speed_, "Other Functions");
  ASSERT_NE(find("Slice"), nullptr);
  EXPECT_FALSE(find("Slice")->enabled);
  EXPECT_TRUE(find("Accumulate")->enabled);
}

TEST_F(NodeMenus, ExportTakesTheViewEachTimeItOpens) {
  frame(speed_, true);
  frame(speed_);
  hover(speed_, "Export Selected To File");
  ASSERT_NE(find("Export"), nullptr);
  // Opening the Export menu copies the view's 10 and 20 into the export values.
  EXPECT_EQ(tb4::node_values.export_values.start, 10);
  EXPECT_EQ(tb4::node_values.export_values.end, 20);
  // A value typed while it is open stays.
  tb4::node_values.export_values.start = 12;
  frame(speed_);
  EXPECT_EQ(tb4::node_values.export_values.start, 12);
  // Closed by a click elsewhere and opened again: the view's times again.
  gui_.mouse_move(900, 700);
  frame(speed_);
  gui_.mouse_button(0, true);
  frame(speed_);
  gui_.mouse_button(0, false);
  EXPECT_FALSE(frame(speed_));
  tb4::workspace.cronos.view_min = 11;
  tb4::workspace.cronos.view_max = 19;
  // Reopened after the view moved to 11..19, Export reloads the new times.
  frame(speed_, true);
  frame(speed_);
  hover(speed_, "Export Selected To File");
  EXPECT_EQ(tb4::node_values.export_values.start, 11);
  EXPECT_EQ(tb4::node_values.export_values.end, 19);
}

TEST_F(NodeMenus, ExportKeepsItsTimesWhileTheViewIsUnset) {
  tb4::workspace.cronos.view_min = tb4::view_unset;
  // With the view unset, Export keeps the reset times 0 and 10 and does not take the view's huge
  // `view_max`.
  tb4::workspace.cronos.view_max = 1e50;
  frame(speed_, true);
  frame(speed_);
  hover(speed_, "Export Selected To File");
  ASSERT_NE(find("Export"), nullptr);
  EXPECT_EQ(tb4::node_values.export_values.start, 0);
  EXPECT_EQ(tb4::node_values.export_values.end, 10);
}

}  // namespace
