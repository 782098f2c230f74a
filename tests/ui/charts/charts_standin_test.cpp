// The stand-in kinds' flag word and the printers' reports.
#include "ui/charts/charts_standin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/ilc.h"
#include "tests/support/temp_home.h"
#include "ui/workspace/workspace_standin.h"

namespace ch = selkar::tb4::ch;
namespace pn = selkar::tb4::pn;

namespace {

// Chart kinds handed to the constructor; going by the cases below, kind_line has flag_fit_offered
// from construction and kind_fft does not, while kind_fft has flag_legend_offered.
constexpr int kind_fft = 3;
constexpr int kind_line = 6;

// ------------------------------------------------------------- flag word

struct flag_case_t {
  // Printed as the parameter and, through the naming lambda, used as the test's name, so each must
  // be unique and a valid test name.
  const char* name;
  int type;
  // Bits passed to clear_flag before any set; 0 in cases that start from the word as constructed.
  std::uint64_t cleared_first;
  // Passed to set_flag one call at a time, in order; an empty list checks the word as constructed.
  std::vector<std::uint64_t> sets;
  // Only these bits are compared with want, so other default bits don't affect a case.
  std::uint64_t mask;
  std::uint64_t want;
};

// Lets googletest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const flag_case_t& c, std::ostream* os) { *os << c.name; }

class FlagWord : public ::testing::TestWithParam<flag_case_t> {};

TEST_P(FlagWord, SetFlagKeepsFitKindsExclusive) {
  const flag_case_t& c = GetParam();
  ch::StandinChart chart(1, c.type);
  chart.clear_flag(c.cleared_first);
  // Seeding with the current word makes the return check hold when sets is empty; otherwise it
  // ends as the last set_flag's return, which must equal the final flags.
  std::uint64_t returned = chart.flags;
  for (std::uint64_t bits : c.sets) returned = chart.set_flag(bits);
  EXPECT_EQ(returned, chart.flags);
  EXPECT_EQ(chart.flags & c.mask, c.want);
}

// The cases pin these rules: a fit bit replaces whichever fit bit was on, so linear, exponential,
// linear ends on linear alone; no fit is taken unless flag_fit_offered is set; flag_legend_shown
// sets by itself after being cleared, yet on kind_line, passed together with flag_left_tick_auto,
// it stays clear; and a single cleared bit can be set again.
INSTANTIATE_TEST_SUITE_P(
    Chart, FlagWord,
    ::testing::Values(
        flag_case_t{"FitOnLine", kind_line, 0, {ch::flag_fit_exponential}, ch::flags_fit, ch::flag_fit_exponential},
        flag_case_t{"SecondFitReplacesFirst",
                    kind_line,
                    0,
                    {ch::flag_fit_exponential, ch::flag_fit_polynomial},
                    ch::flags_fit,
                    ch::flag_fit_polynomial},
        flag_case_t{"ThirdFitReplacesSecond",
                    kind_line,
                    0,
                    {ch::flag_fit_linear, ch::flag_fit_exponential, ch::flag_fit_linear},
                    ch::flags_fit,
                    ch::flag_fit_linear},
        flag_case_t{"FitRefusedWithoutFitOffered", kind_fft, 0, {ch::flag_fit_linear}, ch::flags_fit, 0},
        flag_case_t{"FitRefusedWhenOfferCleared",
                    kind_line,
                    ch::flag_fit_offered,
                    {ch::flag_fit_exponential},
                    ch::flags_fit,
                    0},
        flag_case_t{"LegendShownSetsPlainly",
                    kind_fft,
                    ch::flag_legend_shown,
                    {ch::flag_legend_shown},
                    ch::flag_legend_shown,
                    ch::flag_legend_shown},
        flag_case_t{"AlreadySetBitBlocksTheOthers",
                    kind_line,
                    ch::flag_legend_shown,
                    {ch::flag_left_tick_auto | ch::flag_legend_shown},
                    ch::flag_legend_shown,
                    0},
        flag_case_t{"ClearedBitSetsAgain",
                    kind_line,
                    ch::flag_left_limits_auto,
                    {ch::flag_left_limits_auto},
                    ch::flag_left_limits_auto,
                    ch::flag_left_limits_auto},
        flag_case_t{
            "LegendOfferedFromConstruction", kind_fft, 0, {}, ch::flag_legend_offered, ch::flag_legend_offered}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- printers

class Printers : public ::testing::Test {
 protected:
  // The workspace and the report record are process-wide, so each test starts with no pages and an
  // empty record; the report counts below rely on that.
  void SetUp() override {
    selkar::tb4::workspace.close_pages();
    pn::report_record().clear();
  }
  // Pages are closed again so no later test sees this test's pages.
  void TearDown() override { selkar::tb4::workspace.close_pages(); }
};

TEST_F(Printers, PictureFormatsReportNotAvailableAndWriteNothing) {
  selkar::tb4::workspace.new_page("Page", 0);
  const auto dir = ombrix::test::scratch_dir("print");
  pn::PrinterPDF pdf(0, 0);
  pdf.save_all(dir / "a.pdf");
  pn::PrinterPNG png(0, 0);
  // A real chart from the workspace, so the PNG report concerns the format and not the message a
  // null chart gives.
  png.save_chart(dir / "a.png", selkar::tb4::workspace.find_or_create_chart(9, kind_line).get());
  // One report per call, in call order; done is false for both refusals.
  ASSERT_EQ(pn::report_record().size(), 2u);
  EXPECT_FALSE(pn::report_record()[0].done);
  EXPECT_EQ(pn::report_record()[0].text, "Saving to PDF is not available.");
  EXPECT_EQ(pn::report_record()[1].text, "Saving to PNG is not available.");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
}

TEST_F(Printers, MissingChartOrPageIsReported) {
  pn::PrinterPNG png(0, 0);
  // A null chart and a null page each give their own report, in call order.
  png.save_chart("x.png", nullptr);
  png.save_page("x.png", nullptr);
  ASSERT_EQ(pn::report_record().size(), 2u);
  EXPECT_EQ(pn::report_record()[0].text, "There's no active chart to save.");
  EXPECT_EQ(pn::report_record()[1].text, "There's no active page to save.");
}

struct size_case_t {
  const char* name;
  std::size_t charts;
  double columns;
  double want_width;
  double want_height;
};

void PrintTo(const size_case_t& c, std::ostream* os) { *os << c.name; }

class PageSize : public Printers, public ::testing::WithParamInterface<size_case_t> {};

// With 0 for both sizes the PDF printer picks the page from the chart layout: two charts in two
// columns expect a wide 1188 x 840 page, three charts a tall 840 x 1188 one, and an empty page the
// tall size.
TEST_P(PageSize, UnsetSizeFollowsTheRowCount) {
  const size_case_t& c = GetParam();
  selkar::tb4::workspace.new_page("Only", 0);
  ch::Page* page = selkar::tb4::workspace.pages.front().get();
  page->columns = c.columns;
  // Keys 100, 101 and so on keep each chart distinct on the page.
  for (std::size_t i = 0; i < c.charts; ++i) page->create_chart(100 + i, kind_line);
  pn::PrinterPDF pdf(0, 0);
  pdf.save_all(ombrix::test::scratch_dir("size") / "p.pdf");
  // The size is expected to be settled even though the first printer test shows this format
  // reporting that saving is not available.
  EXPECT_EQ(pdf.width, c.want_width);
  EXPECT_EQ(pdf.height, c.want_height);
}

INSTANTIATE_TEST_SUITE_P(Printers, PageSize,
                         ::testing::Values(size_case_t{"OneRow", 2, 2.0, 1188, 840},
                                           size_case_t{"TwoRows", 3, 2.0, 840, 1188},
                                           size_case_t{"EmptyPage", 0, 1.0, 840, 1188}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Printers, ScriptWithoutPagesWritesNoFile) {
  const auto path = ombrix::test::scratch_dir("pyc") / "autosave.py";
  // With no pages the test expects no file and a single report marked done.
  pn::PrinterPYC(0, 0, true, true).save_all(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_EQ(pn::report_record().size(), 1u);
  EXPECT_TRUE(pn::report_record()[0].done);
}

TEST_F(Printers, ScriptWithHostileNamesIsValidPython) {
  // The name holds quotes, a newline, a backslash and text that would end a Python string and
  // begin a statement if written without escaping.
  selkar::tb4::workspace.new_page("it's \"odd\"\n\\x'); import os; ('", 0x1f);
  selkar::tb4::workspace.new_page("Page", 0x20);
  const auto path = ombrix::test::scratch_dir("pyc") / "script.py";
  pn::PrinterPYC(0, 0, true, false).save_all(path);
  const std::string text = ombrix::test::read_file(path);
  // rfind with position 0 matches only at the start, so this checks the first line's prefix.
  EXPECT_EQ(text.rfind("# auto-generated by ombrix 24.12.0 at ", 0), 0u) << text;
  EXPECT_NE(text.find("ombrix.new_page(id=0x1f, name="), std::string::npos) << text;
  EXPECT_NE(text.find("ombrix.set_page(id=0x20, cols=1)\n"), std::string::npos) << text;
  // Python's own parser reads it, and the odd name comes back unchanged.
  const std::string check = std::string(OMBRIX_PYTHON) +
                            " -c \"import ast,sys; t=ast.parse(open(sys.argv[1]).read()); "
                            "n=[k.value.value for s in t.body for k in s.value.keywords if k.arg=='name']; "
                            "sys.exit(0 if n[0]==sys.argv[2] else 3)\" '" +
                            path.string() + "' \"$ODD\"";
  // The odd name reaches Python through $ODD, which the shell expands inside double quotes, so it
  // never appears in the command text; it must be set before std::system starts the shell. The
  // one-liner parses the file with ast, gathers every name= keyword value and exits 0 only if the
  // first equals the original string; a parse error also exits nonzero.
  setenv("ODD", "it's \"odd\"\n\\x'); import os; ('", 1);
  EXPECT_EQ(std::system(check.c_str()), 0) << text;
}

TEST_F(Printers, ScriptThatCannotBeWrittenFailsAndLeavesNothing) {
  // Two pages give save_all something to write, so the failure comes from the path.
  selkar::tb4::workspace.new_page("A", 0);
  selkar::tb4::workspace.new_page("B", 0);
  const auto path = ombrix::test::scratch_dir("pyc") / "missing" / "script.py";
  // The parent directory was never created, so writing fails; the test expects std::system_error,
  // no directory left behind and no report.
  EXPECT_THROW(pn::PrinterPYC(0, 0, true, true).save_all(path), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  EXPECT_TRUE(pn::report_record().empty());
}

}  // namespace
