/*
 * Tests the HDF5 reader against fixture files. scan builds a tree of entries whose full names are
 * slash-ended paths, and load fills a request's y with a dataset's values and its x with the
 * indexes 0 to n-1. Expected values come from float64 dumps stored next to the fixtures.
 * Parameterised suites cover each numeric type and layout that loads, each dataset that must fail
 * with a given message, and files whose scan must fail. A last fixture covers text datasets, which
 * become tag numbers through a tag table set in a saved config.
 */
#include "module/data/readers/reader_hdf5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/exc.h"
#include "base/services/tag.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;
using doubles = std::vector<double>;

fs::path fixture(const std::string& name) { return ombrix::test::fixtures_dir() / "hdf5" / name; }

// A dataset as h5py read it, written beside the fixture as raw float64.
doubles expected(const std::string& stem, const std::string& name) {
  // The dump is read from expected/<stem>/<name>.f64. Integer division drops any trailing bytes
  // that do not fill a whole double.
  const std::string bytes = ombrix::test::read_file(fixture("expected") / stem / (name + ".f64"));
  doubles out(bytes.size() / sizeof(double));
  // An empty vector's data() may be null, so the copy is skipped when there is nothing to copy.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
  return out;
}

doubles indexes(std::size_t n) {
  doubles x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
  return x;
}

// Every entry below root, depth first: "full name:child count".
void flatten(const rd::entry_t& entry, std::vector<std::string>& out) {
  for (const auto& child : entry.children) {
    // For example, /a/ with the two children b and loop gives "/a/:2".
    out.push_back(child.full_name + ":" + std::to_string(child.children.size()));
    flatten(child, out);
  }
}

std::vector<std::string> flat(const rd::entry_t& root) {
  std::vector<std::string> out;
  flatten(root, out);
  return out;
}

std::size_t count_lines(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Each search restarts one character past the last hit, so overlapping matches are counted too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

rd::rto_t request_for(std::string_view main_name, std::string_view full_name) {
  rd::rto_t request;
  request.main_name = main_name;
  request.full_name = full_name;
  return request;
}

std::string load_error(rd::Reader& reader, const std::string& full_name) {
  // The 42 pushed into x lets the catch block check that a failed load leaves the request
  // untouched.
  rd::rto_t request = request_for(full_name, full_name);
  request.x.push_back(42);
  try {
    reader.load(request);
  } catch (const trenka::exc::error_t& e) {
    // A failed load leaves the request as it was.
    EXPECT_EQ(values(request.x), doubles{42}) << full_name;
    EXPECT_TRUE(request.y.empty()) << full_name;
    return e.what();
  }
  // A load that does not throw returns this text, which matches no expected message, so the
  // caller's check fails.
  return "(no error)";
}

TEST(ReaderHDF5, ListsGroupsAndDatasetsAsSlashPaths) {
  rd::ReaderHDF5 reader(fixture("tree.h5"));
  EXPECT_EQ(reader.root.full_name, "/");
  // Recording stdout lets the notices that scan prints be compared exactly.
  capture_stdout();
  reader.scan();
  // Soft and external links are no entries; a group met again (the cycle back
  // to /a, the link to the root, the second name of /a/b) is listed, not
  // walked.
  EXPECT_EQ(flat(reader.root), (std::vector<std::string>{"/a/:2", "/a/b/:2", "/a/b/up/:0", "/a/b/v/:0", "/a/loop/:0",
                                                         "/alias/:0", "/empty/:0", "/top/:0"}));
  // Children keep their bare names alongside their slash-ended full names. In /a/b/, v is
  // children[1] because up is listed first.
  EXPECT_EQ(reader.root.children[0].name, "a");
  EXPECT_EQ(reader.root.children[0].children[0].name, "b");
  EXPECT_EQ(reader.root.children[0].children[0].children[1].name, "v");
  // An HDF5 scan puts nothing into index.
  EXPECT_TRUE(reader.index.empty());
  EXPECT_EQ(captured_stdout(),
            "Group '/a/b/up/' links to a group already listed and is not walked again\n"
            "Group '/a/loop/' links to a group already listed and is not walked again\n"
            "Group '/alias/' links to a group already listed and is not walked again\n");
}

TEST(ReaderHDF5, NestingEndsWithoutWalkingEveryPath) {
  {
    rd::ReaderHDF5 reader(fixture("deep.h5"));
    capture_stdout();
    reader.scan();
    // Walking deep.h5 is cut off at 128 entries, and the too-deep notice is printed once, not once
    // per path.
    EXPECT_EQ(flat(reader.root).size(), 128u);
    const std::string printed = captured_stdout();
    EXPECT_EQ(count_lines(printed, "is nested too deeply and is not walked"), 1u) << printed;
  }
  {
    // 40 levels each linked twice to the next: every group is walked once.
    rd::ReaderHDF5 reader(fixture("dag.h5"));
    capture_stdout();
    reader.scan();
    // This gives 118 entries, and 78 of them are reported as already listed. The count grows in
    // step with the levels, whereas walking every path would double at each level.
    EXPECT_EQ(flat(reader.root).size(), 40u + 2u * 39u);
    EXPECT_EQ(count_lines(captured_stdout(), "already listed"), 78u);
  }
}

TEST(ReaderHDF5, SeriesOfAContainerLoadThroughIt) {
  // The series of a container load through the global bank. The inner block destroys the container
  // before the bank is reset.
  rd::bank = std::make_unique<rd::Bank>();
  {
    Container container;
    capture_stdout();
    container.insert_reader(std::make_shared<rd::ReaderHDF5>(fixture("tree.h5")), true);
    auto a = container.find("a").lock();
    ASSERT_TRUE(a);
    auto b = a->find("b").lock();
    ASSERT_TRUE(b);
    auto v = b->find("v").lock();
    ASSERT_TRUE(v);
    // Children are looked up one bare name at a time, but the full name keeps the HDF5 path form.
    EXPECT_EQ(v->full_name, "/a/b/v/");
    EXPECT_EQ(v->load(), status_ok);
    EXPECT_EQ(values(v->y), expected("tree", "a.b.v"));
    EXPECT_EQ(values(v->x), (doubles{0, 1, 2}));
  }
  rd::bank.reset();
}

struct load_case_t {
  const char* label;
  const char* file;
  const char* full_name;
  const char* expected;  // stem/name of the values h5py read
};

// This makes gtest print only the label when it names a parameter.
void PrintTo(const load_case_t& c, std::ostream* os) { *os << c.label; }

class ReaderHDF5Load : public ::testing::TestWithParam<load_case_t> {};

TEST_P(ReaderHDF5Load, GivesTheValuesH5pyReads) {
  const load_case_t& c = GetParam();
  rd::ReaderHDF5 reader(fixture(c.file));
  capture_stdout();
  reader.scan();
  rd::rto_t request = request_for("main", c.full_name);
  reader.load(request);
  const std::string where(c.expected);
  // The text is split at its first slash: "tree/a.b.v" gives the stem tree and the name a.b.v.
  const doubles want = expected(where.substr(0, where.find('/')), where.substr(where.find('/') + 1));
  EXPECT_EQ(values(request.y), want);
  EXPECT_EQ(values(request.x), indexes(want.size()));
  // Capacity equal to size means x is expected to be sized exactly, with no spare room.
  EXPECT_EQ(request.x.capacity(), want.size());
  EXPECT_EQ(request.status, 0);
}

// The block cases read across read-block boundaries. no_elements covers an empty dataset, and
// fill_value_only covers a dataset holding only its fill value.
INSTANTIATE_TEST_SUITE_P(
    Datasets, ReaderHDF5Load,
    ::testing::Values(
        load_case_t{"nested", "tree.h5", "/a/b/v/", "tree/a.b.v"},
        load_case_t{"top_level_int32", "tree.h5", "/top/", "tree/top"},
        load_case_t{"float32_three_blocks", "types.h5", "/f32/", "types/f32"},
        load_case_t{"float64", "types.h5", "/f64/", "types/f64"}, load_case_t{"int8", "types.h5", "/i8/", "types/i8"},
        load_case_t{"uint8", "types.h5", "/u8/", "types/u8"}, load_case_t{"int16", "types.h5", "/i16/", "types/i16"},
        load_case_t{"uint16", "types.h5", "/u16/", "types/u16"}, load_case_t{"int32", "types.h5", "/i32/", "types/i32"},
        load_case_t{"uint32", "types.h5", "/u32/", "types/u32"}, load_case_t{"int64", "types.h5", "/i64/", "types/i64"},
        load_case_t{"uint64_max", "types.h5", "/u64/", "types/u64"},
        load_case_t{"big_endian_int", "types.h5", "/be_i32/", "types/be_i32"},
        load_case_t{"big_endian_double", "types.h5", "/be_f64/", "types/be_f64"},
        load_case_t{"gzip_chunks", "types.h5", "/gzip/", "types/gzip"},
        load_case_t{"chunks_across_blocks", "types.h5", "/chunked_i16/", "types/chunked_i16"},
        load_case_t{"no_elements", "types.h5", "/empty/", "types/empty"},
        load_case_t{"fill_value_only", "types.h5", "/fill/", "types/fill"}));

// Values beyond the int64 range must come out unsigned: 2^63 and 2^64 - 1, not negative numbers.
TEST(ReaderHDF5, Uint64StaysUnsigned) {
  rd::ReaderHDF5 reader(fixture("types.h5"));
  reader.scan();
  rd::rto_t request = request_for("u64", "/u64/");
  reader.load(request);
  ASSERT_EQ(request.y.size(), 3u);
  EXPECT_EQ(request.y[1], 9223372036854775808.0);
  EXPECT_EQ(request.y[2], 18446744073709551615.0);
}

struct error_case_t {
  const char* label;
  const char* file;
  const char* full_name;
  const char* message;  // the whole text, or a part of it after '~'
};

void PrintTo(const error_case_t& c, std::ostream* os) { *os << c.label; }

class ReaderHDF5Error : public ::testing::TestWithParam<error_case_t> {};

TEST_P(ReaderHDF5Error, FailsWithAClearMessage) {
  const error_case_t& c = GetParam();
  rd::ReaderHDF5 reader(fixture(c.file));
  capture_stdout();
  reader.scan();
  const std::string message = load_error(reader, c.full_name);
  // A leading '~' turns the check into a search for the text after the '~'.
  if (c.message[0] == '~') {
    EXPECT_NE(message.find(c.message + 1), std::string::npos) << message;
  } else {
    EXPECT_EQ(message, c.message);
  }
}

// Each case is a type, rank or layout the reader refuses, a filter not registered at run time, or
// a name that is a group or nothing at all. The last three only check for a part of the message.
INSTANTIATE_TEST_SUITE_P(
    Datasets, ReaderHDF5Error,
    ::testing::Values(error_case_t{"float16", "types.h5", "/h/", "Unsupported float type '/h/'"},
                      error_case_t{"int128", "types.h5", "/i128/", "Unsupported integer type '/i128/'"},
                      error_case_t{"int24", "types.h5", "/i24/", "Unsupported integer type '/i24/'"},
                      error_case_t{"compound", "types.h5", "/compound/", "Unsupported type class for '/compound/'"},
                      error_case_t{"complex", "types.h5", "/cplx/", "Unsupported type class for '/cplx/'"},
                      error_case_t{"enum", "types.h5", "/enum/", "Unsupported type class for '/enum/'"},
                      error_case_t{"bool", "types.h5", "/bool/", "Unsupported type class for '/bool/'"},
                      error_case_t{"matrix", "types.h5", "/m2d/", "Rank '2' is not supported"},
                      error_case_t{"scalar", "types.h5", "/scalar/", "Rank '0' is not supported"},
                      error_case_t{"text_rank_1", "text.h5", "/flat/", "Rank '1' is not supported"},
                      error_case_t{"fixed_text_columns", "text.h5", "/wide/",
                                   "Text dataset '/wide/' has 3 columns where one is supported"},
                      error_case_t{"variable_text_columns", "text.h5", "/wide_var/",
                                   "Text dataset '/wide_var/' has 2 columns where one is supported"},
                      error_case_t{"filter_not_available", "types.h5", "/lzf/",
                                   "~required filter 'lzf' is not registered"},
                      error_case_t{"group", "tree.h5", "/a/", "~H5Dopen2 failed"},
                      error_case_t{"missing", "tree.h5", "/nowhere/", "~H5Dopen2 failed"}));

struct scan_error_case_t {
  const char* label;
  const char* file;
  const char* cause;
};

void PrintTo(const scan_error_case_t& c, std::ostream* os) { *os << c.label; }

class ReaderHDF5ScanError : public ::testing::TestWithParam<scan_error_case_t> {};

// After a failed scan, the tree stays empty and a load still throws.
TEST_P(ReaderHDF5ScanError, NamesTheCause) {
  const scan_error_case_t& c = GetParam();
  rd::ReaderHDF5 reader(fixture(c.file));
  try {
    reader.scan();
    FAIL() << "scan of " << c.file << " did not fail";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
  }
  EXPECT_TRUE(reader.root.children.empty());
  rd::rto_t request = request_for("v", "/v/");
  EXPECT_THROW(reader.load(request), trenka::exc::error_t);
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderHDF5ScanError,
                         ::testing::Values(scan_error_case_t{"truncated", "truncated.h5", "truncated file"},
                                           scan_error_case_t{"header_only", "header_only.h5", "truncated file"},
                                           scan_error_case_t{"not_hdf5", "not_hdf5.h5", "file signature not found"},
                                           scan_error_case_t{"missing", "missing.h5", "No such file"}));

// Text datasets become numbers of the tag table, saved once per load.
class ReaderHDF5Text : public ::testing::Test {
 protected:
  // init_pyd is paired with shut in TearDown. The saved preset points the tag table at tags.tsv in
  // the temporary home, where the tests read it back.
  void SetUp() override {
    trenka::init_pyd();
    tags_ = ombrix::test::home() / "tags.tsv";
    trenka::config::config_t cfg;
    cfg.presets.push_back({"test", {{"tags", tags_.string()}}});
    cfg.preset = 0;
    trenka::config::save_unsafe(cfg);
    reader_.scan();
  }
  void TearDown() override { trenka::shut(); }

  // Every text load must also give x as indexes matching the length of y.
  doubles load(const std::string& main_name, const std::string& full_name) {
    rd::rto_t request = request_for(main_name, full_name);
    reader_.load(request);
    EXPECT_EQ(values(request.x), indexes(request.y.size()));
    return values(request.y);
  }

  fs::path tags_;
  // Built from text.h5 with the fixture and scanned in SetUp.
  rd::ReaderHDF5 reader_{fixture("text.h5")};
};

TEST_F(ReaderHDF5Text, VariableLengthTextsGiveTagNumbers) {
  const doubles y = load("StateV", "/state/");
  // Tag numbers depend on the table, so the test asks the table for them instead of fixing them.
  // The saved file must hold a tab-separated name, number and text line for each.
  const double on = trenka::tag::fetch_or_create("StateV", "ON");
  const double off = trenka::tag::fetch_or_create("StateV", "OFF");
  EXPECT_NE(on, off);
  EXPECT_EQ(y, (doubles{on, off, on}));
  const std::string saved = ombrix::test::read_file(tags_);
  EXPECT_NE(saved.find("StateV\t" + std::to_string(static_cast<int>(on)) + "\tON"), std::string::npos) << saved;
  EXPECT_NE(saved.find("StateV\t" + std::to_string(static_cast<int>(off)) + "\tOFF"), std::string::npos) << saved;
}

TEST_F(ReaderHDF5Text, FixedLengthTextsEndAtTheirPadding) {
  const doubles y = load("StateF", "/fixed/");
  EXPECT_EQ(
      y, (doubles{trenka::tag::fetch_or_create("StateF", "ON"), trenka::tag::fetch_or_create("StateF", "OFF"),
                  trenka::tag::fetch_or_create("StateF", "ON"), trenka::tag::fetch_or_create("StateF", "ABCDEFGH")}));
  // The same texts stored the other way give the same numbers.
  EXPECT_EQ(load("StateF", "/state/"), (doubles{y[0], y[1], y[2]}));
  EXPECT_EQ(load("Ascii", "/ascii/"),
            (doubles{trenka::tag::fetch_or_create("Ascii", "go"), trenka::tag::fetch_or_create("Ascii", "stop")}));
}

TEST_F(ReaderHDF5Text, ManyRowsAcrossBlocks) {
  const doubles y = load("Many", "/many/");
  // 5000 rows cycling through s0 to s6 span more than one read block.
  ASSERT_EQ(y.size(), 5000u);
  for (std::size_t i = 0; i < y.size(); ++i) {
    ASSERT_EQ(y[i], trenka::tag::fetch_or_create("Many", "s" + std::to_string(i % 7))) << i;
  }
}

TEST_F(ReaderHDF5Text, NoRowsStillSavesTheTable) {
  // The table file does not exist beforehand, and a load with no rows still writes it.
  ASSERT_FALSE(fs::exists(tags_));
  EXPECT_TRUE(load("Empty", "/empty/").empty());
  EXPECT_TRUE(fs::exists(tags_));
}

}  // namespace

}  // namespace morvit::test
