/*
 * Tests the tag table, a file of Source, Value and Tag lines named by the selected preset: load
 * reads it, get looks a tag up, fetch_or_create numbers a text and save writes the table back.
 * Each test opens an AppSession, writes a tag file under home(), names it in the preset and loads
 * it before it looks up or numbers anything. The cases cover parsing, rereading a changed file and
 * keeping the table when a load fails. They also cover numbering new texts, saves that keep the
 * user's lines, numbering against another process's saves, Windows-1252 input and concurrent
 * threads.
 */
#include "base/services/tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/base/services/preset_files.h"
#include "tests/base/services/session.h"

namespace fs = std::filesystem;
using ombrix::test::home;
using ombrix::test::read_file;
using ombrix::test::write_file;

namespace {

// Names the tag file in the selected preset.
void use_tag_file(const fs::path& path) { ombrix::test::use_preset_file("tags", path, "Trace"); }

// Writes the content under home() and returns the path, so a test can name it in the preset in one
// expression.
fs::path tag_file(const std::string& name, const std::string& content) {
  const fs::path path = home() / name;
  write_file(path, content);
  return path;
}

// Repeated lines collapse into one, so a set comparison cannot show that a line was written twice.
std::set<std::string> line_set(const std::string& text) {
  const auto lines = ombrix::test::lines_of(text);
  return {lines.begin(), lines.end()};
}

using lookup_t = std::tuple<std::string, double, std::string>;  // source, value, tag

// Each lookup is the tag that get should give for a source and value; an empty tag means get gives
// an empty string.
struct load_case_t {
  std::string label;
  std::string content;
  std::vector<lookup_t> lookups;
};

// Lets gtest print a failing case by its label rather than by the bytes of the struct.
void PrintTo(const load_case_t& c, std::ostream* os) { *os << c.label; }

class TagLoad : public ::testing::TestWithParam<load_case_t> {};

TEST_P(TagLoad, ReadsTheFileOfThePreset) {
  const load_case_t& c = GetParam();
  ombrix::test::AppSession session;
  use_tag_file(tag_file("tags.tsv", c.content));
  trenka::tag::load();
  for (const auto& [source, value, tag] : c.lookups) {
    EXPECT_EQ(trenka::tag::get(source, value), tag) << source << " " << value;
  }
}

// The header every test file starts with; header_is_not_data shows that the first line is skipped
// whatever it holds.
const std::string head = "Source\tValue\tTag\n";

// In number_forms, "-2.5e1" is stored at -25, "INF" at HUGE_VAL and "1.5abc" at 1.5 from its
// leading digits, while "+3" and " 4" are not found at 3 or 4. Surplus fields are ignored, lines
// with a missing or empty tag give nothing, a repeated key keeps its later line, and a CR before
// each break and a last line without a break are both handled.
INSTANTIATE_TEST_SUITE_P(
    Files, TagLoad,
    ::testing::Values(
        load_case_t{"hits_and_misses",
                    head + "SRC\t1\tON\nSRC\t0\tOFF\n",
                    {{"SRC", 1, "ON"}, {"SRC", 0, "OFF"}, {"SRC", 2, ""}, {"OTHER", 1, ""}}},
        load_case_t{"surplus_and_short_lines",
                    head + "S\t5\tFIVE\tx\ty\tz\tw\nS\t6\nS\t7\t\n",
                    {{"S", 5, "FIVE"}, {"S", 6, ""}, {"S", 7, ""}}},
        load_case_t{"later_line_wins", head + "S\t1\tA\nS\t1\tB\n", {{"S", 1, "B"}}},
        load_case_t{"crlf_and_no_final_break",
                    "Source\tValue\tTag\r\nS\t1\tA\r\nS\t2\tB",
                    {{"S", 1, "A"}, {"S", 2, "B"}}},
        load_case_t{"number_forms",
                    head + "S\t-2.5e1\tNEG\nS\tINF\tBIG\nS\t1.5abc\tPART\nS\t+3\tPLUS\nS\t 4\tSP\n",
                    {{"S", -25, "NEG"},
                     {"S", HUGE_VAL, "BIG"},
                     {"S", 1.5, "PART"},
                     {"S", 3, ""},
                     {"S", 4, ""}}},
        load_case_t{"header_is_not_data", "H\t1\tX\nH\t2\tY\n", {{"H", 1, ""}, {"H", 2, "Y"}}}),
    [](const auto& info) { return info.param.label; });

TEST(TagTable, EmptyFileEmptiesTheTable) {
  ombrix::test::AppSession session;
  use_tag_file(tag_file("full.tsv", head + "SRC\t1\tON\n"));
  trenka::tag::load();
  ASSERT_EQ(trenka::tag::get("SRC", 1), "ON");
  // A file with no header and no lines still replaces the table, unlike a failed load, which keeps
  // it.
  use_tag_file(tag_file("empty.tsv", ""));
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("SRC", 1), "");
}

// The file is read again when its name changes or the file does: another
// inode, size, modification or change time. A rewrite that keeps the size and
// sets the modification time back is still seen.
TEST(TagTable, RereadsAChangedFile) {
  ombrix::test::AppSession session;
  const fs::path path = tag_file("tags.tsv", head + "S\t1\tOLD\n");
  use_tag_file(path);
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 1), "OLD");
  // The new text has the same length as the old one and the modification time is put back, so only
  // the inode or the change time can show the rewrite.
  const auto time = fs::last_write_time(path);
  write_file(path, head + "S\t1\tNEW\n");
  fs::last_write_time(path, time);
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 1), "NEW");
}

TEST(TagTable, FailuresAreLoggedAndKeepTheTable) {
  // The preset is written before the session starts so the session takes the Trace threshold from
  // it, which puts the enter and leave lines checked below into the log.
  use_tag_file(tag_file("tags.tsv", head + "S\t1\tKEPT\n"));
  ombrix::test::AppSession session;  // reads the log threshold from the file above
  trenka::tag::load();
  // A missing file logs an error but leaves the entries of the previous load in place.
  use_tag_file(home() / "missing.tsv");
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 1), "KEPT");
  // With no file named, neither load nor save changes the entries in memory.
  use_tag_file("");
  trenka::tag::load();
  trenka::tag::save();
  EXPECT_EQ(trenka::tag::get("S", 1), "KEPT");
  const std::string log = read_file(trenka::sys::log_path());
  EXPECT_NE(log.find("error ## No such file or directory"), std::string::npos);
  EXPECT_NE(log.find("Tag.load [enter]"), std::string::npos);
  EXPECT_NE(log.find("Tag.save [leave]"), std::string::npos);
}

// Each pair in the sequence is a text and the number fetch_or_create should give it, all under
// source "F".
struct fetch_case_t {
  std::string label;
  std::string content;                                   // tag file before the calls
  std::vector<std::pair<std::string, double>> sequence;  // tag -> number, source "F"
};

void PrintTo(const fetch_case_t& c, std::ostream* os) { *os << c.label; }

class FetchOrCreate : public ::testing::TestWithParam<fetch_case_t> {};

TEST_P(FetchOrCreate, GivesOneNumberPerText) {
  const fetch_case_t& c = GetParam();
  ombrix::test::AppSession session;
  use_tag_file(tag_file("tags.tsv", c.content));
  trenka::tag::load();
  for (const auto& [tag, number] : c.sequence) {
    EXPECT_EQ(trenka::tag::fetch_or_create("F", tag), number) << tag;
  }
  // A second pass checks that get maps each number back to its text.
  for (const auto& [tag, number] : c.sequence) {
    EXPECT_EQ(trenka::tag::get("F", number), tag) << tag;
  }
}

// Gap case: the file holds 0 and 2, C finds 2, the new D takes the free 1 and E takes 3. Fraction
// case: 0.5 blocks no whole number, the empty text is found at 0 and X gets 1. In the two-number
// case, A is found at 1, then B takes 0, C takes 2 and D takes 4, skipping 3. In the read-twice
// case, 0 keeps NEW, so OLD counts as new and gets 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, FetchOrCreate,
    ::testing::Values(fetch_case_t{"new_source", head, {{"A", 0}, {"B", 1}, {"A", 0}, {"C", 2}}},
                      fetch_case_t{"gap_is_filled_by_new_texts_only",
                                   head + "F\t0\tA\nF\t2\tC\n",
                                   {{"C", 2}, {"D", 1}, {"A", 0}, {"E", 3}}},
                      fetch_case_t{"fractional_and_empty_entries",
                                   head + "F\t0.5\tHALF\nF\t0\t\n",
                                   {{"HALF", 0.5}, {"", 0}, {"X", 1}, {"", 0}}},
                      fetch_case_t{"a_text_under_two_numbers_gives_the_smaller",
                                   head + "F\t3\tA\nF\t1\tA\n",
                                   {{"A", 1}, {"B", 0}, {"C", 2}, {"D", 4}, {"A", 1}}},
                      fetch_case_t{"a_number_read_twice_keeps_its_last_text",
                                   head + "F\t0\tOLD\nF\t0\tNEW\n",
                                   {{"NEW", 0}, {"OLD", 1}, {"NEW", 0}}}),
    [](const auto& info) { return info.param.label; });

// Each tab, CR and LF in a source or text becomes one space, so "T\tS" and "T S" are one source
// and "c\r\nd" is stored as "c  d" with two spaces.
TEST(FetchOrCreate, TabsAndLineBreaksBecomeSpaces) {
  ombrix::test::AppSession session;
  use_tag_file(tag_file("tags.tsv", head));
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::fetch_or_create("T\tS", "a\tb"), 0);
  EXPECT_EQ(trenka::tag::fetch_or_create("T S", "a b"), 0);
  EXPECT_EQ(trenka::tag::fetch_or_create("T S", "c\r\nd"), 1);
  EXPECT_EQ(trenka::tag::get("T S", 1), "c  d");
}

// Lines come in hash order, so they are compared as sets.
TEST(TagTable, SaveWritesWhatLoadReadsBack) {
  ombrix::test::AppSession session;
  // These values check how save writes numbers: 1234567 keeps all its digits, 1e-07 stays in
  // exponent form and -0 keeps its sign.
  const fs::path path =
      tag_file("tags.tsv", head + "S\t1234567\tBIG\nS\t1.5\tHALF\nS\t1e-07\tTINY\nS\t-0\tZERO\n");
  use_tag_file(path);
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::fetch_or_create("N", "ON"), 0);
  EXPECT_EQ(trenka::tag::fetch_or_create("N", "OFF"), 1);
  trenka::tag::save();
  const std::string text = read_file(path);
  EXPECT_EQ(ombrix::test::lines_of(text).front(), "Source\tValue\tTag");
  EXPECT_EQ(line_set(text),
            (std::set<std::string>{"Source\tValue\tTag", "S\t1234567\tBIG", "S\t1.5\tHALF",
                                   "S\t1e-07\tTINY", "S\t-0\tZERO", "N\t0\tON", "N\t1\tOFF"}));

  // Loading a copy under another name makes load read the saved bytes from disk instead of keeping
  // the table it already holds.
  const fs::path copy = home() / "copy.tsv";
  fs::copy_file(path, copy);
  use_tag_file(copy);
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 1234567), "BIG");
  EXPECT_EQ(trenka::tag::get("S", 1e-7), "TINY");
  EXPECT_EQ(trenka::tag::get("N", 1), "OFF");
}

// The appended field holds the exact text a save adds after the user's unchanged content.
struct keep_case_t {
  std::string label;
  std::string content;                                // the user's file
  std::vector<std::pair<std::string, double>> texts;  // tag -> number given, source "state"
  std::string appended;                               // what the save adds
};

void PrintTo(const keep_case_t& c, std::ostream* os) { *os << c.label; }

class TagKeep : public ::testing::TestWithParam<keep_case_t> {};

// Texts are numbered by the file's numbers (readers load the table first), and
// a save writes back every line as it was with only the new pairs after it.
TEST_P(TagKeep, SaveKeepsEveryLineRead) {
  const keep_case_t& c = GetParam();
  ombrix::test::AppSession session;
  const fs::path path = tag_file("kept.tsv", c.content);
  use_tag_file(path);
  trenka::tag::load();
  for (const auto& [tag, number] : c.texts) {
    EXPECT_EQ(trenka::tag::fetch_or_create("state", tag), number) << tag;
  }
  trenka::tag::save();
  EXPECT_EQ(read_file(path), c.content + c.appended);
  // A second save leaves the file as it is, so pairs that are already written are not appended
  // again.
  trenka::tag::save();
  EXPECT_EQ(read_file(path), c.content + c.appended);
}

const std::string user_table = head + "state\t1\tON\nstate\t0\tOFF\ngear\t0\tPARK\ngear\t1\tDRIVE\n";

// In odd_lines, the header with other words, the extra field, the short line, the blank line, the
// non-numeric value, the CRLF breaks and the missing final break all stay as written. OFF is found
// at 0 through the later of its two lines, and NEW takes 2. Because the file does not end with a
// break, the save writes one before its new line.
INSTANTIATE_TEST_SUITE_P(
    Files, TagKeep,
    ::testing::Values(
        keep_case_t{"known_texts_add_nothing", user_table, {{"ON", 1}, {"OFF", 0}, {"ON", 1}}, ""},
        keep_case_t{"a_new_text_takes_the_first_free_number",
                    user_table,
                    {{"ON", 1}, {"STANDBY", 2}, {"OFF", 0}},
                    "state\t2\tSTANDBY\n"},
        keep_case_t{"odd_lines_stay_as_written",
                    "Quelle\tWert\tText\r\nstate\t1\tON\tmy note\r\nshort line\r\n\r\nstate\tx\tBAD\r\n"
                    "state\t0\tOLD\r\nstate\t0\tOFF\r\ngear\t1.5\tHALF",
                    {{"OFF", 0}, {"ON", 1}, {"NEW", 2}},
                    "\nstate\t2\tNEW\n"},
        keep_case_t{"header_only", head, {{"ON", 0}}, "state\t0\tON\n"}),
    [](const auto& info) { return info.param.label; });

// What this process wrote is what it holds; a later change by another
// writer is read, though it sets the modification time back.
TEST(TagTable, SavedFileIsReadAgainOnlyWhenChanged) {
  ombrix::test::AppSession session;
  const fs::path path = tag_file("tags.tsv", head);
  use_tag_file(path);
  trenka::tag::load();
  trenka::tag::fetch_or_create("S", "MINE");
  // Loading right after this process's own save keeps MINE and leaves the file unchanged.
  trenka::tag::save();
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 0), "MINE");
  EXPECT_EQ(read_file(path), head + "S\t0\tMINE\n");
  const auto time = fs::last_write_time(path);
  // This rewrite changes the size even though the modification time is put back, so the next load
  // reads OTHER.
  write_file(path, head + "S\t0\tMINE\nS\t1\tOTHER\n");
  fs::last_write_time(path, time);
  trenka::tag::load();
  EXPECT_EQ(trenka::tag::get("S", 1), "OTHER");
}

// The numbers field gives what each text gets, in order; the added field is the text this process
// appends after both earlier parts.
struct between_case_t {
  std::string label;
  std::string before;                // the file this process read
  std::string saved_since;           // lines another process added after
  std::vector<std::string> texts;    // numbered here, source "S"
  std::vector<double> numbers;       // what they get
  std::string added;                 // what this process adds to the file
};

void PrintTo(const between_case_t& c, std::ostream* os) { *os << c.label; }

class TagBetweenProcesses : public ::testing::TestWithParam<between_case_t> {};

// Another process saved pairs after this one read the file: new texts are
// numbered after the file's numbers as they stand, a text the other process
// numbered keeps that number, and every pair stays in the file.
TEST_P(TagBetweenProcesses, NumbersNewTextsAgainstTheFileAsItStands) {
  const between_case_t& c = GetParam();
  // Each case runs twice, once without a column and once inside one, each time in a fresh session
  // and file.
  for (const bool in_column : {false, true}) {
    SCOPED_TRACE(in_column ? "in a column load" : "one text at a time");
    ombrix::test::AppSession session;
    const fs::path path = tag_file(in_column ? "column.tsv" : "single.tsv", c.before);
    use_tag_file(path);
    trenka::tag::load();
    // These lines are written after load, so the table in memory misses them when fetch_or_create
    // numbers texts.
    write_file(path, c.before + c.saved_since);
    std::vector<double> got;
    {
      const trenka::tag::column_t column(in_column);
      for (const auto& text : c.texts) got.push_back(trenka::tag::fetch_or_create("S", text));
      // A column writes its pairs once, when it ends.
      if (in_column) EXPECT_EQ(read_file(path), c.before + c.saved_since);
    }
    EXPECT_EQ(got, c.numbers);
    EXPECT_EQ(read_file(path), c.before + c.saved_since + c.added);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(trenka::tag::get("S", got[i]), c.texts[i]);
  }
}

// In the first case, B holds 1 in the other's lines, so C and D get 2 and 3. In the second, B
// keeps the 1 the other process gave it and only C is appended. In the third, the file this
// process read was empty, so X is found at 0 and Y takes 1.
INSTANTIATE_TEST_SUITE_P(
    Files, TagBetweenProcesses,
    ::testing::Values(
        between_case_t{"after_the_other_numbers", head + "S\t0\tA\n", "S\t1\tB\n", {"C", "D"}, {2, 3},
                       "S\t2\tC\nS\t3\tD\n"},
        between_case_t{"a_text_the_other_numbered", head + "S\t0\tA\n", "S\t1\tB\n", {"B", "C"}, {1, 2},
                       "S\t2\tC\n"},
        between_case_t{"a_file_made_by_the_other", "", head + "S\t0\tX\n", {"Y", "X"}, {1, 0}, "S\t1\tY\n"}),
    [](const auto& info) { return info.param.label; });

// Lines saved raw by an 8-bit tool read as Windows-1252 and stay as written.
TEST(TagTable, LinesThatAreNotUtf8ReadAsWindows1252) {
  ombrix::test::AppSession session;
  // These lines hold bytes that are not valid UTF-8, in tags and in one source.
  const std::string raw = head + "S\t3\t\xd6l\nS\t4\tstra\xdf" "e \x80\nS\xe9\t0\tCaf\xe9\n";
  const fs::path path = tag_file("tags.tsv", raw);
  use_tag_file(path);
  trenka::tag::load();
  // get gives the tags and sources converted to UTF-8.
  EXPECT_EQ(trenka::tag::get("S", 3), "\xc3\x96l");
  EXPECT_EQ(trenka::tag::get("S", 4), "stra\xc3\x9f" "e \xe2\x82\xac");
  EXPECT_EQ(trenka::tag::get("S\xc3\xa9", 0), "Caf\xc3\xa9");
  EXPECT_EQ(trenka::tag::fetch_or_create("S", "\xc3\x96l"), 3);
  // "neu" gets 0 because source S holds only 3 and 4; the 0 under the other source does not count.
  // The save writes the raw lines back byte for byte.
  EXPECT_EQ(trenka::tag::fetch_or_create("S", "neu"), 0);
  trenka::tag::save();
  EXPECT_EQ(read_file(path), raw + "S\t0\tneu\n");
}

// Readers add tags while the user interface reads them.
TEST(TagTable, ConcurrentReadersAndWritersAgree) {
  // Four writers each number 1500 distinct texts under source C while another thread keeps calling
  // get.
  constexpr int writers = 4;
  constexpr int tags_each = 1500;
  ombrix::test::AppSession session;
  use_tag_file(tag_file("tags.tsv", head));
  trenka::tag::load();
  std::vector<std::thread> threads;
  std::vector<std::vector<double>> numbers(writers);
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([w, &numbers] {
      // As a reader's column load: the file is written when the last one ends.
      const trenka::tag::column_t column;
      for (int i = 0; i < tags_each; ++i) {
        numbers[w].push_back(
            trenka::tag::fetch_or_create("C", "t" + std::to_string(w) + "_" + std::to_string(i)));
      }
    });
  }
  std::size_t seen = 0;
  threads.emplace_back([&seen] {
    for (int round = 0; round < 20000; ++round) {
      // The sum is kept only so the reads do something; its value is never checked.
      seen += trenka::tag::get("C", round % (writers * tags_each)).size();
    }
  });
  for (auto& thread : threads) thread.join();
  std::set<double> all;
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < tags_each; ++i) {
      all.insert(numbers[w][i]);
      EXPECT_EQ(trenka::tag::get("C", numbers[w][i]),
                "t" + std::to_string(w) + "_" + std::to_string(i));
    }
  }
  // 6000 distinct numbers with a highest of 5999 mean the writers shared 0 to 5999 without gaps or
  // repeats.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(writers * tags_each));
  EXPECT_EQ(*all.rbegin(), writers * tags_each - 1);
}

}  // namespace
