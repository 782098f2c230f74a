// "Export To PDF" of the model canvas, read back with poppler: the page is
// the bounding box of the blocks and their names grown by 32 with the box's
// corner at the page's origin, every name is whole on it, and the failures
// leave no file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "platform/os/child_process.h"
#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/ground_frames.h"
#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/charts/painter_pdf.h"
#include "ui/shell/status.h"

namespace tb3 = selkar::tb3;
namespace fs = std::filesystem;
using ombrix::test::drop;
using ombrix::test::GroundFrames;
using Kind = selkar::Status::kind_t;

namespace {

// The page's margin for a 232 x 102 surface (1 % of the larger side).
constexpr double margin = 2.32;
constexpr double pt = selkar::gfx::pdf_points_per_unit;

struct word_box_t {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Where pdftotext finds `word` on the first page, in points.
std::optional<word_box_t> word_box(const fs::path& pdf, const std::string& word) {
  const auto result = ombrix::os::run_and_collect("pdftotext", {"-bbox", pdf.string(), "-"});
  const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" + word +
                           "</word>");
  std::smatch m;
  if (!std::regex_search(result.output, m, pattern)) return std::nullopt;
  return word_box_t{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

class GroundPdf : public GroundFrames {
 protected:
  void SetUp() override {
    GroundFrames::SetUp();
    folder = ombrix::test::scratch_dir("pdf");
  }
  // Blocks spanning x 100..300 and y 50..120, linked.
  void two_blocks() {
    drop(current(), "sin", 100, 50);
    drop(current(), "sin", 230, 86);
    current().links.links.push_back({current().children[0].get(),
                                     current().children[1].get(),
                                     0,
                                     0,
                                     {{170, 67}, {200, 67}, {200, 103}, {230, 103}}});
  }
  fs::path folder;
};

TEST_F(GroundPdf, ThePageIsTheBoundingBoxPlus32WithTheNamesOnIt) {
  two_blocks();
  frame();
  dialogs->answers.push_back(selkar::dialogs::paths_t{folder / "diagram.png"});
  ImVec2 button{};
  ASSERT_TRUE(find_button(tb3::Ground::export_pdf, button));
  click(button.x, button.y);

  const fs::path pdf = folder / "diagram.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(folder / "diagram.png"));
  EXPECT_EQ(selkar::Status::kind(), Kind::done);
  EXPECT_EQ(selkar::Status::text(), "Saved to " + pdf.string() + ".");

  ASSERT_EQ(dialogs->requests.size(), 1u);
  const auto& request = dialogs->requests[0];
  EXPECT_EQ(request.kind, "save");
  ASSERT_EQ(request.filter.size(), 2u);
  EXPECT_EQ(request.filter[0].description, "All Files (*)");
  EXPECT_EQ(request.filter[0].pattern, "*");
  EXPECT_EQ(request.filter[1].description, "Portable Document Format (*.pdf)");
  EXPECT_EQ(request.filter[1].pattern, "*.pdf");
  EXPECT_EQ(request.filter_index, 2);

  const auto info = ombrix::test::pdf_info(pdf);
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &width, &height), 2) << info.at("Page size");
  // The names are narrower than the blocks; sin1's hangs below the lowest block.
  EXPECT_NEAR(width, 232 * pt, 0.01);
  EXPECT_GT(height, 102 * pt + 1.0);
  EXPECT_LT(height, 120 * pt);
  const auto lowest = word_box(pdf, "sin1");
  ASSERT_TRUE(lowest.has_value());
  EXPECT_LT(lowest->y_max, height - (32 - margin) * pt + 1.0);
  EXPECT_EQ(info.at("Pages"), "1");
  EXPECT_EQ(info.at("PDF version"), "1.5");

  const std::string text = ombrix::test::pdf_text(pdf);
  EXPECT_NE(text.find("sin0"), std::string::npos) << text;
  EXPECT_NE(text.find("sin1"), std::string::npos) << text;
  // sin0's name is centred under the block at the box's corner: x 0..70 from
  // the page's origin, below y 34.
  const auto name = word_box(pdf, "sin0");
  ASSERT_TRUE(name.has_value());
  EXPECT_NEAR((name->x_min + name->x_max) / 2, (35 + margin) * pt, 1.0);
  EXPECT_GT(name->y_min, (34 + margin) * pt - 1.0);
  EXPECT_LT(name->y_max, (34 + margin + 12) * pt);
}

TEST_F(GroundPdf, ThePageFollowsTheBlocksWhereverTheySit) {
  // The same two blocks 1000 further right and down give the same page.
  drop(current(), "sin", 1100, 1050);
  drop(current(), "sin", 1230, 1086);
  dialogs->answers.push_back(selkar::dialogs::paths_t{folder / "far"});
  ground.on_pdf();
  const fs::path pdf = folder / "far.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const auto info = ombrix::test::pdf_info(pdf);
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &width, &height), 2);
  EXPECT_NEAR(width, 232 * pt, 0.01);
  EXPECT_GT(height, 102 * pt + 1.0);
  EXPECT_LT(height, 120 * pt);
  const auto name = word_box(pdf, "sin0");
  ASSERT_TRUE(name.has_value());
  EXPECT_NEAR((name->x_min + name->x_max) / 2, (35 + margin) * pt, 1.0);
  EXPECT_LT(name->y_max, (34 + margin + 12) * pt);
}

struct names_case_t {
  const char* name;
  float bottom;  // y of the lowest block; the page's font grows with its height
  const char* left_name;
  const char* bottom_name;
};

void PrintTo(const names_case_t& c, std::ostream* os) { *os << c.name; }

class GroundPdfNames : public GroundPdf, public ::testing::WithParamInterface<names_case_t> {};

// A name wider than its block at the left edge, and one under the lowest
// block, print whole inside the page.
TEST_P(GroundPdfNames, PrintWholeInsideThePage) {
  const names_case_t& c = GetParam();
  drop(current(), "sinewave", 100, 50)->properties->name = c.left_name;
  drop(current(), "sin", 300, 120);
  drop(current(), "display", 200, c.bottom)->properties->name = c.bottom_name;
  dialogs->answers.push_back(selkar::dialogs::paths_t{folder / c.name});
  ground.on_pdf();
  const fs::path pdf = folder / (std::string(c.name) + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const auto info = ombrix::test::pdf_info(pdf);
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &width, &height), 2);
  for (const char* word : {c.left_name, c.bottom_name}) {
    const auto box = word_box(pdf, word);
    ASSERT_TRUE(box.has_value()) << word << ": " << ombrix::test::pdf_text(pdf);
    EXPECT_GE(box->x_min, 0.0) << word;
    EXPECT_LE(box->x_max, width) << word;
    EXPECT_GE(box->y_min, 0.0) << word;
    EXPECT_LE(box->y_max, height) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GroundPdfNames,
                         ::testing::Values(names_case_t{"small_page", 150, "sinewave1_of_the_model", "display"},
                                           names_case_t{"tall_page", 900, "sinewave1_of_the_model",
                                                        "display_of_the_sum"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct failure_case_t {
  const char* name;
  bool blocks;
  std::optional<std::string> answer;  // relative to the scratch folder; none: cancelled
  Kind kind;
  const char* text_start;  // of the status text; null: no message
  std::size_t requests;
};

void PrintTo(const failure_case_t& c, std::ostream* os) { *os << c.name; }

class GroundPdfFailure : public GroundPdf, public ::testing::WithParamInterface<failure_case_t> {};

TEST_P(GroundPdfFailure, LeavesNoFile) {
  const failure_case_t& c = GetParam();
  if (c.blocks) two_blocks();
  if (c.answer) {
    dialogs->answers.push_back(selkar::dialogs::paths_t{folder / *c.answer});
  } else {
    dialogs->answers.push_back(std::nullopt);
  }
  ground.on_pdf();
  EXPECT_EQ(dialogs->requests.size(), c.requests);
  EXPECT_EQ(selkar::Status::kind(), c.kind);
  if (c.text_start != nullptr) {
    EXPECT_EQ(selkar::Status::text().rfind(c.text_start, 0), 0u) << selkar::Status::text();
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Ground, GroundPdfFailure,
    ::testing::Values(failure_case_t{"EmptySubsystem", false, "empty.pdf", Kind::fail, "Nothing to export.", 0},
                      failure_case_t{"Cancelled", true, std::nullopt, Kind::none, nullptr, 1},
                      failure_case_t{"MissingFolder", true, "missing/diagram.pdf", Kind::fail, "Error writing", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
