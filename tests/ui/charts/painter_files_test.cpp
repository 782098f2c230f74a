// What the file painters write: PDF pages read back with poppler, PNG pages
// and their names, and the errors of exports that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "tests/support/page_readback.h"
#include "tests/support/temp_home.h"
#include "tests/ui/charts/painter_test_support.h"
#include "ui/charts/output_file.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_png.h"
#include "ui/shell/fonts.h"

namespace selkar::gfx {
namespace {

namespace fs = std::filesystem;
using ombrix::test::background_pixel;
using ombrix::test::ExportTheme;
using ombrix::test::pdf_info;
using ombrix::test::pdf_text;
using ombrix::test::pixel_of;
using ombrix::test::read_file;
using ombrix::test::read_png;
using ombrix::test::run_unprivileged;
using ombrix::test::scratch_dir;
using ombrix::test::write_file;

// Opaque red and white. Red pixels read back are matched with pixel_of(1, 0, 0).
constexpr rgba_t red{1, 0, 0, 1};
constexpr rgba_t white{1, 1, 1, 1};
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// directory_iterator gives no set order, so the names are sorted before they are compared with an
// expected list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How a two-page document is ended.
enum class ending_t { destructor, finish, finish_then_destructor_twice };

// ending picks how the document is ended; theme sets the export theme for the whole row.
struct pdf_case_t {
  const char* name;
  ending_t ending;
  std::int32_t theme;
};

class PdfDocument : public ::testing::TestWithParam<pdf_case_t> {};

TEST_P(PdfDocument, TwoA4PagesWithTheStamp) {
  const auto& c = GetParam();
  ExportTheme theme(c.theme);
  const auto path = scratch_dir("pdf") / "report.pdf";
  {
    // 840 x 1188 page units read back as A4. The area is set alike on both pages, so each page's
    // text lands in the same place.
    PainterPDF painter(path, 840, 1188);
    painter.set_area(0, 0, 820, 400);
    painter.use_font_large();
    painter.text(red, 10, 10, "First page");
    painter.line(red, 0, 100, 800, 100, 2);
    painter.new_page();
    painter.set_area(0, 0, 820, 400);
    painter.text(red, 10, 10, "Second page");
    if (c.ending != ending_t::destructor) painter.finish();
    // A second finish and a new_page after finish must add no page, so the file still holds
    // exactly two.
    if (c.ending == ending_t::finish_then_destructor_twice) {
      painter.finish();
      painter.new_page();
    }
  }
  const auto info = pdf_info(path);
  EXPECT_EQ(info.at("Pages"), "2");
  EXPECT_EQ(info.at("PDF version"), "1.5");
  EXPECT_EQ(info.at("Creator"), "24.12.0");
  EXPECT_NE(info.at("Page size").find("(A4)"), std::string::npos) << info.at("Page size");
  // report.pdf is the only file in the folder, so writing leaves nothing else beside it.
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"report.pdf"});
  const auto first = pdf_text(path, 1);
  const auto second = pdf_text(path, 2);
  // Each page carries the version stamp, found in that page's extracted text.
  EXPECT_NE(first.find("ombrix 24.12.0"), std::string::npos) << first;
  EXPECT_NE(second.find("ombrix 24.12.0"), std::string::npos) << second;
  EXPECT_NE(first.find("First page"), std::string::npos) << first;
  // The first page's text must not hold the second page's text, so new_page really starts a new
  // page.
  EXPECT_EQ(first.find("Second page"), std::string::npos) << first;
  EXPECT_NE(second.find("Second page"), std::string::npos) << second;
}

// The rows mix the three endings with both themes.
INSTANTIATE_TEST_SUITE_P(Table, PdfDocument,
                         ::testing::Values(pdf_case_t{"EndedByTheDestructor", ending_t::destructor, 0},
                                           pdf_case_t{"EndedByFinish", ending_t::finish, 1},
                                           pdf_case_t{"FinishIsFinal", ending_t::finish_then_destructor_twice, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PdfDocument, PageOfOtherSizeIsScaledFromPageUnits) {
  const auto path = scratch_dir("pdf") / "wide.pdf";
  { PainterPDF painter(path, 1188, 840); }
  const auto info = pdf_info(path);
  EXPECT_EQ(info.at("Pages"), "1");
  // 1188 x 840 units come out as 841.89 x 595.276 points, a landscape A4. So 840 units map to
  // 595.276 points, about 0.7087 points per unit.
  EXPECT_NE(info.at("Page size").find("841.89 x 595.276 pts"), std::string::npos) << info.at("Page size");
}

TEST(PdfDocument, NameThatIsNotUtf8IsKeptByteForByte) {
  const auto folder = scratch_dir("pdf");
  // The file name holds bytes that are not valid UTF-8.
  const auto path = folder / "r\xe9sum\xe9 \xff.pdf";
  { PainterPDF painter(path, 840, 1188); }
  // The folder holds a name with the very same bytes, so no conversion or replacement took place.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"r\xe9sum\xe9 \xff.pdf"});
  EXPECT_EQ(pdf_info(path).at("Pages"), "1");
}

class PngPages : public ::testing::TestWithParam<std::string> {};

TEST_P(PngPages, OneFilePerPageNamedWithTheCounter) {
  const auto folder = scratch_dir("out");
  // The parameter is the file name: one with an extension, one without, and one with a dot inside
  // the stem.
  const auto base = folder / GetParam();
  {
    PainterPNG painter(base, 300, 200);
    // Before any new_page, the current page goes to the base path itself.
    EXPECT_EQ(painter.current_path(), base);
    painter.new_page();
    painter.fill_rectangle(red, 0, 0, 50, 50);
    painter.new_page();
    // Two new_page calls raise the counter to 2, while base_path stays the name given.
    EXPECT_EQ(painter.counter(), 2u);
    EXPECT_EQ(painter.base_path(), base);
  }
  const auto stem = base.stem().string();
  const auto ext = base.extension().string();
  // Later pages put _1 and _2 between the stem and the extension: v1.2.png gives v1.2_1.png, and
  // name gives name_1.
  const std::vector<std::string> pages = {stem + ext, stem + "_1" + ext, stem + "_2" + ext};
  auto sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names_in(folder), sorted);
  const auto bg = background_pixel(0);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const auto image = read_png(folder / pages[k]);
    EXPECT_EQ(image.width, 300);
    EXPECT_EQ(image.height, 200);
    // Only the second page holds the square: each page starts blank.
    EXPECT_EQ(image.at(20, 20) == pixel_of(1, 0, 0), k == 1) << pages[k];
    // A corner far from the square stays background on every page.
    EXPECT_EQ(image.at(250, 150), bg);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PngPages, ::testing::Values("pages.png", "name", "v1.2.png"));

TEST(PngPages, EachPageIsWrittenOnce) {
  const auto folder = scratch_dir("once");
  {
    PainterPNG painter(folder / "pages.png", 100, 100);
    // finish writes the first page to pages.png. Removing that file lets the next steps show
    // whether the page is written again.
    painter.finish();
    ASSERT_TRUE(fs::exists(folder / "pages.png"));
    fs::remove(folder / "pages.png");
    painter.new_page();  // the first page is already finished
    EXPECT_FALSE(fs::exists(folder / "pages.png"));
    // The second page's finish writes pages_1.png.
    painter.finish();
    ASSERT_TRUE(fs::exists(folder / "pages_1.png"));
    fs::remove(folder / "pages_1.png");
  }  // nor is the last written again by the destructor
  // An empty folder proves that neither new_page nor the destructor wrote a finished page a second
  // time.
  EXPECT_TRUE(names_in(folder).empty());
}

TEST(PngPages, SizeIsTruncatedToWholePixels) {
  const auto path = scratch_dir("size") / "p.png";
  { PainterPNG painter(path, 100.9, 50.2); }
  const auto image = read_png(path);
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.height, 50);
}

TEST(PngPages, SameDrawingGivesTheSameBytes) {
  const auto folder = scratch_dir("same");
  const auto draw = [](const fs::path& path) {
    PainterPNG painter(path, 420, 360);
    painter.set_area(10, 10, 300, 200);
    painter.use_font_large();
    // The drawing mixes a line break, brackets, a multi-byte UTF-8 sequence, a mono line and
    // several primitives, so all of these feed the bytes.
    painter.text(red, 5, 5, "Speed [m/s]\n\xce\x94t = 0.25");
    painter.use_font_mono();
    painter.text(white, 5, 120, "0123456789");
    painter.fill_pie(red, 200, 100, 40, 0.3, 2.2);
    painter.dashed_line(white, 0, 190, 300, 190, 1);
    painter.circle(white, 250, 50, 20, 1.5);
  };
  draw(folder / "a.png");
  draw(folder / "b.png");
  const auto a = read_file(folder / "a.png");
  ASSERT_FALSE(a.empty());
  // The two files must match byte for byte, so the output depends only on the drawing.
  EXPECT_EQ(a, read_file(folder / "b.png"));
}

struct size_case_t {
  double width;
  double height;
};

class PngSize : public ::testing::TestWithParam<size_case_t> {};

TEST_P(PngSize, OutsideTheImageLimitsIsAnErrorNamingThePath) {
  const auto path = scratch_dir("sizes") / "big.png";
  try {
    PainterPNG painter(path, GetParam().width, GetParam().height);
    // Reaching this line means the constructor accepted the size.
    FAIL() << "no error";
  } catch (const output_error_t& error) {
    EXPECT_EQ(error.path(), path);
    EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    // The message must name both the path and the accepted range.
    EXPECT_NE(std::string(error.what()).find("1..32767"), std::string::npos) << error.what();
  }
  // No file is left behind for a rejected size.
  EXPECT_FALSE(fs::exists(path));
}

// The rows are: zero width, a height of 0.9 that cuts down to 0, one past 32767, far too high,
// negative, and NaN.
INSTANTIATE_TEST_SUITE_P(Table, PngSize,
                         ::testing::Values(size_case_t{0, 10}, size_case_t{10, 0.9}, size_case_t{32768, 10},
                                           size_case_t{10, 1e12}, size_case_t{-5, 10}, size_case_t{nan, 10}));

TEST(PngSize, LimitsThemselvesAreAccepted) {
  const auto path = scratch_dir("sizes") / "edge.png";
  { PainterPNG painter(path, 32767, 1); }
  EXPECT_EQ(read_png(path).width, 32767);
  { PainterPNG painter(path, 1, 1); }
  EXPECT_EQ(read_png(path).height, 1);
}

// Selects which painter export_page and the tables use.
enum class kind_t { pdf, png };

// A re-export over an earlier one: written beside it and renamed over it, so
// the earlier file's own bytes (still reachable through a hard link) are never
// written, and a symbolic link stays while the file it leads to is replaced.
struct replace_case_t {
  const char* name;
  kind_t kind;
  bool linked;
};

class Replace : public ::testing::TestWithParam<replace_case_t> {};

// Draws a page of the given size to the path.
void export_page(kind_t kind, const fs::path& path, double width, double height) {
  // Each painter is finished explicitly, and its destructor then runs at the end of the branch.
  if (kind == kind_t::pdf) {
    PainterPDF painter(path, width, height);
    painter.finish();
  } else {
    PainterPNG painter(path, width, height);
    painter.finish();
  }
}

TEST_P(Replace, TheEarlierFileIsNeverWrittenAndALinkStays) {
  const auto& c = GetParam();
  const auto folder = scratch_dir("replace");
  const fs::path real = folder / "real" / (c.kind == kind_t::pdf ? "page.pdf" : "page.png");
  fs::create_directories(real.parent_path());
  // When linked is set, target is a symbolic link in folder holding the relative path real/page.*,
  // so the export goes through the link to real.
  const fs::path target = c.linked ? folder / real.filename() : real;
  if (c.linked) fs::create_symlink(fs::path("real") / real.filename(), target);
  export_page(c.kind, target, 840, 1188);
  // earlier holds the bytes of the first export, a portrait 840 x 1188 page.
  const std::string earlier = read_file(real);
  ASSERT_FALSE(earlier.empty());
  // The hard link shares real's file. If the second export wrote into that file, the contents seen
  // through earlier would change.
  fs::create_hard_link(real, folder / "earlier");
  // The second export is landscape, so its result can be told apart from the first.
  export_page(c.kind, target, 1188, 840);
  EXPECT_EQ(read_file(folder / "earlier"), earlier);
  if (c.kind == kind_t::pdf) {
    // real now holds the landscape page, while earlier still holds the portrait one.
    EXPECT_NE(pdf_info(real).at("Page size").find("841.89 x 595.276 pts"), std::string::npos);
  } else {
    EXPECT_EQ(read_png(real).width, 1188);
  }
  EXPECT_EQ(fs::is_symlink(target), c.linked);
  if (c.linked) EXPECT_EQ(fs::read_symlink(target), fs::path("real") / real.filename());
  // No entry with .tmp- in its name may remain anywhere under the folder.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// Each painter kind is written both directly and through a symbolic link.
INSTANTIATE_TEST_SUITE_P(Table, Replace,
                         ::testing::Values(replace_case_t{"Pdf", kind_t::pdf, false},
                                           replace_case_t{"Png", kind_t::png, false},
                                           replace_case_t{"PdfThroughALink", kind_t::pdf, true},
                                           replace_case_t{"PngThroughALink", kind_t::png, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unwritable targets: each row makes its target and says what must be left.
struct unwritable_case_t {
  // make builds the target inside folder and returns the path to export to.
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;
  bool existing;  // the target exists before and must be left as it was
};

// Pairs a target with the painter kind it is tried with.
struct unwritable_row_t {
  unwritable_case_t target;
  kind_t kind;
};

class Unwritable : public ::testing::TestWithParam<unwritable_row_t> {};

TEST_P(Unwritable, ThrowsAnErrorNamingThePathAndLeavesNoFile) {
  const auto& row = GetParam();
  // Let the unprivileged user reach the folder; only the row's own rule stops it.
  fs::permissions(ombrix::test::home(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const auto folder = scratch_dir("target");
  const auto path = row.target.make(folder);
  // The contents are read before the export so an existing target can later be checked as
  // untouched.
  const std::string before = row.target.existing ? read_file(path) : "";
  // The lambda returns 0 only for an output_error_t naming the exact path; outcome is compared
  // with 0 below.
  const int outcome = run_unprivileged([&] {
    try {
      if (row.kind == kind_t::pdf) {
        // The PDF painter is only built and destroyed, while the PNG painter is also finished
        // explicitly.
        PainterPDF painter(path, 840, 1188);
      } else {
        PainterPNG painter(path, 100, 100);
        painter.finish();
      }
      return 1;
    } catch (const output_error_t& error) {
      // Both error.path() and the message must name the path.
      const bool named = error.path() == path && std::string(error.what()).find(path.string()) != std::string::npos;
      return named ? 0 : 2;
    }
  });
  EXPECT_EQ(outcome, 0) << "1: no error, 2: the error does not name the path";
  if (row.target.existing) {
    EXPECT_EQ(read_file(path), before);
  } else {
    EXPECT_FALSE(fs::exists(path));
  }
  // Owner access is given back on the folder and everything below it, undoing the read-only rows.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
}

const unwritable_case_t unwritable_targets[] = {
    {"ReadOnlyFolder",
     [](const fs::path& folder) {
       // The folder loses write permission but stays readable and searchable.
       fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       return folder / "page";
     },
     false},
    {"ReadOnlyFile",
     [](const fs::path& folder) {
       write_file(folder / "page", "kept");
       // The existing file is read-only while its folder stays writable, and its kept contents
       // must stay as they were.
       fs::permissions(folder / "page", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       return folder / "page";
     },
     true},
    {"MissingFolder", [](const fs::path& folder) { return folder / "missing" / "page"; }, false},
    {"FolderIsAFile",
     [](const fs::path& folder) {
       write_file(folder / "file", "kept");
       // This returns a path whose parent is a regular file, so the page cannot be created there.
       return folder / "file" / "page";
     },
     false},
};

// MissingFolder is tried only with PDF, and FolderIsAFile only with PNG.
INSTANTIATE_TEST_SUITE_P(Table, Unwritable,
                         ::testing::Values(unwritable_row_t{unwritable_targets[0], kind_t::pdf},
                                           unwritable_row_t{unwritable_targets[0], kind_t::png},
                                           unwritable_row_t{unwritable_targets[1], kind_t::pdf},
                                           unwritable_row_t{unwritable_targets[1], kind_t::png},
                                           unwritable_row_t{unwritable_targets[2], kind_t::pdf},
                                           unwritable_row_t{unwritable_targets[3], kind_t::png}),
                         [](const auto& info) {
                           return std::string(info.param.target.name) +
                                  (info.param.kind == kind_t::pdf ? "Pdf" : "Png");
                         });

struct font_case_t {
  const char* name;
  // file points at one of the font path strings in Fonts; the test changes that string and then
  // puts it back.
  std::string* file;
};

class MissingFont : public ::testing::TestWithParam<font_case_t> {};

TEST_P(MissingFont, IsAnErrorNamingTheFileAndWritesNothing) {
  std::string& file = *GetParam().file;
  const std::string saved = file;
  const auto folder = scratch_dir("fonts");
  // Points the font at a file that does not exist in the scratch folder.
  file = (folder / "DejaVuMissing.ttf").string();
  for (const auto& target : {folder / "a.pdf", folder / "a.png"}) {
    try {
      if (target.extension() == ".pdf") {
        PainterPDF painter(target, 840, 1188);
      } else {
        PainterPNG painter(target, 100, 100);
      }
      ADD_FAILURE() << "no error for " << target;
    } catch (const trenka::exc::error_t& error) {
      // The error must name the missing font file.
      EXPECT_NE(std::string(error.what()).find(file), std::string::npos) << error.what();
    }
  }
  file = saved;
  // Neither painter left a file when its font could not be loaded.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

// One row is for the text font and one for the mono font.
INSTANTIATE_TEST_SUITE_P(Table, MissingFont,
                         ::testing::Values(font_case_t{"Text", &Fonts::text_file},
                                           font_case_t{"Mono", &Fonts::mono_file}),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that takes no data: the file opens, the writing fails.
TEST(FullDevice, WritingFailsWithAnErrorAndTheDeviceStays) {
  const fs::path full = "/dev/full";
  struct stat status {};
  // The test is skipped where /dev/full is absent or is not a character device.
  if (::stat(full.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) GTEST_SKIP() << "no /dev/full";
  EXPECT_THROW(
      {
        PainterPNG painter(full, 200, 200);
        painter.finish();
      },
      output_error_t);
  EXPECT_THROW(
      {
        PainterPDF painter(full, 840, 1188);
        painter.finish();
      },
      output_error_t);
  // Afterwards /dev/full is still a character device, so the failed exports did not replace it.
  EXPECT_EQ(::stat(full.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

}  // namespace
}  // namespace selkar::gfx
