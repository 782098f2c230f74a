// The model tab on headless frames: the fields of a fresh start, the palette
// arming one block type, a drop that gives Select back, Escape, and the file
// and code buttons with preset dialog answers.
#include "ui/modelbuilder/tb3.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/sys.h"
#include "tests/base/services/session.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/pointer_frames.h"
#include "tests/ui/modelbuilder/run_model.h"
#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/preset_dialogs.h"
#include "ui/shell/status.h"
#include "ui/shell/undo.h"

namespace tb3 = selkar::tb3;
namespace fs = std::filesystem;
using ombrix::test::drop;

namespace {

using Panel1 = tb3::Panel1;
using Panel2 = tb3::Panel2;

// The tab in a host window covering the display, as the main window draws it.
class TabFrames : public ::testing::Test, public ombrix::test::PointerFrames<TabFrames> {
  // Lets the pointer-frames base, which is templated on this fixture, reach its protected members
  // such as frame and screen_point.
  friend ombrix::test::PointerFrames<TabFrames>;

 protected:
  // Each global the tab reads is reset before the tab is built: undo history, status, the dialog
  // backend, the armed type and the current path. setup_as_main runs before the TB3 is made and
  // initialised. One frame is then drawn so its windows and widgets exist before any test sweeps
  // for a button.
  void SetUp() override {
    selkar::undo::clear();
    selkar::Status::is_main = [] { return true; };
    selkar::Status::clear();
    auto preset = std::make_unique<selkar::dialogs::PresetBackend>();
    // The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The
    // backend stays owned by the dialogs module until TearDown sets it to null.
    dialogs = preset.get();
    selkar::dialogs::set_backend(std::move(preset));
    tb3::armed_block_type = {};
    tb3::current_file_path.clear();
    tb3::setup_as_main();
    tab = std::make_unique<tb3::TB3>();
    tab->initialize();
    frame();
  }
  // Undoes SetUp so that no test sees another test's globals. The tab is released before
  // root_subsystem, whose pointer its navigation also holds.
  void TearDown() override {
    selkar::dialogs::set_backend(nullptr);
    selkar::Status::is_main = nullptr;
    tb3::armed_block_type = {};
    tb3::current_file_path.clear();
    tab.reset();
    tb3::root_subsystem.reset();
    selkar::undo::clear();
  }

  // A host window at the origin, sized to the display, with no title bar, scrolling or saved
  // settings. Screen points in the tests therefore match the tab's layout, with no offset from a
  // title bar or a moved window.
  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("App", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
      tab->refresh(area);
      ImGui::End();
    });
  }
  // Points are screen points here.
  ImVec2 screen_point(float x, float y) const { return ImVec2(x, y); }
  // A frame is drawn after the release so that checks made right after click see what the click
  // did.
  void click(ImVec2 at) {
    move(at.x, at.y);
    press();
    release();
    frame();
  }
  // A point over a button of a panel's child region, found by sweeping the
  // region; the palette is taller than the display, so it is scrolled down
  // once by the wheel when the button is not in view.
  ImVec2 centre_of(const char* region, const selkar::widgets::Button& button) {
    // A window whose name contains "/<region>_" is a child region of that panel, because ImGui
    // names child windows after their parent. The button's ID is hashed in that window from its
    // label, so only a button submitted there under that label matches.
    ImGuiContext& g = *GImGui;
    for (ImGuiWindow* w : g.Windows) {
      if (std::string(w->Name).find(std::string("/") + region + "_") == std::string::npos) continue;
      const ImGuiID id = w->GetID(button.label.c_str());
      for (int pass = 0; pass < 2; ++pass) {
        // The sweep moves the pointer in 5-unit steps, starting 2 units inside the window's
        // corner. It stops at the first point where ImGui reports the button hovered, so a button
        // narrower than 5 units could be missed.
        for (float y = w->Pos.y + 2; y < w->Pos.y + w->Size.y; y += 5) {
          for (float x = w->Pos.x + 2; x < w->Pos.x + w->Size.x; x += 5) {
            move(x, y);
            if (g.HoveredId == id) return ImVec2(x, y);
          }
        }
        // The pointer is parked mid-window so the large downward wheel step scrolls this child
        // region. The frame applies the scroll before the sweep repeats.
        move(w->Pos.x + w->Size.x / 2, w->Pos.y + w->Size.y / 2);
        ImGui::GetIO().MouseWheel = -100.0f;
        frame();
      }
    }
    // The off-screen point makes the following click hit nothing, so the test also fails on its
    // own expectations.
    ADD_FAILURE() << "no button " << button.label << " in " << region;
    return ImVec2(-1, -1);
  }
  // Panel 1's buttons are found in the child region whose name holds "Panel1_".
  void click_panel1(Panel1::button_t which) { click(centre_of("Panel1", tab->panel1.buttons[which])); }
  // Returns the indices of palette buttons drawn as selected, in order. The tests expect exactly
  // one: the armed type's button or Select.
  std::vector<std::size_t> toggled() const {
    std::vector<std::size_t> on;
    for (std::size_t i = 0; i < Panel2::button_count; ++i)
      if (tab->panel2.buttons[i].selected) on.push_back(i);
    return on;
  }
  // The subsystem on top of the navigation stack, which is the one the canvas shows. Right after
  // SetUp it is the root.
  tb3::ViewBlockSubSys& current() { return *tab->ground.navigation.back(); }
  // The canvas's screen rectangle (x + 265, y + 60 in the tab's window).
  ImVec2 canvas_point(float x, float y) const { return ImVec2(area.x + TB3_side + x, area.y + top + y); }

  static constexpr float TB3_side = tb3::TB3::side_width;
  static constexpr float top = 60;

  ombrix::test::HeadlessImGui imgui{true};
  std::unique_ptr<tb3::TB3> tab;
  selkar::gfx::gto_t area{0, 0, 0, 0, 1280, 765, 1};
  selkar::dialogs::PresetBackend* dialogs = nullptr;
};

// Searches the palette table linearly by type. A type not in the table yields button_count, one
// past the last button, which callers reject with ASSERT_LT before indexing buttons.
std::size_t palette_index(std::string_view type) {
  const auto& table = Panel2::palette();
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].type == type) return i;
  return Panel2::button_count;
}

// ---- fresh start ------------------------------------------------------------

TEST_F(TabFrames, FreshStartShowsTheTimesTheHomeFolderAndNothingArmed) {
  // The three fields show the tab's times strings, which start at 0, 10 and 1.
  EXPECT_EQ(tab->start.text, "0");
  EXPECT_EQ(tab->end.text, "10");
  EXPECT_EQ(tab->period.text, "1");
  EXPECT_EQ(tab->times.start, "0");
  EXPECT_EQ(tab->times.end, "10");
  EXPECT_EQ(tab->times.period, "1");
  for (auto* field : {&tab->start, &tab->end, &tab->period}) EXPECT_EQ(field->hint, "SEC");
  EXPECT_EQ(tab->start.label, "START");
  EXPECT_EQ(tab->end.label, "END");
  EXPECT_EQ(tab->period.label, "PERIOD");
  EXPECT_EQ(tab->panel1.output_folder.label, "OUTPUT FOLDER");
  // The output folder starts at the user's home path.
  EXPECT_EQ(tab->panel1.output_folder.text, trenka::sys::home_path().string());
  EXPECT_EQ(tab->run.tooltip, "Run Simulation");
  EXPECT_TRUE(tb3::armed_block_type.empty());
  // Navigation holds only the root, so current() returns the root.
  ASSERT_EQ(tab->ground.navigation.size(), 1u);
  EXPECT_EQ(tab->ground.navigation.front(), tb3::root_subsystem);
}

TEST_F(TabFrames, EveryPaletteEntryNamesABlockKindAndEveryTypeAppearsOnce) {
  const auto& table = Panel2::palette();
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // The Select entry has an empty type and no block kind, so it is only checked for that.
    if (i == Panel2::select) {
      EXPECT_STREQ(table[i].type, "");
      continue;
    }
    // Every other type must make a view block and must appear only once. The count compares
    // strings by value, because seen holds std::string.
    EXPECT_NE(tb3::make_view_block(table[i].type), nullptr) << table[i].type;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), table[i].type), 0) << table[i].type;
    seen.emplace_back(table[i].type);
    EXPECT_EQ(tab->panel2.buttons[i].tooltip, table[i].tooltip);
  }
  // There are 50 typed entries, so with Select the table holds at least 51.
  EXPECT_EQ(seen.size(), 50u);
}

// ---- palette, drop, Escape --------------------------------------------------

struct arm_case_t {
  const char* type;
};
// Lets gtest print a case as its type rather than as raw bytes.
void PrintTo(const arm_case_t& c, std::ostream* os) { *os << c.type; }

class PaletteClick : public TabFrames, public ::testing::WithParamInterface<arm_case_t> {};

TEST_P(PaletteClick, ArmsOnlyItsTypeAndADropGivesSelectBack) {
  const std::size_t index = palette_index(GetParam().type);
  ASSERT_LT(index, Panel2::button_count);
  // Another button first: the click must untoggle it.
  click(centre_of("Panel2", tab->panel2.buttons[palette_index("add")]));
  click(centre_of("Panel2", tab->panel2.buttons[index]));
  EXPECT_EQ(tb3::armed_block_type, GetParam().type);
  EXPECT_EQ(toggled(), std::vector<std::size_t>{index});

  // With a type armed, a canvas click drops one block of that type into the current subsystem and
  // disarms the palette.
  click(canvas_point(300, 250));
  ASSERT_EQ(current().children.size(), 1u);
  EXPECT_EQ(current().children[0]->type(), GetParam().type);
  EXPECT_TRUE(tb3::armed_block_type.empty());
  EXPECT_EQ(toggled(), std::vector<std::size_t>{Panel2::select});
  // Unarmed, a further click drops nothing.
  click(canvas_point(500, 300));
  EXPECT_EQ(current().children.size(), 1u);
}

// The name generator uses each type as the test's suffix, so every type listed here must be a
// valid gtest name made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tab, PaletteClick,
                         ::testing::Values(arm_case_t{"sin"}, arm_case_t{"sinewave"}, arm_case_t{"lut2d"},
                                           arm_case_t{"unpack"}, arm_case_t{"from"}),
                         [](const auto& info) { return std::string(info.param.type); });

TEST_F(TabFrames, EscapeClearsTheArmedTypeAndEverySelection) {
  auto a = drop(current(), "add", 100, 100);
  auto b = drop(current(), "sin", 300, 100);
  // The blocks are selected directly, without a click, so only Escape can clear them.
  a->selected = true;
  b->selected = true;
  click(centre_of("Panel2", tab->panel2.buttons[palette_index("cos")]));
  ASSERT_EQ(tb3::armed_block_type, "cos");
  // With no field active, Escape disarms the palette, toggles Select back and deselects every
  // block.
  chord(GLFW_KEY_ESCAPE, false);
  EXPECT_TRUE(tb3::armed_block_type.empty());
  EXPECT_EQ(toggled(), std::vector<std::size_t>{Panel2::select});
  EXPECT_FALSE(a->selected);
  EXPECT_FALSE(b->selected);
}

TEST_F(TabFrames, EscapeWhileAFieldIsEditedLeavesTheArmedType) {
  click(centre_of("Panel2", tab->panel2.buttons[palette_index("cos")]));
  // Into the START field of the run bar.
  click(ImVec2(TB3_side + 20, top / 2));
  // A nonzero ActiveId shows that a text field now takes keys. Escape therefore goes to the field
  // and the palette stays armed.
  ASSERT_NE(ImGui::GetCurrentContext()->ActiveId, 0u);
  chord(GLFW_KEY_ESCAPE, false);
  EXPECT_EQ(tb3::armed_block_type, "cos");
}

// ---- file buttons -------------------------------------------------------------

class FileButtons : public TabFrames {
 protected:
  // The base setup runs first so that the tab and the preset backend exist, then each test gets
  // its own scratch folder.
  void SetUp() override {
    TabFrames::SetUp();
    dir = ombrix::test::scratch_dir("tb3");
  }
  // Queues a chosen path for the next dialog the preset backend is asked to show. cancel queues an
  // empty answer, which reads as a cancelled dialog.
  void answer(const fs::path& path) { dialogs->answers.emplace_back(selkar::dialogs::paths_t{path}); }
  void cancel() { dialogs->answers.emplace_back(std::nullopt); }

  ombrix::test::AppSession session;
  fs::path dir;
};

TEST_F(FileButtons, SaveWithoutAPathAsksAndSaveAsSetsTheExtensionAndThePath) {
  answer(dir / "m");
  click_panel1(Panel1::file_save);
  ASSERT_EQ(dialogs->requests.size(), 1u);
  const auto& request = dialogs->requests[0];
  EXPECT_EQ(request.kind, "save");
  // There are two filters: index 0 matches any file and index 1 matches model files. The request
  // preselects model_filter_index.
  ASSERT_EQ(request.filter.size(), 2u);
  EXPECT_EQ(request.filter[1].description, "ombrix Model Files (*.txt)");
  EXPECT_EQ(request.filter[1].pattern, "*.txt");
  EXPECT_EQ(request.filter[0].pattern, "*");
  EXPECT_EQ(request.filter_index, Panel1::model_filter_index);
  // The answered name had no extension, so the saved file gains ".txt" and the stored path is the
  // extended one.
  EXPECT_TRUE(fs::exists(dir / "m.txt"));
  EXPECT_FALSE(fs::exists(dir / "m"));
  EXPECT_EQ(tb3::current_file_path, (dir / "m.txt").string());

  // The next SAVE writes there without a dialog.
  fs::remove(dir / "m.txt");
  click_panel1(Panel1::file_save);
  EXPECT_EQ(dialogs->requests.size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "m.txt"));
}

TEST_F(FileButtons, ACancelledSaveAsWritesNothingAndKeepsThePath) {
  tb3::current_file_path = (dir / "kept.txt").string();
  cancel();
  click_panel1(Panel1::file_save_as);
  // A cancel leaves current_file_path as it was and creates no file in the folder.
  EXPECT_EQ(dialogs->requests.size(), 1u);
  EXPECT_EQ(tb3::current_file_path, (dir / "kept.txt").string());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileButtons, ASaveAsThatFailsKeepsThePreviousPath) {
  tb3::current_file_path = (dir / "kept.txt").string();
  answer(dir / "missing" / "m.txt");
  click_panel1(Panel1::file_save_as);
  // The answered folder does not exist, so the write fails. The stored path is not replaced and
  // the folder is not created.
  EXPECT_EQ(tb3::current_file_path, (dir / "kept.txt").string());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(FileButtons, NewKeepsThePathAndGivesAnEmptyRoot) {
  drop(current(), "add", 100, 100);
  const auto before = tb3::root_subsystem;
  tb3::current_file_path = (dir / "m.txt").string();
  // NEW swaps in a different, empty root and resets navigation to it, but keeps the file path, so
  // the next SAVE writes there without asking.
  click_panel1(Panel1::file_new);
  EXPECT_NE(tb3::root_subsystem, before);
  EXPECT_TRUE(tb3::root_subsystem->children.empty());
  ASSERT_EQ(tab->ground.navigation.size(), 1u);
  EXPECT_EQ(tab->ground.navigation.front(), tb3::root_subsystem);
  EXPECT_EQ(tb3::current_file_path, (dir / "m.txt").string());
  // SAVE after NEW writes the empty model to that file.
  click_panel1(Panel1::file_save);
  EXPECT_TRUE(dialogs->requests.empty());
  EXPECT_TRUE(fs::exists(dir / "m.txt"));
}

TEST_F(FileButtons, LoadUsesTheModelFiltersAndAFileThatCannotBeReadKeepsTheModel) {
  drop(current(), "add", 100, 100);
  const auto before = tb3::root_subsystem;
  // The text is truncated JSON, so loading it must fail and leave the old root, the navigation and
  // the empty path unchanged.
  ombrix::test::write_file(dir / "bad.txt", "{\"blocks\": [");
  answer(dir / "bad.txt");
  click_panel1(Panel1::file_load);
  ASSERT_EQ(dialogs->requests.size(), 1u);
  EXPECT_EQ(dialogs->requests[0].kind, "open");
  EXPECT_EQ(dialogs->requests[0].filter_index, Panel1::model_filter_index);
  EXPECT_EQ(tb3::root_subsystem, before);
  EXPECT_EQ(tab->ground.navigation.front(), before);
  EXPECT_TRUE(tb3::current_file_path.empty());
}

TEST_F(FileButtons, LoadOfAModelFileMakesItTheCurrentPath) {
  // The smallest model text the loader accepts here: empty blocks and links, and an empty model
  // object.
  ombrix::test::write_file(dir / "m.txt", R"({"blocks": [], "links": [], "model": {}})");
  answer(dir / "m.txt");
  click_panel1(Panel1::file_load);
  EXPECT_EQ(tb3::current_file_path, (dir / "m.txt").string());
  ASSERT_EQ(tab->ground.navigation.size(), 1u);
  EXPECT_EQ(tab->ground.navigation.front(), tb3::root_subsystem);
}

TEST_F(FileButtons, TheFolderButtonSetsTheOutputFolderAndACancelKeepsIt) {
  // A cancelled folder dialog keeps the home path. The second request, of kind folder, sets the
  // field to the answered folder.
  cancel();
  click_panel1(Panel1::coder_path);
  EXPECT_EQ(tab->panel1.output_folder.text, trenka::sys::home_path().string());
  answer(dir);
  click_panel1(Panel1::coder_path);
  ASSERT_EQ(dialogs->requests.size(), 2u);
  EXPECT_EQ(dialogs->requests[1].kind, "folder");
  EXPECT_EQ(tab->panel1.output_folder.text, dir.string());
}

TEST_F(FileButtons, PasteIntoAReferencedModelIsRefused) {
  // A read-only current subsystem refuses PASTE with a fail status and gains no children.
  current().read_only = 1;
  click_panel1(Panel1::model_paste);
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::fail);
  EXPECT_EQ(selkar::Status::text(), "Cannot paste into a referenced model.");
  EXPECT_TRUE(current().children.empty());
}

// ---- code buttons -------------------------------------------------------------

struct coder_case_t {
  const char* name;
  Panel1::button_t button;
  const char* file;  // a file the generator writes
};
// Prints the case by its name.
void PrintTo(const coder_case_t& c, std::ostream* os) { *os << c.name; }

class CoderButtons : public FileButtons, public ::testing::WithParamInterface<coder_case_t> {};

TEST_P(CoderButtons, ADisconnectedPortStopsBeforeTheGenerator) {
  // The add block's ports are unconnected, so both generators stop with a fail status before
  // anything is written to the folder.
  drop(current(), "add", 100, 100);
  tab->panel1.output_folder.text = dir.string();
  click_panel1(GetParam().button);
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::fail);
  EXPECT_EQ(selkar::Status::text(), "Disconnected port.");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_P(CoderButtons, WritesIntoTheOutputFolderOnlyWhenItExists) {
  auto c = drop(current(), "constant", 100, 100);
  auto d = drop(current(), "display", 300, 100);
  // Joins the constant and the display through their port 0, leaving no port open.
  ombrix::test::connect(current(), c.get(), 0, d.get(), 0);
  // A folder that does not exist makes generation fail and is not created. The same click then
  // succeeds once the field names the scratch folder.
  tab->panel1.output_folder.text = (dir / "missing").string();
  click_panel1(GetParam().button);
  EXPECT_EQ(selkar::Status::text(), "Code generation has failed.");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  tab->panel1.output_folder.text = dir.string();
  click_panel1(GetParam().button);
  EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::done);
  EXPECT_EQ(selkar::Status::text(), "Code generated successfully.");
  // Each generator writes its own main file, mainsys.c or mainsys.py, into the folder.
  EXPECT_TRUE(fs::exists(dir / GetParam().file));
}

TEST_F(TabFrames, TheTimeFieldsFollowTheTimesAndTheirEditsReachThem) {
  // Times changed elsewhere reach the END field on the next frame.
  tab->times.end = "20";
  frame();
  EXPECT_EQ(tab->end.text, "20");
  // Typed into END: the run takes the typed text.
  click(ImVec2(TB3_side + 2.5f * 30 + 20, top / 2));
  // The character is queued, and the next frame types it into the active END field. The field's
  // new text is then what times.end holds.
  ImGui::GetIO().AddInputCharacter('5');
  frame();
  EXPECT_EQ(tab->end.text, tab->times.end);
  EXPECT_NE(tab->times.end, "20");
}

INSTANTIATE_TEST_SUITE_P(Tab, CoderButtons,
                         ::testing::Values(coder_case_t{"C", Panel1::coder_c, "mainsys.c"},
                                           coder_case_t{"Python", Panel1::coder_py, "mainsys.py"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
