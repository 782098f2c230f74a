// The Python input box: the quick-function listing, Enter through a spy of
// the Python bridge, the history keys in real frames, the Run Python File
// dialog and the quick buttons.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/shell/widget_frame.h"
#include "ui/shell/dialogs.h"
#include "ui/workspace/python_input.h"

namespace {

namespace fs = std::filesystem;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;
using selkar::tb4::Input;

// What the input handed to the bridge, in order.
struct bridge_spy_t {
  std::vector<std::pair<std::string, bool>> texts;
  std::vector<fs::path> files;

  selkar::tb4::python_bridge_t bridge() {
    return {[this](std::string_view text, bool record) { texts.emplace_back(std::string(text), record); },
            [this](const fs::path& file) { files.push_back(file); }};
  }
};

// ------------------------------------------------------------- quick scripts

TEST(QuickScripts, OnlyRegularFilesEndingInLowerCasePyAreListedByName) {
  const fs::path folder = scratch_dir("quick");
  for (const char* name : {"b.py", "a.py", ".py", "upper.PY", "mixed.Py", "c.pyc", "d.py.txt", "epy"})
    write_file(folder / name, "print(1)\n");
  fs::create_directories(folder / "folder.py");
  fs::create_symlink(folder / "gone", folder / "dangling.py");
  const auto scripts = selkar::tb4::list_quick_scripts(folder);
  EXPECT_EQ(scripts, (std::vector<fs::path>{folder / ".py", folder / "a.py", folder / "b.py"}));
}

TEST(QuickScripts, AFolderThatCannotBeListedListsNothing) {
  EXPECT_TRUE(selkar::tb4::list_quick_scripts(scratch_dir("x") / "missing").empty());
}

TEST(QuickScripts, EachButtonRunsItsScriptByItsTooltip) {
  const fs::path folder = scratch_dir("quick");
  write_file(folder / "two.py", "");
  write_file(folder / "one.py", "");
  bridge_spy_t spy;
  Input input;
  input.bridge = spy.bridge();
  input.build_quick_menu(folder);
  EXPECT_EQ(input.run_file.tooltip, "Run Python File");
  ASSERT_EQ(input.quick.size(), 2u);
  EXPECT_EQ(input.quick[0].tooltip, (folder / "one.py").string());
  input.quick[1].press();
  input.quick[0].press();
  EXPECT_EQ(spy.files, (std::vector<fs::path>{folder / "two.py", folder / "one.py"}));
  // Built again (a new start): the buttons are not doubled.
  input.build_quick_menu(folder);
  EXPECT_EQ(input.quick.size(), 2u);
}

// ------------------------------------------------------------- Run Python File

// Answers every open dialog with one file and keeps what it was asked.
class OneFileBackend : public selkar::dialogs::backend_t {
 public:
  explicit OneFileBackend(std::optional<selkar::dialogs::paths_t> answer) : answer_(std::move(answer)) {}
  std::optional<selkar::dialogs::paths_t> open(const std::vector<selkar::dialogs::filter_t>& filter, int filter_index,
                                               const fs::path&) override {
    filters = filter;
    index = filter_index;
    return answer_;
  }
  std::optional<fs::path> folder(std::string_view) override { return std::nullopt; }
  std::optional<fs::path> save(const std::vector<selkar::dialogs::filter_t>&, int, const fs::path&) override {
    return std::nullopt;
  }
  static inline std::vector<selkar::dialogs::filter_t> filters;
  static inline int index = 0;

 private:
  std::optional<selkar::dialogs::paths_t> answer_;
};

struct run_file_case_t {
  const char* name;
  bool cancel;
  int files;  // existing files chosen
};

class RunPythonFile : public ::testing::TestWithParam<run_file_case_t> {
 protected:
  void TearDown() override { selkar::dialogs::set_backend(nullptr); }
};

TEST_P(RunPythonFile, RunsTheFirstChosenFile) {
  const run_file_case_t& c = GetParam();
  const fs::path folder = scratch_dir("scripts");
  selkar::dialogs::paths_t chosen;
  for (int i = 0; i < c.files; ++i) {
    chosen.push_back(folder / ("s" + std::to_string(i) + ".py"));
    write_file(chosen.back(), "print(1)\n");
  }
  selkar::dialogs::set_backend(std::make_unique<OneFileBackend>(c.cancel ? std::nullopt : std::make_optional(chosen)));
  bridge_spy_t spy;
  Input input;
  input.bridge = spy.bridge();
  input.build_quick_menu(scratch_dir("quick"));
  input.run_file.press();
  EXPECT_EQ(OneFileBackend::index, 2);
  ASSERT_EQ(OneFileBackend::filters.size(), 2u);
  EXPECT_EQ(OneFileBackend::filters[1].description, "Python Scripts (*.py)");
  EXPECT_EQ(OneFileBackend::filters[1].pattern, "*.py");
  EXPECT_EQ(OneFileBackend::filters[0].description, "All Files (*)");
  if (c.cancel || c.files == 0) {
    EXPECT_TRUE(spy.files.empty());
  } else {
    EXPECT_EQ(spy.files, (std::vector<fs::path>{chosen.front()}));
  }
}

INSTANTIATE_TEST_SUITE_P(Input, RunPythonFile,
                         ::testing::Values(run_file_case_t{"Cancelled", true, 0},
                                           run_file_case_t{"NothingChosen", false, 0},
                                           run_file_case_t{"OneFile", false, 1}, run_file_case_t{"TwoFiles", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- the field

// The input field alone in a window, with keys and characters fed between frames.
class InputField : public ::testing::Test {
 protected:
  void SetUp() override {
    input.bridge = spy.bridge();
    // A click into the field gives it the keyboard.
    panel.click(60, 12, [this] { input.draw(field_width); });
  }
  void frame(const std::function<void()>& after = {}) {
    panel.frame([&] {
      input.draw(field_width);
      if (after) after();
    });
  }
  void press(int key) {
    panel.imgui.key(key, true);
    frame();
    panel.imgui.key(key, false);
    frame();
  }
  void type(const std::string& text) {
    for (char c : text) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    frame();
  }
  void enter_line(const std::string& text) {
    type(text);
    press(GLFW_KEY_ENTER);
  }
  // The text the field shows: ImGui's own copy while it is active.
  std::string shown() {
    std::string text;
    frame([&] {
      ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetActiveID());
      if (state != nullptr) {
        text.resize(static_cast<std::size_t>(state->CurLenA));
        ImTextStrToUtf8(text.data(), static_cast<int>(text.size()) + 1, state->TextW.Data, nullptr);
      }
    });
    return text;
  }

  static constexpr float field_width = 350.0f;
  ombrix::test::WidgetFrame panel;
  bridge_spy_t spy;
  Input input;
};

TEST_F(InputField, EnterRunsTheLineAsARecordedJobAndKeepsItInTheHistory) {
  enter_line("print(1+1)");
  EXPECT_EQ(spy.texts, (std::vector<std::pair<std::string, bool>>{{"print(1+1)", true}}));
  EXPECT_EQ(input.line.entries, std::vector<std::string>{"print(1+1)"});
  EXPECT_EQ(input.line.index, 0u);
  EXPECT_EQ(input.line.text, "");
  // The field keeps the keyboard: the next line needs no click.
  enter_line("x = 2");
  EXPECT_EQ(spy.texts.size(), 2u);
  EXPECT_EQ(spy.texts.back().first, "x = 2");
}

TEST_F(InputField, EnterOnAnEmptyLineStillRunsAJobButAddsNoHistory) {
  enter_line("a = 1");
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(spy.texts, (std::vector<std::pair<std::string, bool>>{{"a = 1", true}, {"", true}}));
  EXPECT_EQ(input.line.entries, std::vector<std::string>{"a = 1"});
}

TEST_F(InputField, UpAndDownWalkTheHistoryAndWrapAround) {
  for (const char* line : {"one", "two", "three"}) enter_line(line);
  const std::vector<std::pair<int, std::string>> steps = {
      {GLFW_KEY_UP, "three"}, {GLFW_KEY_UP, "two"},
      {GLFW_KEY_UP, "one"},   {GLFW_KEY_UP, "three"},  // past the oldest: the newest again
      {GLFW_KEY_DOWN, "one"},                          // past the newest: the oldest
      {GLFW_KEY_DOWN, "two"}};
  for (const auto& [key, expected] : steps) {
    press(key);
    EXPECT_EQ(shown(), expected);
  }
  // Enter runs the recalled line and files it again.
  press(GLFW_KEY_ENTER);
  EXPECT_EQ(spy.texts.back(), (std::pair<std::string, bool>{"two", true}));
  EXPECT_EQ(input.line.entries.back(), "two");
}

// Right after Enter the field is a new, empty line of its own: the submitted
// text, and the text the field held when it took the keyboard, are not what
// undo, Escape or the cursor keys work on.
struct after_enter_case_t {
  const char* name;
  std::function<void(InputField&)> keys;
  std::string shown;  // the field's text afterwards
  std::string line;   // the bound text afterwards
};
using ombrix::test::PrintTo;

class AfterEnter : public InputField, public ::testing::WithParamInterface<after_enter_case_t> {
 public:
  using InputField::press;
  using InputField::type;
  void chord(int key) {
    panel.imgui.modifiers(true, false, false);
    press(key);
    panel.imgui.modifiers(false, false, false);
  }
};

TEST_P(AfterEnter, TheFieldIsANewEmptyLine) {
  const auto& c = GetParam();
  // The field taken again with a text already in it (as a dropped name leaves
  // it), then Enter.
  press(GLFW_KEY_ESCAPE);
  input.line.text = "abc";
  panel.click(60, 12, [this] { input.draw(field_width); });
  press(GLFW_KEY_ENTER);
  ASSERT_EQ(spy.texts, (std::vector<std::pair<std::string, bool>>{{"abc", true}}));
  c.keys(*this);
  EXPECT_EQ(shown(), c.shown);
  EXPECT_EQ(input.line.text, c.line);
  EXPECT_EQ(spy.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AfterEnter,
    ::testing::Values(
        after_enter_case_t{"nothing", [](InputField&) {}, "", ""},
        after_enter_case_t{"undo", [](InputField& f) { static_cast<AfterEnter&>(f).chord(GLFW_KEY_Z); }, "", ""},
        after_enter_case_t{"typed_then_undone",
                           [](InputField& f) {
                             auto& a = static_cast<AfterEnter&>(f);
                             a.type("xy");
                             a.chord(GLFW_KEY_Z);
                             a.chord(GLFW_KEY_Z);
                           },
                           "", ""},
        after_enter_case_t{"typed_then_escape",
                           [](InputField& f) {
                             auto& a = static_cast<AfterEnter&>(f);
                             a.type("xy");
                             a.press(GLFW_KEY_ESCAPE);
                           },
                           "", ""},
        after_enter_case_t{"cursor_keys_within_the_new_line",
                           [](InputField& f) {
                             auto& a = static_cast<AfterEnter&>(f);
                             a.type("bd");
                             a.press(GLFW_KEY_LEFT);
                             a.type("c");
                             a.press(GLFW_KEY_HOME);
                             a.type("a");
                           },
                           "abcd", "abcd"},
        after_enter_case_t{"up_recalls_the_line", [](InputField& f) { static_cast<AfterEnter&>(f).press(GLFW_KEY_UP); },
                           "abc", "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Input, ADroppedNodeNameIsAppended) {
  Input input;
  input.line.text = "plot(";
  input.on_drop_node("flight.speed");
  EXPECT_EQ(input.line.text, "plot(flight.speed");
}

// ------------------------------------------------------------- pastes

struct paste_case_t {
  const char* name;
  const char* clipboard;
  const char* job;      // the one job the paste runs; nothing when null
  const char* in_field;  // the field's text afterwards
};

class PastedLines : public InputField, public ::testing::WithParamInterface<paste_case_t> {
 protected:
  static inline std::string clipboard;
  static const char* read_clipboard(void*) { return clipboard.c_str(); }
  void paste(bool shift_insert) {
    ImGui::GetIO().GetClipboardTextFn = &read_clipboard;
    const int key = shift_insert ? GLFW_KEY_INSERT : GLFW_KEY_V;
    panel.imgui.modifiers(!shift_insert, shift_insert, false);
    press(key);
    panel.imgui.modifiers(false, false, false);
    frame();
  }
};

// A block runs whole, line ends kept (CR LF read as LF), as one history
// entry; the field keeps what was typed before. One line goes into the field.
TEST_P(PastedLines, RunAsOneJobAndLeaveTheFieldAsItWas) {
  const paste_case_t& c = GetParam();
  for (const bool shift_insert : {false, true}) {
    spy.texts.clear();
    input.line.entries.clear();
    input.line.text.clear();
    panel.click(60, 12, [this] { input.draw(field_width); });
    type("keep = 5");
    clipboard = c.clipboard;
    paste(shift_insert);
    if (c.job != nullptr) {
      EXPECT_EQ(spy.texts, (std::vector<std::pair<std::string, bool>>{{c.job, true}}));
      EXPECT_EQ(input.line.entries, std::vector<std::string>{c.job});
    } else {
      EXPECT_TRUE(spy.texts.empty());
      EXPECT_TRUE(input.line.entries.empty());
    }
    EXPECT_EQ(shown(), c.in_field);
    // Enter then runs what the field holds, and only that.
    press(GLFW_KEY_ENTER);
    ASSERT_FALSE(spy.texts.empty());
    EXPECT_EQ(spy.texts.back().first, c.in_field);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Input, PastedLines,
    ::testing::Values(paste_case_t{"TwoStatements", "p1 = 1\np2 = 2", "p1 = 1\np2 = 2", "keep = 5"},
                      paste_case_t{"NeverJoinedIntoAnotherStatement", "x = 1\n0", "x = 1\n0", "keep = 5"},
                      paste_case_t{"ForBlockWithWindowsLineEnds", "for i in range(3):\r\n    acc.append(i)\r\n",
                                   "for i in range(3):\n    acc.append(i)\n", "keep = 5"},
                      paste_case_t{"OldMacLineEnds", "a = 1\rb = 2", "a = 1\nb = 2", "keep = 5"},
                      paste_case_t{"OneLineGoesIntoTheField", " + 1", nullptr, "keep = 5 + 1"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
