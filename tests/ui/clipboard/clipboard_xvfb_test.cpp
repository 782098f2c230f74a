// Pages copied to the clipboard as images, on an X server of the test's own:
// xclip reads back the targets and the PNG, a new copy replaces the old, and
// without a display nothing changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/clipboard/clipboard.h"
#include "platform/os/child_process.h"
#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "ui/charts/painter_clip.h"
#include "ui/charts/printer.h"
#include "ui/workspace/export_dialogs.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace fs = std::filesystem;
namespace pn = selkar::tb4::pn;
using ombrix::clipboard::copy_status_t;

namespace {

constexpr int kind_line = 6;

// xclip's answer for a target of the clipboard; empty when it has none.
std::string clipboard_target(const char* target) {
  const auto result =
      ombrix::os::run_and_collect_split("/usr/bin/xclip", {"-selection", "clipboard", "-t", target, "-o"});
  return result.status == 0 ? result.out : std::string();
}

// xclip takes the selection in a forked child that may not have told the X
// server yet when the copy returns: read back until the answer is the wanted
// one, or time runs out (then the last answer is checked).
std::string clipboard_target_when(const char* target, const std::function<bool(const std::string&)>& wanted) {
  constexpr int tries = 400;
  std::string got;
  for (int i = 0; i < tries; ++i) {
    got = clipboard_target(target);
    if (wanted(got)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return got;
}

// Width and height from a PNG's header, or 0 x 0.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  constexpr std::size_t header = 24;
  if (bytes.size() < header || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto at = [&](std::size_t i) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(bytes[i + k]);
    return v;
  };
  return {at(16), at(20)};
}

// The clipboard's PNG once it is one of the given size.
ombrix::test::png_image_t clipboard_png(std::uint32_t width, std::uint32_t height) {
  const std::string png = clipboard_target_when(
      "image/png", [&](const std::string& got) { return png_size(got) == std::pair{width, height}; });
  const fs::path file = ombrix::test::scratch_dir("clip") / "read_back.png";
  std::ofstream(file, std::ios::binary) << png;
  return ombrix::test::read_png(file);
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs on its own X server";
    selkar::tb4::workspace.close_pages();
    pn::report_record().clear();
    selkar::tb4::workspace.new_page("Clip", 0);
    page_ = selkar::tb4::workspace.pages.front().get();
    page_->columns = 2;
    page_->create_chart(1, kind_line);
    page_->create_chart(2, kind_line);
  }
  void TearDown() override { selkar::tb4::workspace.close_pages(); }
  selkar::tb4::ch::Page* page_ = nullptr;
};

TEST_F(Clipboard, PageIsOfferedAsPngOfThePrinterSize) {
  pn::PrinterClip printer(640, 480);
  printer.save_page("clipboard", page_);
  ASSERT_EQ(pn::report_record().size(), 1u);
  EXPECT_TRUE(pn::report_record()[0].done) << pn::report_record()[0].text;
  EXPECT_EQ(pn::report_record()[0].text, "Saved to clipboard.");
  EXPECT_NE(clipboard_target_when("TARGETS", [](const std::string& got) {
              return got.find("image/png") != std::string::npos;
            }).find("image/png"),
            std::string::npos);
  const auto image = clipboard_png(640, 480);
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  // The page's grid: two cells drawn over the background, not a blank image.
  const auto background = image.at(2, 2);
  EXPECT_GT(image.count_not(background, 0, 0, 320, 480), 100);
  EXPECT_GT(image.count_not(background, 320, 0, 640, 480), 100);
}

TEST_F(Clipboard, NewCopyReplacesTheLastAndNoDisplayChangesNothing) {
  pn::PrinterClip(640, 480).save_page("clipboard", page_);
  pn::PrinterClip(300, 200).save_page("clipboard", page_);
  EXPECT_EQ(clipboard_png(300, 200).width, 300);

  const std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  {
    selkar::gfx::PainterClip painter(500, 400);
    EXPECT_EQ(painter.copy(), copy_status_t::no_clipboard);
  }
  pn::PrinterClip(500, 400).save_page("clipboard", page_);
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_FALSE(pn::report_record().back().done);
  EXPECT_EQ(pn::report_record().back().text, "There's no clipboard to copy to.");
  const auto image = clipboard_png(300, 200);
  EXPECT_EQ(image.width, 300);
  EXPECT_EQ(image.height, 200);
}

TEST_F(Clipboard, OneChartIsCopiedAtItsSize) {
  pn::PrinterClip printer(350, 360);
  printer.save_chart("clipboard", page_->charts.front().get());
  EXPECT_TRUE(pn::report_record().back().done);
  const auto image = clipboard_png(350, 360);
  EXPECT_EQ(image.width, 350);
  EXPECT_EQ(image.height, 360);
}

TEST_F(Clipboard, ImageDialogCopiesTheCurrentPageAtThePaperSize) {
  selkar::tb4::current_page = page_;
  selkar::tb4::PopUpImage dialog;
  dialog.show(2, 1, 1000, 600);
  dialog.target.selected = selkar::tb4::target_clipboard;
  dialog.paper.selected = selkar::tb4::paper_a5;
  dialog.orientation.selected = selkar::tb4::orientation_landscape;
  dialog.on_export();
  selkar::tb4::current_page = nullptr;
  ASSERT_FALSE(pn::report_record().empty());
  EXPECT_EQ(pn::report_record().back().text, "Saved to clipboard.");
  const auto image = clipboard_png(840, 592);
  EXPECT_EQ(image.width, 840);
  EXPECT_EQ(image.height, 592);
}

TEST(ClipboardImage, AnyBytesAreHandedOverAsTheyAre) {
  // xclip serves the bytes as given; the call returns once it has read them.
  EXPECT_EQ(ombrix::clipboard::write_png("not a picture"), copy_status_t::copied);
  EXPECT_EQ(clipboard_target_when("image/png", [](const std::string& got) { return got == "not a picture"; }),
            "not a picture");
}

}  // namespace
