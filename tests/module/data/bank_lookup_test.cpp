/*
 * Tests the Bank's lookups over registered series: exact name lookup, regex listing and search,
 * finding an open container whose names match a new file, and unloading under memory pressure. The
 * Lookup fixture registers series by main and full name through insert. The regex lookups report a
 * bad pattern through a pending Python error and an empty result, not by throwing. The last tests
 * open CSV files in scratch folders and set the memory budget in trenka::mem directly, restoring
 * it afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/services/format.h"
#include "base/services/mem.h"
#include "tests/module/data/bank_support.h"

namespace morvit::test {

namespace {

class Lookup : public BankTest {
 protected:
  // Registers a series with these names and returns the pointer that lookups are expected to
  // return.
  std::shared_ptr<TimeSeries> add(const std::string& main, const std::string& full) {
    auto s = std::make_shared<TimeSeries>(main, full);
    rd::bank->insert(s);
    return s;
  }
};

TEST_F(Lookup, FindVariableByFullThenMainName) {
  auto gps = add("Alt", "GPS.Alt");
  EXPECT_EQ(rd::bank->find_variable("GPS.Alt"), gps);
  // The main name finds the same series, while a prefix of the full name or a change of case finds
  // nothing.
  EXPECT_EQ(rd::bank->find_variable("Alt"), gps);
  EXPECT_FALSE(rd::bank->find_variable("GPS"));
  EXPECT_FALSE(rd::bank->find_variable("alt"));
}

TEST_F(Lookup, FindRegexMatchesMainWholeOrFullInPart) {
  auto gps = add("Altitude", "GPS.Alt.Altitude");
  EXPECT_EQ(rd::bank->find_regex("Alt"), gps);  // in the full name
  // Alt.* matches the whole main name Altitude.
  EXPECT_EQ(rd::bank->find_regex("Alt.*"), gps);
  EXPECT_EQ(rd::bank->find_regex("^GPS\\.A"), gps);
  // ^Alt\. fits neither the main name as a whole nor the start of the full name GPS.Alt.Altitude.
  EXPECT_FALSE(rd::bank->find_regex("^Alt\\."));
  EXPECT_FALSE(rd::bank->find_regex("Baro"));
  // A pattern that fails to match must leave no Python error behind.
  EXPECT_FALSE(PyErr_Occurred());
}

// list searches as find does: the whole main name, or a match anywhere in
// the full name; it gives every such series in the registry's order.
struct list_case_t {
  const char* name;
  const char* pattern;
  std::vector<int> found;  // indexes into the series added below
};

class ListRegex : public Lookup, public ::testing::WithParamInterface<list_case_t> {};

TEST_P(ListRegex, SearchesLikeFind) {
  // Indexes in the cases refer to this order: 0 Baro.Alt, 1 GPS.Alt, 2 GPS.Altitude [m], 3 Alt.X,
  // 4 Speed; 0 and 1 share the main name Alt.
  const std::vector<std::pair<std::string, std::string>> names{
      {"Alt", "Baro.Alt"}, {"Alt", "GPS.Alt"}, {"Altitude [m]", "GPS.Altitude [m]"}, {"X", "Alt.X"}, {"Speed", "Speed"}};
  std::vector<std::shared_ptr<TimeSeries>> added;
  for (const auto& [main, full] : names) added.push_back(add(main, full));
  auto found = rd::bank->list_regex(GetParam().pattern);
  std::vector<std::shared_ptr<TimeSeries>> want;
  for (const int i : GetParam().found) want.push_back(added[static_cast<std::size_t>(i)]);
  // Both sides are sorted by pointer, so the comparison ignores the order of the list.
  std::sort(found.begin(), found.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(found, want);
  // find takes the first of them, in the same order.
  if (want.empty()) {
    EXPECT_FALSE(rd::bank->find_regex(GetParam().pattern));
  } else {
    // find_regex must return one of the listed series.
    EXPECT_NE(std::find(want.begin(), want.end(), rd::bank->find_regex(GetParam().pattern)), want.end());
  }
  EXPECT_FALSE(PyErr_Occurred());
}

// Traced: "Alt" occurs in full names 0 to 3 but not in Speed; "titu" occurs only in name 2;
// "^Alt$" matches the whole main name Alt of 0 and 1; "^GPS\\." anchors at full names 1 and 2;
// "alt" finds nothing because case counts.
INSTANTIATE_TEST_SUITE_P(Cases, ListRegex,
                         ::testing::Values(list_case_t{"PartOfAName", "Alt", {0, 1, 2, 3}},
                                           list_case_t{"PartOfALongerName", "titu", {2}},
                                           list_case_t{"WholeMainName", "^Alt$", {0, 1}},
                                           list_case_t{"FullNameStart", "^GPS\\.", {1, 2}},
                                           list_case_t{"Unit", "\\[m\\]", {2}},
                                           list_case_t{"Alternatives", "Speed|X", {3, 4}},
                                           list_case_t{"EveryName", ".*", {0, 1, 2, 3, 4}},
                                           list_case_t{"CaseCounts", "alt", {}},
                                           list_case_t{"Nothing", "Baro\\.X", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct bad_pattern_case_t {
  const char* name;
  std::string pattern;
};

class BadPattern : public Lookup, public ::testing::WithParamInterface<bad_pattern_case_t> {};

TEST_P(BadPattern, RaisesInvalidRegularExpression) {
  add("Alt", "GPS.Alt");
  const std::string& p = GetParam().pattern;
  // Both calls give an empty result and the same error text; take_python_error clears it between
  // them, so the second error is freshly raised.
  EXPECT_TRUE(rd::bank->list_regex(p.c_str()).empty());
  EXPECT_EQ(take_python_error(), "Invalid regular expression: " + p);
  EXPECT_FALSE(rd::bank->find_regex(p.c_str()));
  EXPECT_EQ(take_python_error(), "Invalid regular expression: " + p);
}

// A 5000-character pattern is refused with the same message as a syntax error or a back-reference.
INSTANTIATE_TEST_SUITE_P(Cases, BadPattern,
                         ::testing::Values(bad_pattern_case_t{"OpenBracket", "["},
                                           bad_pattern_case_t{"TooLong", std::string(5000, 'a')},
                                           bad_pattern_case_t{"BackReference", "(a)\\1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long name against a pattern that backtracks: no stack overflow, a result.
TEST_F(Lookup, LongNameAgainstABacktrackingPattern) {
  // Main and full names of 100000 characters each.
  auto s = add(std::string(100'000, 'a'), std::string(100'000, 'a'));
  EXPECT_EQ(rd::bank->list_regex("(a|a)*").size(), 1u);
  // The names contain no b, so the match must fail after backtracking and give no series.
  EXPECT_FALSE(rd::bank->find_regex("(a|aa)*b"));
  // a{3}$ matches only the name's last three characters, a match in part of the full name.
  EXPECT_EQ(rd::bank->find_regex("a{3}$"), s);
  EXPECT_FALSE(PyErr_Occurred());
}

TEST_F(Lookup, FindCompatibleByShareOfTopLevelNames) {
  const auto folder = ombrix::test::scratch_dir("compatible");
  // new.csv shares t, a and b with old.csv and differs in its last column, so its share of
  // matching names falls between the thresholds 0.5 and 0.9.
  ombrix::test::write_file(folder / "old.csv", "t,a,b,z\n0,1,2,3\n1,3,4,5\n");
  ombrix::test::write_file(folder / "new.csv", "t,a,b,c\n0,1,2,3\n1,3,4,5\n");
  auto old = rd::bank->create_container_from_file((folder / "old.csv").string(), true);
  ASSERT_TRUE(old);
  const std::size_t series_before = rd::bank->series.size();
  // The share clears 0.5, so the result is the open container old itself.
  EXPECT_EQ(rd::bank->find_compatible((folder / "new.csv").string(), 0.5), old);
  EXPECT_FALSE(rd::bank->find_compatible((folder / "new.csv").string(), 0.9));
  // The throw-away container registers nothing.
  EXPECT_EQ(rd::bank->series.size(), series_before);
  EXPECT_EQ(rd::bank->containers.size(), 1u);
  // A missing file gives no container and leaves a Python error that mentions not found.
  EXPECT_FALSE(rd::bank->find_compatible((folder / "missing.csv").string(), 0.5));
  EXPECT_NE(take_python_error().find("not found"), std::string::npos);
}

// Series opened from files unload oldest first and load again from the file.
TEST_F(Lookup, MemoryPressureUnloadsFileSeriesOldestFirst) {
  const auto folder = ombrix::test::scratch_dir("pressure");
  std::string text = "t,a,b,c\n";
  // 2000 rows with a=i, b=2i and c=3i, so row 1999 of b holds 3998.
  for (int i = 0; i < 2000; ++i) text += trenka::format("{},{},{},{}\n", i, i, 2 * i, 3 * i);
  ombrix::test::write_file(folder / "big.csv", text);
  auto c = rd::bank->create_container_from_file((folder / "big.csv").string(), true);
  ASSERT_TRUE(c);
  auto a = loaded_series(*c, "a");
  auto b = loaded_series(*c, "b");
  auto cc = loaded_series(*c, "c");
  const auto now = std::chrono::steady_clock::now();
  // Stamps make a the oldest, then b, then cc.
  a->stamp = now - std::chrono::seconds(3);
  b->stamp = now - std::chrono::seconds(2);
  cc->stamp = now - std::chrono::seconds(1);
  const std::uint64_t saved = trenka::mem::memory_bank.load();
  // The three share one x (the file's time column): each unload frees its y,
  // and the x only goes with the last of them.
  EXPECT_TRUE(a->x.same_buffer(cc->x));
  // Byte size of one y buffer; the three y buffers have the same length.
  const std::uint64_t one = a->y.capacity() * sizeof(double);
  // Budget set to current use minus 1.5 buffers: unloading a frees one buffer, which is not
  // enough, and unloading b as well frees two, which fits, so cc stays loaded. The shared x is
  // freed with none of them.
  trenka::mem::memory_bank = trenka::mem::memory_used.load() - 2 * one + one / 2;
  rd::bank->on_memory_pressure();
  // Restores the budget so later tests run with the original limit.
  trenka::mem::memory_bank = saved;
  EXPECT_FALSE(a->loaded());
  EXPECT_FALSE(b->loaded());
  EXPECT_TRUE(cc->loaded());
  // load returns 0 when it succeeds.
  ASSERT_EQ(b->load(), 0);
  EXPECT_EQ(b->y[1999], 3998.0);
  // The time column still held by c is not read again.
  EXPECT_TRUE(b->x.same_buffer(cc->x));
  EXPECT_EQ(b->x[1999], 1999.0);
}

}  // namespace

}  // namespace morvit::test
