/*
 * Tests the reader that builds a container from clipboard text, with the platform clipboard
 * replaced by injected text. The Clipboard fixture injects a string and asks the bank for a
 * container. Parameterised suites then check the loaded x and y samples, the header found with the
 * notices printed, text cells turned into tags of the empty source, and the error raised for each
 * failing clipboard state. TearDown clears the injected text so no test sees what an earlier one
 * left.
 */
#include "module/data/readers/reader_clipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/services/tag.h"
#include "platform/clipboard/clipboard.h"
#include "tests/module/data/bank_support.h"
#include "tests/module/data/embedded_python.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;
using ombrix::clipboard::status_t;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Fixture over BankTest whose paste step stands in text for the clipboard; every clipboard suite
// below but the X11 one derives from it.
class Clipboard : public BankTest {
 protected:
  // Clears the injected text before the bank's own teardown, so a later test that reads the
  // clipboard does not get this test's text.
  void TearDown() override {
    ombrix::clipboard::inject_text(std::nullopt);
    BankTest::TearDown();
  }
  // Injects the text as a successful read and returns what create_container_from_clipboard gives:
  // a container, or a null pointer with a Python error left to take.
  std::shared_ptr<Container> paste(std::string text) {
    ombrix::clipboard::inject_text(ombrix::clipboard::text_t{status_t::ok, std::move(text)});
    return rd::bank->create_container_from_clipboard();
  }
};

struct paste_case_t {
  const char* name;
  std::string text;
  std::string column;
  doubles x;
  doubles y;
};

class ClipboardTable : public Clipboard, public ::testing::WithParamInterface<paste_case_t> {};

// Checks the container is registered in the bank under its id, then compares x exactly and y
// sample by sample, where an expected NaN only asks for NaN since NaN never equals itself.
TEST_P(ClipboardTable, LoadsTheColumn) {
  const paste_case_t& c = GetParam();
  auto container = paste(c.text);
  ASSERT_TRUE(container) << take_python_error();
  EXPECT_EQ(rd::bank->containers.count(container->id), 1u);
  auto s = loaded_series(*container, c.column);
  ASSERT_TRUE(s);
  const doubles x = values(s->x), y = values(s->y);
  EXPECT_EQ(x, c.x);
  ASSERT_EQ(y.size(), c.y.size());
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (std::isnan(c.y[i])) {
      EXPECT_TRUE(std::isnan(y[i])) << i;
    } else {
      EXPECT_DOUBLE_EQ(y[i], c.y[i]) << i;
    }
  }
}

// An unterminated last line is dropped, while a short row keeps its place with NaN in the cell it
// lacks. In a hex column 11 beside 0x10 and 0xA is read in base 16 as 17. Clock cells count
// seconds: 13:59:58 is 13·3600 + 59·60 + 58 = 50398. The +01:00 stamp lies 3600 s before the same
// clock read as Z.
const std::vector<paste_case_t> kPastes = {
    {"UnterminatedLastLineIsNotRead", "t\ta\n0\t1\n1\t2\n2\t3", "a", {0, 1}, {1, 2}},
    {"FinalLineFeedReadsEveryLine", "t\ta\n0\t1\n1\t2\n2\t3\n", "a", {0, 1, 2}, {1, 2, 3}},
    {"CrLfEndsTheLastCellAtCr", "t,a,b\r\n0,1,4\r\n1,2,5\r\n2,3,6\r\n", "b", {0, 1, 2}, {4, 5, 6}},
    {"ShortRowGivesNan", "t;a;b\n0;1;4\n1;2;5\n2;3\n", "b", {0, 1, 2}, {4, 5, kNaN}},
    {"LeadingNanKeepsNumbers", "t|a\n0|nan\n1|2\n2|3\n", "a", {0, 1, 2}, {kNaN, 2, 3}},
    {"HexColumn", "t\th\n0\t0x10\n1\t11\n2\t0xA\n", "h", {0, 1, 2}, {16, 17, 10}},
    {"LeadingNaKeepsNumbers", "t,a\n0,NA\n1,2\n2,null\n", "a", {0, 1, 2}, {kNaN, 2, kNaN}},
    {"LeadingInfinityIsANumber", "t,a\n0,+inf\n1,Infinity\n2,3\n", "a", {0, 1, 2}, {kInf, kInf, 3}},
    {"BlanksAroundTimes", "t,a\n   0.5,1\n\t1.5 ,2\n  2.5,3\n", "a", {0.5, 1.5, 2.5}, {1, 2, 3}},
    {"OffsetStamps", "t,a\n2024-01-02T03:04:05.250+01:00,1\n2024-01-02T02:04:06-00:00,2\n 2024-01-02T03:04:07Z,3\n",
     "a", {1704161045.25, 1704161046, 1704164647}, {1, 2, 3}},
    {"ClockTakesTheFractionsOfLaterCells", "t\ta\n13:59:58\t1\n13:59:58.250000\t2\n13:59:59\t3\n", "a",
     {50398, 50398.25, 50399}, {1, 2, 3}},
    {"MinutesTakeTheFractionsOfLaterCells", "t\ta\n59:58\t1\n59:58.5\t2\n59:59\t3\n", "a", {3598, 3598.5, 3599},
     {1, 2, 3}},
    // U+2212 MINUS SIGN before the first number: a number column, that cell nan.
    {"MinusSignFirstKeepsNumbers", "t,a\n0,\xE2\x88\x92" "20.5\n1,2.5\n2,-3\n", "a", {0, 1, 2}, {kNaN, 2.5, -3}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClipboardTable, ::testing::ValuesIn(kPastes),
                         [](const auto& info) { return std::string(info.param.name); });

// The head of the table found as in a delimited file: lines above the header
// are left out, unit rows skipped, columns past the header named as empty
// header cells; each named in one notice when the text is pasted.
struct head_case_t {
  const char* name;
  std::string text;
  std::vector<std::string> names;
  std::string notices;
  std::string column;
  doubles x;
  doubles y;
};

// Fixture for the head of the table: which lines are left out, what the columns are called and
// which notices the paste prints.
class ClipboardHead : public Clipboard, public ::testing::WithParamInterface<head_case_t> {};

// Notices are captured from stdout around the paste only; the names come from the children of the
// first reader's root, in column order.
TEST_P(ClipboardHead, ListsEveryDataColumn) {
  const head_case_t& c = GetParam();
  capture_stdout();
  auto container = paste(c.text);
  const std::string notices = captured_stdout();
  ASSERT_TRUE(container) << take_python_error();
  EXPECT_EQ(notices, c.notices);
  std::vector<std::string> names;
  for (const auto& e : container->readers.front()->root.children) names.push_back(e.name);
  EXPECT_EQ(names, c.names);
  auto s = loaded_series(*container, c.column);
  ASSERT_TRUE(s);
  EXPECT_EQ(values(s->x), c.x);
  EXPECT_EQ(values(s->y), c.y);
}

// In NarrowHeaderUnderAPreamble the data rows hold five cells under a three-cell header, so
// columns 4 and 5 are listed as '' and '_2', and '_2' holds the fifth cells 4, 7 and 0. An empty
// cell after a delimiter ending each data line adds no column.
const head_case_t kHeads[] = {
    {"Preamble", "Device\tDL-200\nSerial\tA1\nStart\tx\ntime\ta\tb\n0\t1\t2\n1\t3\t4\n", {"a", "b"},
     "Lines 1–3 of the clipboard data hold fewer cells than its data and are not read\n", "b", {0, 1}, {2, 4}},
    {"PaddedPreambleBlankLineUnitRowTrailingDelimiter",
     "Device;DL-200;;\nSerial;A1;;\nStart;x;;\n\ntime;a;b\ns;m;V\n0;1;2;\n1;3;4;\n", {"a", "b"},
     "Lines 1–4 of the clipboard data hold fewer cells than its data and are not read\n", "a", {0, 1}, {1, 3}},
    {"UnitRowIsSkipped", "t,a\ns,V\n0,1\n1,2\n2,3\n", {"a"}, "", "a", {0, 1, 2}, {1, 2, 3}},
    {"NarrowHeaderUnderAPreamble", "Device,DL-200\nSerial,A1\nStart,x\nt,a,b\n0,1,2,3,4\n1,4,5,6,7\n2,7,8,9,0\n",
     {"a", "b", "", "_2"},
     "Lines 1–3 of the clipboard data hold fewer cells than its data and are not read\n"
     "Columns 4–5 of the clipboard data have no header cell and are listed as '', '_2'\n",
     "_2", {0, 1, 2}, {4, 7, 0}},
    {"RepeatedNamesAreNumbered", "t,a,a\n0,1,2\n1,3,4\n2,5,6\n", {"a", "a_2"},
     "Column 3 of the clipboard data repeats the name 'a' and is listed as 'a_2'\n", "a", {0, 1, 2}, {1, 3, 5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClipboardHead, ::testing::ValuesIn(kHeads),
                         [](const auto& info) { return std::string(info.param.name); });

// A text column's cells, numbered under the empty source: each row's text, or
// nullopt for a cell read as NaN; equal texts share one number.
struct texts_case_t {
  const char* name;
  const char* clip;
  std::vector<std::optional<std::string>> texts;
};

class ClipboardTexts : public Clipboard, public ::testing::WithParamInterface<texts_case_t> {};

// Each text row is also checked against every earlier row with the same text, so equal texts must
// map to one number.
TEST_P(ClipboardTexts, AreTagsOfTheEmptySource) {
  const texts_case_t& p = GetParam();
  auto c = paste(p.clip);
  ASSERT_TRUE(c);
  auto s = loaded_series(*c, "s");
  ASSERT_EQ(s->y.size(), p.texts.size());
  for (std::size_t i = 0; i < p.texts.size(); ++i) {
    SCOPED_TRACE(i);
    if (!p.texts[i]) {
      EXPECT_TRUE(std::isnan(s->y[i]));
      continue;
    }
    EXPECT_EQ(trenka::tag::get("", s->y[i]), *p.texts[i]);
    for (std::size_t j = 0; j < i; ++j) {
      if (p.texts[j] == p.texts[i]) EXPECT_EQ(s->y[j], s->y[i]);
    }
  }
}

const texts_case_t kTexts[] = {
    {"Ascii", "t,s\n0,ON\n1,OFF\n2,ON\n", {"ON", "OFF", "ON"}},
    // Missing spellings before a text are texts; Windows-1252 is read as such.
    {"MissingSpellingsAndWindows1252",
     "t,s\n0,NA\n1,\n2,W\xe4rme\n3,NA\n",
     {"NA", std::nullopt, "W\xc3\xa4rme", "NA"}},
    // Öl in UTF-8, Évent in Windows-1252, Ärger in UTF-8: a first byte of
    // 0x80 or above starts a text.
    {"NonAsciiFirstLetters",
     "t,s\n0,\xc3\x96l\n1,\xc9vent\n2,\xc3\x84rger\n3,\xc3\x96l\n",
     {"\xc3\x96l", "\xc3\x89vent", "\xc3\x84rger", "\xc3\x96l"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClipboardTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// A clipboard read result to inject, which may carry a failing status, and the Python error
// message the bank must raise for it.
struct failure_case_t {
  const char* name;
  ombrix::clipboard::text_t clip;
  std::string message;
};

class ClipboardFailure : public Clipboard, public ::testing::WithParamInterface<failure_case_t> {};

// Injects the result directly rather than through paste so a failing status reaches the reader;
// the bank must return null, leave exactly the given message and register no container.
TEST_P(ClipboardFailure, RaisesItsMessage) {
  ombrix::clipboard::inject_text(GetParam().clip);
  EXPECT_FALSE(rd::bank->create_container_from_clipboard());
  EXPECT_EQ(take_python_error(), GetParam().message);
  EXPECT_TRUE(rd::bank->containers.empty());
}

// TwoLines fails although its two lines agree: a header with a single data row is not taken by any
// loader.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipboardFailure,
    ::testing::Values(
        failure_case_t{"NoClipboard", {status_t::no_clipboard, ""}, "Could not open clipboard"},
        failure_case_t{"NoText", {status_t::no_text, ""}, "Could not open read clipboard"},
        failure_case_t{"NoDelimiter", {status_t::ok, "a\nb\nc\n"}, "Clipboard data is not compatible with any built-in loaders"},
        failure_case_t{"TwoLines", {status_t::ok, "t,a\n0,1\n"}, "Clipboard data is not compatible with any built-in loaders"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a display the X11 side reports no clipboard instead of hanging.
TEST(ClipboardX11, NoDisplayIsNoClipboard) {
  // A pointer from getenv may not outlive a change to the environment, so the value is copied into
  // a string before DISPLAY is removed.
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(ombrix::clipboard::read_text().status, status_t::no_clipboard);
  // DISPLAY is put back only if it was set, so a run without one stays without one.
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

}  // namespace

}  // namespace morvit::test
