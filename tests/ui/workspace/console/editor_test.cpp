// The script editor: files loaded line by line whatever their line ends,
// saved with LF and never half-written, run as an unrecorded job, and F5 in
// the workspace's frame.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/platform.h"
#include "ui/shell/status.h"
#include "ui/shell/undo.h"
#include "ui/workspace/script_editor.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::read_file;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;
using selkar::Status;
using selkar::tb4::Editor;

// The whole window of a WidgetFrame.
const selkar::gfx::gto_t panel_region{
    0, 0, ombrix::test::WidgetFrame::window_x, ombrix::test::WidgetFrame::window_y, 400, 300, 1};

struct text_case_t {
  const char* name;
  std::string bytes;
  std::string text;   // as loaded
  std::string saved;  // saved again
};

class EditorFile : public ::testing::TestWithParam<text_case_t> {};

TEST_P(EditorFile, LoadsEveryLineWithALineFeedAndSavesWithLf) {
  const text_case_t& c = GetParam();
  EXPECT_EQ(selkar::tb4::editor_text_of(c.bytes), c.text);
  const fs::path folder = scratch_dir("scripts");
  write_file(folder / "in.py", c.bytes);
  Editor editor;
  editor.load(folder / "in.py");
  EXPECT_EQ(editor.whole_text(), c.text);
  editor.save(folder / "out.py");
  EXPECT_EQ(read_file(folder / "out.py"), c.saved);
  // Loading what was saved changes nothing more.
  editor.load(folder / "out.py");
  editor.save(folder / "again.py");
  EXPECT_EQ(read_file(folder / "again.py"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, EditorFile,
    ::testing::Values(text_case_t{"Empty", "", "", ""},
                      text_case_t{"Lf", "a = 1\nprint(a)\n", "a = 1\nprint(a)\n", "a = 1\nprint(a)\n"},
                      text_case_t{"CrLf", "a = 1\r\nprint(a)\r\n", "a = 1\nprint(a)\n", "a = 1\nprint(a)\n"},
                      // The last line without a line end gets one.
                      text_case_t{"NoLastLineEnd", "a = 1\r\nprint(a)", "a = 1\nprint(a)\n", "a = 1\nprint(a)\n"},
                      text_case_t{"Cr", "a\rb\r", "a\nb\n", "a\nb\n"},
                      text_case_t{"BlankLines", "\n\nx\n\n", "\n\nx\n\n", "\n\nx\n\n"},
                      text_case_t{"Utf8", "s = 'd\xc3\xa9j\xc3\xa0'\n", "s = 'd\xc3\xa9j\xc3\xa0'\n",
                                  "s = 'd\xc3\xa9j\xc3\xa0'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Editor, AMissingFileRaisesTheSystemText) {
  Editor editor;
  editor.set_text("kept\n");
  try {
    editor.load(scratch_dir("s") / "missing.py");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), std::strerror(ENOENT));
  }
  EXPECT_EQ(editor.whole_text(), "kept\n");
}

TEST(Editor, AFailedSaveLeavesTheOldFileWholeAndNoPartFile) {
  const fs::path folder = scratch_dir("s");
  write_file(folder / "old.py", "old\n");
  Editor editor;
  editor.set_text("new\n");
  EXPECT_THROW(editor.save(folder / "missing" / "x.py"), std::runtime_error);
  // A folder in the way of the rename: the write succeeds, the rename fails.
  fs::create_directories(folder / "dir.py" / "inside");
  EXPECT_THROW(editor.save(folder / "dir.py"), std::runtime_error);
  EXPECT_FALSE(fs::exists(folder / "dir.py.part"));
  EXPECT_TRUE(fs::is_directory(folder / "dir.py" / "inside"));
  // A good save replaces the file and keeps its permissions.
  fs::permissions(folder / "old.py", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  editor.save(folder / "old.py");
  EXPECT_EQ(read_file(folder / "old.py"), "new\n");
  EXPECT_EQ(fs::status(folder / "old.py").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(folder / "old.py.part"));
  // Nothing but the files themselves is left beside them.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"dir.py", "old.py"}));
}

// A script saved over a link replaces the file it leads to; the link stays.
TEST(Editor, ASaveThroughALinkKeepsTheLink) {
  const fs::path folder = scratch_dir("s");
  write_file(folder / "real.py", "old\n");
  fs::create_symlink("real.py", folder / "link.py");
  Editor editor;
  editor.set_text("new\n");
  editor.save(folder / "link.py");
  EXPECT_TRUE(fs::is_symlink(folder / "link.py"));
  EXPECT_EQ(read_file(folder / "real.py"), "new\n");
}

TEST(Editor, RunHandsTheWholeTextAsAnUnrecordedJob) {
  std::vector<std::pair<std::string, bool>> texts;
  Editor editor;
  editor.bridge.process_text = [&](std::string_view text, bool record) { texts.emplace_back(text, record); };
  editor.set_text("x = 1\nprint(x)");
  editor.run();
  EXPECT_EQ(texts, (std::vector<std::pair<std::string, bool>>{{"x = 1\nprint(x)", false}}));
}

TEST(Editor, InitializeSetsPythonAndHidesWhitespace) {
  Editor editor;
  editor.set_language({});
  editor.set_show_whitespace(true);
  editor.initialize();
  EXPECT_FALSE(editor.show_whitespace());
  EXPECT_EQ(editor.language().name, Editor::python().name);
  EXPECT_FALSE(editor.language().name.empty());
}

// F5 runs the editor from the workspace's frame, whichever view is shown.
TEST(Editor, F5InTheWorkspaceFrameRunsTheEditor) {
  ombrix::test::WidgetFrame panel;
  std::vector<std::string> texts;
  selkar::tb4::TB4 tb4;
  tb4.script_editor.bridge.process_text = [&](std::string_view text, bool) { texts.emplace_back(text); };
  tb4.input.bridge.process_text = [](std::string_view, bool) {};
  tb4.build_menu_view();
  tb4.build_menu_tools();
  tb4.input.build_quick_menu(scratch_dir("quick"));
  tb4.script_editor.set_text("print(1)\n");
  auto frame = [&] { panel.frame([&] { tb4.draw(panel_region); }); };
  for (const std::uint64_t view : {selkar::tb4::view_editor, selkar::tb4::view_console}) {
    tb4.view = view;
    texts.clear();
    frame();
    panel.imgui.key(GLFW_KEY_F5, true);
    frame();
    panel.imgui.key(GLFW_KEY_F5, false);
    frame();
    EXPECT_EQ(texts, std::vector<std::string>{"print(1)\n"}) << view;
    // With Ctrl it is another chord.
    panel.imgui.modifiers(true, false, false);
    panel.imgui.key(GLFW_KEY_F5, true);
    frame();
    panel.imgui.key(GLFW_KEY_F5, false);
    panel.imgui.modifiers(false, false, false);
    frame();
    EXPECT_EQ(texts.size(), 1u);
  }
}

// Files dropped on the window load into the editor while it has the keyboard;
// one that cannot be read leaves the text and reaches the status bar.
TEST(Editor, DroppedFilesLoadIntoTheFocusedEditor) {
  ombrix::test::WidgetFrame panel;
  const fs::path folder = scratch_dir("drop");
  write_file(folder / "dropped.py", "x = 1\r\ny = 2");
  Editor editor;
  editor.set_text("before\n");
  auto frame = [&] { panel.frame([&] { editor.draw(panel_region); }); };
  frame();
  // Not focused: the drop waits for whoever takes it.
  selkar::Platform::dropped.push_back(folder / "dropped.py");
  frame();
  EXPECT_EQ(editor.whole_text(), "before\n");
  panel.click(100, 100, [&] { editor.draw(panel_region); });
  ASSERT_TRUE(editor.focused());
  EXPECT_EQ(editor.whole_text(), "x = 1\ny = 2\n");
  EXPECT_TRUE(selkar::Platform::dropped.empty());
  EXPECT_EQ(selkar::Platform::focused_field, &editor);
  selkar::Platform::dropped.push_back(folder / "missing.py");
  frame();
  EXPECT_EQ(editor.whole_text(), "x = 1\ny = 2\n");
  EXPECT_TRUE(selkar::Platform::dropped.empty());
  selkar::Platform::focused_field = nullptr;
}

// Each file of a drop replaces the text as one step of the editor's own
// history, after the steps typed before; a file that cannot be read changes
// nothing and says why; the shell's undo stack is left alone. Ctrl+Z and
// Ctrl+Y in the editor's frame step through them; Load forgets them.
TEST(Editor, EachDroppedFileIsOneUndoableStep) {
  trenka::sys::set_main_thread();
  Status::clear();
  selkar::undo::clear();
  selkar::undo::push([] {}, true);
  ombrix::test::WidgetFrame panel;
  const fs::path folder = scratch_dir("drops");
  write_file(folder / "one.py", "one = 1\r\n");
  write_file(folder / "two.py", "two = 2\nprint(two)");
  Editor editor;
  auto draw = [&] { editor.draw(panel_region); };
  panel.frame(draw);
  panel.click(100, 100, draw);
  ASSERT_TRUE(editor.focused());
  for (const char32_t c : std::u32string_view(U"a = 1\nb")) editor.type_character(c, false);
  const std::string typed = editor.whole_text();
  ASSERT_EQ(typed, "a = 1\nb");
  const std::size_t steps = editor.history().size();
  selkar::Platform::dropped = {folder / "one.py", folder / "missing.py", folder / "two.py"};
  panel.frame(draw);
  EXPECT_TRUE(selkar::Platform::dropped.empty());
  EXPECT_EQ(editor.whole_text(), "two = 2\nprint(two)\n");
  EXPECT_EQ(editor.history().size(), steps + 2);
  EXPECT_EQ(Status::kind(), Status::kind_t::fail);
  EXPECT_EQ(Status::text(), std::strerror(ENOENT));
  EXPECT_EQ(selkar::undo::size(), 1u);

  const auto chord = [&](int key) {
    panel.imgui.modifiers(true, false, false);
    panel.imgui.key(key, true);
    panel.frame(draw);
    panel.imgui.key(key, false);
    panel.imgui.modifiers(false, false, false);
    panel.frame(draw);
  };
  chord(GLFW_KEY_Z);
  EXPECT_EQ(editor.whole_text(), "one = 1\n");
  chord(GLFW_KEY_Z);
  EXPECT_EQ(editor.whole_text(), typed);
  chord(GLFW_KEY_Z);
  EXPECT_EQ(editor.whole_text(), "a = 1\n");
  chord(GLFW_KEY_Y);
  chord(GLFW_KEY_Y);
  EXPECT_EQ(editor.whole_text(), "one = 1\n");
  chord(GLFW_KEY_Y);
  EXPECT_EQ(editor.whole_text(), "two = 2\nprint(two)\n");
  EXPECT_EQ(selkar::undo::size(), 1u);

  editor.load(folder / "one.py");
  EXPECT_TRUE(editor.history().empty());
  selkar::undo::clear();
  Status::clear();
  selkar::Platform::focused_field = nullptr;
}

// Leaving the editor's view gives up its place as the focused text field, so
// the caret stops keeping frames coming.
TEST(Editor, AnotherViewTakesTheEditorOffTheFocusedField) {
  ombrix::test::WidgetFrame panel;
  selkar::tb4::TB4 tb4;
  tb4.build_menu_view();
  tb4.build_menu_tools();
  tb4.input.build_quick_menu(scratch_dir("quick"));
  tb4.view = selkar::tb4::view_editor;
  auto draw = [&] { tb4.draw(panel_region); };
  panel.frame(draw);
  panel.click(200, 100, draw);
  ASSERT_EQ(selkar::Platform::focused_field, &tb4.script_editor);
  tb4.view = selkar::tb4::view_console;
  panel.frame(draw);
  EXPECT_EQ(selkar::Platform::focused_field, nullptr);
}

}  // namespace
