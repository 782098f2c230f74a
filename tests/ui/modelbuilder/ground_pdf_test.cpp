// "Export To PDF" of the model canvas, read back with poppler: the page is
// the bounding box of the blocks and their names grown by 32 with the box's
// corner at the page's origin, every name is whole on it, and the failures
// leave no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>

#include "platform/os/child_process.h"
#include "tests/support/page_readback.h"
#include "tests/support/recording_painter.h"
#include "tests/support/temp_home.h"
#include "tests/ui/modelbuilder/ground_frames.h"
#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/charts/painter_imgui.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_rules.h"
#include "ui/modelbuilder/view_block.h"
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
// One line of the canvas's text: the page draws names as the screen does.
constexpr double screen_line = 15.0;

struct word_box_t {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// Where pdftotext finds `word` on the first page, in points.
std::optional<word_box_t> word_box(const fs::path& pdf, const std::string& word) {
  const auto result = ombrix::os::run_and_collect("pdftotext", {"-bbox", pdf.string(), "-"});
  // The word taken literally: numbers hold '.' and '+'.
  const std::string literal = std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                           literal + "</word>");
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
  EXPECT_LT(name->y_max, (34 + margin + screen_line) * pt);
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
  EXPECT_LT(name->y_max, (34 + margin + screen_line) * pt);
}

// A block showing a number in a narrow room: a display's value after a run, or
// a constant's expression.
struct screen_text_case_t {
  const char* name;
  const char* type;
  double value;            // handed to a display
  const char* expression;  // of a constant
};

void PrintTo(const screen_text_case_t& c, std::ostream* os) { *os << c.name; }

class GroundPdfScreenTexts : public GroundPdf, public ::testing::WithParamInterface<screen_text_case_t> {};

// The page prints the texts the canvas shows, where it shows them, and the
// value clear of the input port.
TEST_P(GroundPdfScreenTexts, ArePrintedAsTheCanvasShowsThem) {
  const screen_text_case_t& c = GetParam();
  constexpr double block_x = 100;
  constexpr double block_y = 50;
  auto block = drop(current(), c.type, block_x, block_y);
  if (c.expression != nullptr) {
    block->properties->properties["expression"].value = var_t(c.expression);
    block->update_from_properties();
  } else {
    block->set_value(0, var_t(c.value));
  }
  // The screen: the canvas's painter measures, a recording painter keeps the texts.
  selkar::gfx::PainterImGui screen(0.0, 0.0, 1.0, 1.0);
  ombrix::test::RecordingPainter recorded;
  recorded.large = screen.font_size_large();
  recorded.medium = screen.font_size_medium();
  recorded.small = screen.font_size_small();
  recorded.measure = [&screen](std::string_view text) {
    screen.use_font_small();
    return screen.measure_text(text);
  };
  block->draw(recorded);
  const auto texts = recorded.of("text");
  ASSERT_EQ(texts.size(), 2u);  // the label, then the name

  dialogs->answers.push_back(selkar::dialogs::paths_t{folder / c.name});
  ground.on_pdf();
  const fs::path pdf = folder / (std::string(c.name) + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const auto info = ombrix::test::pdf_info(pdf);
  double width = 0, height = 0;
  ASSERT_EQ(std::sscanf(info.at("Page size").c_str(), "%lf x %lf", &width, &height), 2);
  // The page's units: the left of the block or of its name, at the margin.
  const double left = std::min(block_x, texts[1].args.at(0));
  const double page_margin = selkar::gfx::margin_for(width / pt, height / pt);
  const std::string words = ombrix::test::pdf_text(pdf);
  for (const auto& text : texts) {
    const auto box = word_box(pdf, text.text);
    ASSERT_TRUE(box.has_value()) << "\"" << text.text << "\" is not on the page: " << words;
    EXPECT_NEAR(box->x_min, (text.args.at(0) - left + page_margin) * pt, 1.0) << text.text;
  }
  // The label starts right of the input port's square.
  const auto label = word_box(pdf, texts[0].text);
  ASSERT_TRUE(label.has_value());
  const double port_right = block_x + (block->properties->n_in > 0 ? tb3::grid() : 0.0);
  EXPECT_GE(label->x_min, (port_right - left + page_margin) * pt - 0.1) << texts[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GroundPdfScreenTexts,
    ::testing::Values(screen_text_case_t{"tiny_value", "display", 1.5e-300, nullptr},
                      screen_text_case_t{"large_negative_value", "display", -2.5e20, nullptr},
                      screen_text_case_t{"long_negative_value", "display", -123456.789, nullptr},
                      screen_text_case_t{"small_expression", "constant", 0.0, "3.93e-15"}),
    [](const auto& info) { return std::string(info.param.name); });

struct names_case_t {
  const char* name;
  float bottom;  // y of the lowest block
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
