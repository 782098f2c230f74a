// The canvas pass of a subsystem on a headless frame: the children's input
// with its exceptions, navigation requests, Delete and Ctrl+C in editable and
// read-only canvases, and a link being drawn from a deleted block.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/services/exc.h"
#include "tests/support/imgui_headless.h"
#include "tests/ui/modelbuilder/editor_fake.h"
#include "tests/ui/modelbuilder/pointer_frames.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/undo.h"

namespace tb3 = selkar::tb3;
using ombrix::test::HeadlessImGui;
using ombrix::test::TestBlock;

namespace {

// 1-in 1-out blocks are 70 x 34 with the body centre at (35, 17).
constexpr float body_x = 35.0f;
constexpr float body_y = 17.0f;
// Children are laid out pitch apart along x by add, so the body centre of slot i is at (100 * i +
// 35, 17); slot 1 is at (135, 17).
constexpr float pitch = 100.0f;

// Which exception ThrowingBlock raises from on_double_click.
enum class throws_t { runtime, remove, other_control };

class ThrowingBlock : public TestBlock {
 public:
  explicit ThrowingBlock(throws_t what) : TestBlock(1, 1), what_(what) {}
  // A plain runtime error, a control exception whose text is "Remove block", and a control
  // exception with any other text; the canvas deletes the block only for the second.
  void on_double_click() override {
    switch (what_) {
      case throws_t::runtime:
        throw std::runtime_error("Block refresh failed.");
      case throws_t::remove:
        throw trenka::exc::control_t("Remove block");
      case throws_t::other_control:
        throw trenka::exc::control_t("Something else");
    }
  }

 private:
  throws_t what_;
};

// PointerFrames reaches imgui, frame() and screen_point() through a Derived reference, which
// protected access does not allow from the base, hence the friend declaration.
class SubsystemCanvas : public ::testing::Test, public ombrix::test::PointerFrames<SubsystemCanvas> {
  friend ombrix::test::PointerFrames<SubsystemCanvas>;

 protected:
  // The globals for the dragged and hovered block are cleared so a pointer left by an earlier test
  // cannot point into a freed root; the first frame lays the empty canvas out.
  void SetUp() override {
    selkar::undo::clear();
    selkar::Status::clear();
    tb3::setup_as_main();
    tb3::dragged_block = nullptr;
    tb3::hovered_block = nullptr;
    frame();
  }
  void TearDown() override {
    selkar::undo::clear();
    // Dropping the root releases every child it holds before the next test builds a new one.
    tb3::root_subsystem.reset();
  }

  tb3::ViewBlockSubSys& canvas() { return *tb3::root_subsystem; }

  // A child in slot i of a row, named by the subsystem.
  template <typename T, typename... Args>
  std::shared_ptr<T> add(Args&&... args) {
    // Each block takes the next free slot: with two children already present the new one sits at x
    // = 200.
    auto block = std::make_shared<T>(std::forward<Args>(args)...);
    block->properties->x = pitch * static_cast<float>(canvas().children.size());
    // Names are made unique before insertion, so the Delete and Ctrl+C tests can tell blocks apart
    // by name.
    canvas().unique_name(*block);
    canvas().insert_block(block, false);
    return block;
  }

  // One frame of the canvas, as the canvas window runs it.
  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      // Focus is forced every frame so key chords such as Delete and Ctrl+C reach the canvas
      // window.
      ImGui::SetNextWindowFocus();
      ImGui::Begin("canvas", nullptr,
                   ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
      // Mirrors the canvas window: a drag ends once the left button is up, and hover is found anew
      // on each pass.
      if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) tb3::dragged_block = nullptr;
      tb3::hovered_block = nullptr;
      // Draw-list vertices counted before the pass, so drawn_vertices holds only what draw_canvas
      // added.
      const int before = ImGui::GetWindowDrawList()->VtxBuffer.Size;
      try {
        canvas().draw_canvas(placement);
        drawn_vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size - before;
      } catch (const tb3::navigation_exception_t& e) {
        entered = e.subsystem;
        ++requests;
      }
      ImGui::End();
    });
  }
  ImVec2 screen_point(float x, float y) const { return ImVec2(placement.screen_x + x, placement.screen_y + y); }
  void click(float x, float y) {
    move(x, y);
    press();
    release();
  }
  // Two press-release pairs on consecutive frames register with ImGui as a double click; the
  // trailing frame lets the canvas handle it before the test checks.
  void double_click(float x, float y) {
    click(x, y);
    click(x, y);
    frame();
  }
  std::string clipboard() {
    std::string text;
    // A null clipboard reads as empty, so an empty result means nothing was copied.
    imgui.frame([&] { text = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : ""; });
    return text;
  }

  HeadlessImGui imgui{true};
  selkar::gfx::gto_t placement{0, 0, 100, 50, 700, 500, 1};
  std::shared_ptr<tb3::ViewBlockSubSys> entered;
  int requests = 0;
  int drawn_vertices = 0;  // added to the window's draw list by the last pass
};

class CanvasDelete : public SubsystemCanvas, public ::testing::WithParamInterface<bool> {};

// Children 1 to 3 are selected; an editable canvas keeps only the first and last, while a
// read-only one keeps all five.
TEST_P(CanvasDelete, RemovesEverySelectedBlockUnlessReadOnly) {
  const bool read_only = GetParam();
  for (int i = 0; i < 5; ++i) add<TestBlock>(1, 1);
  const std::string kept_first = canvas().children[0]->properties->name;
  const std::string kept_last = canvas().children[4]->properties->name;
  for (std::size_t i = 1; i < 4; ++i) canvas().children[i]->selected = true;
  canvas().read_only = read_only ? 1 : 0;
  chord(GLFW_KEY_DELETE, false);
  if (read_only) {
    EXPECT_EQ(canvas().children.size(), 5u);
  } else {
    ASSERT_EQ(canvas().children.size(), 2u);
    EXPECT_EQ(canvas().children[0]->properties->name, kept_first);
    EXPECT_EQ(canvas().children[1]->properties->name, kept_last);
  }
}

// Copying needs Ctrl but works in both modes, and only the first selected child's name reaches the
// clipboard; it is emptied before each chord so stale text cannot match.
TEST_P(CanvasDelete, CtrlCopiesTheFirstSelectedBlock) {
  canvas().read_only = GetParam() ? 1 : 0;
  for (int i = 0; i < 3; ++i) add<TestBlock>(1, 1);
  canvas().children[1]->selected = true;
  canvas().children[2]->selected = true;
  imgui.frame([] { ImGui::SetClipboardText(""); });
  chord(GLFW_KEY_C, true);
  const std::string text = clipboard();
  EXPECT_NE(text.find(canvas().children[1]->properties->name), std::string::npos) << text;
  EXPECT_EQ(text.find(canvas().children[2]->properties->name), std::string::npos) << text;
  // Without Ctrl, C copies nothing.
  imgui.frame([] { ImGui::SetClipboardText(""); });
  chord(GLFW_KEY_C, false);
  EXPECT_EQ(clipboard(), "");
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasDelete, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReadOnly" : "Editable"; });

struct throw_case_t {
  const char* name;
  throws_t what;
  bool stays;
  // When set, the status must be a failure with exactly this text; when null, no failure may be
  // shown.
  const char* status;  // the failure shown; null: none
};

void PrintTo(const throw_case_t& c, std::ostream* os) { *os << c.name; }

class CanvasChildThrows : public SubsystemCanvas, public ::testing::WithParamInterface<throw_case_t> {};

// The throwing block sits in slot 1, body centre (135, 17); posted tasks are drained before
// checking so a removal or status set through a task is seen, and no navigation may be asked for.
TEST_P(CanvasChildThrows, OnlyRemoveBlockDeletesTheChild) {
  const throw_case_t& c = GetParam();
  add<TestBlock>(1, 1);
  std::weak_ptr<ThrowingBlock> thrower = add<ThrowingBlock>(c.what);
  add<TestBlock>(1, 1);
  double_click(pitch + body_x, body_y);
  selkar::tasks::drain();
  EXPECT_EQ(!thrower.expired(), c.stays);
  EXPECT_EQ(canvas().children.size(), c.stays ? 3u : 2u);
  if (c.status != nullptr) {
    EXPECT_EQ(selkar::Status::kind(), selkar::Status::kind_t::fail);
    EXPECT_EQ(selkar::Status::text(), c.status);
  } else {
    EXPECT_NE(selkar::Status::kind(), selkar::Status::kind_t::fail);
  }
  EXPECT_EQ(requests, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Canvas, CanvasChildThrows,
    ::testing::Values(throw_case_t{"RuntimeError", throws_t::runtime, true, "Block refresh failed."},
                      throw_case_t{"RemoveBlock", throws_t::remove, false, nullptr},
                      throw_case_t{"OtherControl", throws_t::other_control, true, "Something else"}),
    [](const auto& info) { return std::string(info.param.name); });

class CanvasNavigation : public SubsystemCanvas, public ::testing::WithParamInterface<bool> {};

// The nested subsystem sits in slot 1, and (150, 50) lies on it; entering works in read-only
// canvases as well and removes no child.
TEST_P(CanvasNavigation, DoubleClickOnANestedSubsystemEntersIt) {
  canvas().read_only = GetParam() ? 1 : 0;
  add<TestBlock>(1, 1);
  auto nested = add<tb3::ViewBlockSubSys>();
  double_click(pitch + 50.0f, 50.0f);
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(entered, nested);
  ASSERT_EQ(canvas().children.size(), 2u);
  // A double click on a plain block asks for nothing.
  double_click(body_x, body_y);
  EXPECT_EQ(requests, 1);
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasNavigation, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ReadOnly" : "Editable"; });

class CanvasShown : public SubsystemCanvas, public ::testing::WithParamInterface<bool> {};

// Hidden, nothing is drawn, whatever the children. Shown, each block adds (one_block - empty)
// vertices, so two blocks alone give 2 * one_block - empty; anything beyond that comes from the
// link.
TEST_P(CanvasShown, DrawsBlocksAndLinksOnlyWhenShown) {
  placement.shown = GetParam() ? 1 : 0;
  frame();
  const int empty = drawn_vertices;
  add<TestBlock>(1, 1);
  frame();
  const int one_block = drawn_vertices;
  add<TestBlock>(1, 1);
  canvas().links.links.push_back({canvas().children[0].get(), canvas().children[1].get(), 0, 0, {{66, 17}, {103, 17}}});
  frame();
  if (GetParam()) {
    EXPECT_GT(one_block, empty);
    EXPECT_GT(drawn_vertices, 2 * one_block - empty);
  } else {
    EXPECT_EQ(drawn_vertices, empty);
    EXPECT_EQ(one_block, empty);
  }
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasShown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Shown" : "Hidden"; });

TEST_F(SubsystemCanvas, DeletingTheSourceOfALinkBeingDrawnEndsTheLink) {
  add<TestBlock>(1, 1);
  add<TestBlock>(1, 1);
  std::weak_ptr<tb3::ViewBlock> source = canvas().children[0];
  // Press on the output port of the first block and drag towards the second.
  move(66.5f, body_y);
  imgui.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  move(90.0f, body_y);
  ASSERT_EQ(canvas().links.pending.source, source.lock().get());
  // Deleting the source while the drag is still held must clear the pending link's source rather
  // than leave it pointing at the freed block.
  canvas().delete_block(0);
  EXPECT_TRUE(source.expired());
  EXPECT_EQ(canvas().links.pending.source, nullptr);
  // After the deletion the second block is children[0]; releasing over its input port must still
  // create no link.
  move(canvas().children[0]->properties->x + 3.5f, body_y);
  imgui.mouse_button(ImGuiMouseButton_Left, false);
  frame();
  frame();
  EXPECT_TRUE(canvas().links.links.empty());
}

TEST_F(SubsystemCanvas, LinkDrawnBetweenTwoBlocksIsKeptAndDrawn) {
  add<TestBlock>(1, 1);
  add<TestBlock>(1, 1);
  // Press on the first block's output port, drag past the gap, and release on the second block's
  // input port at x = 103.5.
  move(66.5f, body_y);
  imgui.mouse_button(ImGuiMouseButton_Left, true);
  frame();
  move(90.0f, body_y);
  move(pitch + 3.5f, body_y);
  imgui.mouse_button(ImGuiMouseButton_Left, false);
  frame();
  ASSERT_EQ(canvas().links.links.size(), 1u);
  const tb3::link_t& l = canvas().links.links[0];
  EXPECT_EQ(l.source, canvas().children[0].get());
  EXPECT_EQ(l.destination, canvas().children[1].get());
  // A finished link clears the pending path, so no half-drawn link lingers on the next frame.
  EXPECT_TRUE(canvas().links.pending.path.empty());
  // The canvas installed itself as the editor context.
  EXPECT_EQ(&tb3::editor(), static_cast<tb3::EditorContext*>(&canvas()));
}

}  // namespace
