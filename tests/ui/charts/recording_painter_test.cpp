// The recording painter that chart tests draw on.
#include "tests/support/recording_painter.h"

#include <gtest/gtest.h>

namespace ombrix::test {
namespace {

using selkar::gfx::rgba_t;

// Each call except set_margins adds one line to the log, in call order: the operation name, then a
// colour written as rgba(r,g,b,a), then its numbers. Text is quoted with its newline kept and,
// after use_font_mono, tagged [mono].
TEST(RecordingPainter, LogsEveryCallWithItsArguments) {
  RecordingPainter painter(400, 300);
  painter.set_margins(5, 5);
  painter.set_area(10, 20, 100, 50);
  painter.use_font_mono();
  painter.text({1, 0, 0, 1}, 2, 3, "a\nb");
  painter.fill_triangle({0, 0, 1, 0.5f}, 1, 2, 3, 4, 5, 6);
  painter.arc({0, 1, 0, 1}, 7, 8, 9, 0, 1.5, 2);
  painter.new_page();
  painter.finish();
  EXPECT_EQ(painter.log(),
            "set_area 10 20 100 50\n"
            "use_font_mono\n"
            "text rgba(1,0,0,1) 2 3 \"a\nb\" [mono]\n"
            "fill_triangle rgba(0,0,1,0.5) 1 2 3 4 5 6\n"
            "arc rgba(0,1,0,1) 7 8 9 0 1.5 2\n"
            "new_page\n"
            "finish\n");
  EXPECT_EQ(painter.count("text"), 1u);
  EXPECT_EQ(painter.of("arc").at(0).args, (std::vector<double>{7, 8, 9, 0, 1.5, 2}));
}

TEST(RecordingPainter, KeepsThePainterState) {
  RecordingPainter painter(400, 300, 1);
  EXPECT_EQ(painter.theme(), 1);
  painter.set_margins(4, 6);
  // The area starts as the whole 400 x 300 page less a margin on each side: 400 - 2 x 4 = 392 and
  // 300 - 2 x 6 = 288.
  EXPECT_EQ(painter.area_width(), 392);
  EXPECT_EQ(painter.area_height(), 288);
  painter.set_area(10, 20, 100, 50);
  // set_area places its origin inside the margins, 4 + 10 = 14 and 6 + 20 = 26, and its width
  // replaces the derived one.
  EXPECT_EQ(painter.origin_x(), 14);
  EXPECT_EQ(painter.origin_y(), 26);
  EXPECT_EQ(painter.area_width(), 100);
}

struct measure_case_t {
  std::string text;
  double width;
  double height;
};

class RecordingMeasure : public ::testing::TestWithParam<measure_case_t> {};

TEST_P(RecordingMeasure, CharactersTimesWidthLinesTimesHeight) {
  RecordingPainter painter;
  painter.char_width = 5;
  painter.line_height = 12;
  const auto size = painter.measure_text(GetParam().text);
  EXPECT_EQ(size.width, GetParam().width);
  EXPECT_EQ(size.height, GetParam().height);
}

// "ab\nabcd" measures as its longest line, 4 x 5 = 20, over two lines, 2 x 12 = 24. Empty text
// still counts as one line, and the last case's three bytes measure as two characters.
INSTANTIATE_TEST_SUITE_P(Table, RecordingMeasure,
                         ::testing::Values(measure_case_t{"", 0, 12}, measure_case_t{"\n", 0, 24},
                                           measure_case_t{"abc", 15, 12}, measure_case_t{"ab\nabcd", 20, 24},
                                           measure_case_t{"\xce\x94t", 10, 12}));

// Queries answered from the test-set fields or the measure callback are still logged, once per
// call.
TEST(RecordingPainter, FontSizesAndMeasuresAreSetByTheTest) {
  RecordingPainter painter;
  painter.large = 30;
  painter.small = 9;
  painter.measure = [](std::string_view text) { return selkar::gfx::extent_t{double(text.size()), 1}; };
  EXPECT_EQ(painter.font_size_large(), 30);
  EXPECT_EQ(painter.font_size_small(), 9);
  EXPECT_EQ(painter.measure_text("four").width, 4);
  EXPECT_EQ(painter.count("font_size_large"), 1u);
  EXPECT_EQ(painter.count("measure_text"), 1u);
}

}  // namespace
}  // namespace ombrix::test
