/*
 * Tests the MAT reader on v4, v5, compressed v5 and 7.3 fixtures. scan lists variables in file
 * order and gives each matrix one child per column or row, named index_NNN. It names structure
 * fields with dots and prints a notice for each variable it skips. load reads a named entry into
 * y, with x as indexes. Expected samples are float64 dumps of what the writing library reads back.
 * Further suites cover load order, picked columns and rows, long vectors, truncated or
 * over-claiming files, and files that fail to open or hold nothing usable.
 */
#include "module/data/readers/reader_mat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "module/data/bank.h"
#include "module/data/container.h"
#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;
using doubles = std::vector<double>;
using names = std::vector<std::string>;

fs::path fixture(const std::string& name) { return ombrix::test::fixtures_dir() / "mat" / name; }

// An entry's samples as scipy.io.loadmat (or h5py for 7.3) read them, written
// beside the fixture as raw float64.
doubles expected(const std::string& stem, const std::string& full_name) {
  // The dump is found at expected/<stem>/<full name>.f64. Any trailing bytes short of a whole
  // double are dropped.
  const std::string bytes = ombrix::test::read_file(fixture("expected") / stem / (full_name + ".f64"));
  doubles out(bytes.size() / sizeof(double));
  // An empty vector's data() may be null, so the copy is skipped for an empty dump.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
  return out;
}

rd::rto_t request_for(std::string_view full_name) {
  rd::rto_t request;
  request.main_name = full_name;
  request.full_name = full_name;
  return request;
}

void flatten(const rd::entry_t& entry, names& out) {
  for (const auto& child : entry.children) {
    out.push_back(child.full_name);
    flatten(child, out);
  }
}

names flat(const rd::entry_t& root) {
  names out;
  flatten(root, out);
  return out;
}

// A depth-first search that checks the entry itself first and returns the first match, or null
// when nothing matches.
const rd::entry_t* find(const rd::entry_t& entry, const std::string& full_name) {
  if (entry.full_name == full_name) return &entry;
  for (const auto& child : entry.children) {
    if (const rd::entry_t* hit = find(child, full_name)) return hit;
  }
  return nullptr;
}

bool listed(const rd::Reader& reader, const std::string& full_name) { return find(reader.root, full_name) != nullptr; }

// Entries every numeric fixture holds, with each matrix's vectors.
const names numeric_entries = {"speed",         "sq",
                               "five3",         "three5",
                               "m62",           "m62.index_000",
                               "m62.index_001", "acc",
                               "acc.index_000", "acc.index_001",
                               "acc.index_002", "w",
                               "w.index_000",   "w.index_001",
                               "w.index_002",   "col"};
const names typed_entries = {"i8", "u8", "i16", "u16", "i32", "u32", "i64", "u64", "single", "flags"};

struct file_case_t {
  const char* stem;
  names entries;  // entries that load the expected samples
  names absent;   // variables that must not be listed
};

void PrintTo(const file_case_t& c, std::ostream* os) { *os << c.stem; }

names concat(std::initializer_list<names> parts) {
  names out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ReaderMATFile : public ::testing::TestWithParam<file_case_t> {};

TEST_P(ReaderMATFile, EveryEntryLoadsWhatTheWriterReadsBack) {
  const file_case_t& c = GetParam();
  rd::ReaderMAT reader(fixture(std::string(c.stem) + ".mat"));
  capture_stdout();
  reader.scan();
  const std::string printed = captured_stdout();
  // Every fixture holds a variable m that is too small, and its skip notice must be printed.
  EXPECT_NE(printed.find("Variable 'm' is too small and has been skipped\n"), std::string::npos) << printed;
  for (const auto& full_name : c.entries) {
    SCOPED_TRACE(full_name);
    ASSERT_TRUE(listed(reader, full_name));
    rd::rto_t request = request_for(full_name);
    reader.load(request);
    const doubles want = expected(c.stem, full_name);
    // An empty dump would let an empty load pass, so it is rejected first.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(values(request.y), want);
    doubles x(want.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
    EXPECT_EQ(values(request.x), x);
    // y is expected to be sized exactly to the number of samples.
    EXPECT_EQ(request.y.capacity(), want.size());
  }
  for (const auto& full_name : c.absent) EXPECT_FALSE(listed(reader, full_name)) << full_name;
}

// The v5 files list structure fields such as s.t and outer.inner.v but leave out s.q. v4 holds
// only the numeric entries and i32. Tests are named by stem.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderMATFile,
    ::testing::Values(file_case_t{"v5",
                                  concat({numeric_entries, typed_entries, {"s.t", "sa.t", "outer.inner.v"}}),
                                  {"m", "s.q", "s.label", "cell", "txt", "cube", "cplx", "sp", "nothing"}},
                      file_case_t{"v5z",
                                  concat({numeric_entries, typed_entries, {"s.t", "sa.t", "outer.inner.v"}}),
                                  {"m", "cplx", "sp"}},
                      file_case_t{"v4", concat({numeric_entries, {"i32"}}), {"m"}},
                      file_case_t{"v73", concat({numeric_entries, typed_entries, {"s.t"}}), {"m", "s.q", "cplx"}}),
    [](const auto& info) { return std::string(info.param.stem); });

// Data are read when a series loads: vectors of several matrices, and plain
// vectors between them, load in any order and again, each as the writer reads it back.
class ReaderMATLoadOrder : public ::testing::TestWithParam<const char*> {};

// acc.index_002 is loaded twice, and whole vectors are mixed with matrix columns, so each load
// must not depend on what loaded before it.
TEST_P(ReaderMATLoadOrder, VectorsOfMatricesLoadInAnyOrder) {
  const std::string stem = GetParam();
  rd::ReaderMAT reader(fixture(stem + ".mat"));
  capture_stdout();
  reader.scan();
  for (const char* full_name : {"acc.index_002", "w.index_001", "speed", "acc.index_000", "w", "acc.index_002",
                                "m62.index_001", "w.index_002", "col", "acc"}) {
    SCOPED_TRACE(full_name);
    rd::rto_t request = request_for(full_name);
    reader.load(request);
    EXPECT_EQ(values(request.y), expected(stem, full_name));
    EXPECT_EQ(request.x.size(), request.y.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderMATLoadOrder, ::testing::Values("v5", "v5z", "v4", "v73"));

// As in the HDF5 test, the bank exists before the container and is reset after the container is
// destroyed. The column is found under acc by its bare name.
TEST(ReaderMAT, SeriesOfAContainerLoadThroughIt) {
  rd::bank = std::make_unique<rd::Bank>();
  {
    Container container;
    capture_stdout();
    container.insert_reader(std::make_shared<rd::ReaderMAT>(fixture("v73.mat")), true);
    auto acc = container.find("acc").lock();
    ASSERT_TRUE(acc);
    auto column = acc->find("index_001").lock();
    ASSERT_TRUE(column);
    EXPECT_EQ(column->full_name, "acc.index_001");
    EXPECT_EQ(column->load(), status_ok);
    EXPECT_EQ(values(column->y), expected("v73", "acc.index_001"));
  }
  rd::bank.reset();
}

TEST(ReaderMAT, ListsStructuresMatricesAndVectorsInFileOrder) {
  rd::ReaderMAT reader(fixture("v5.mat"));
  capture_stdout();
  reader.scan();
  EXPECT_EQ(flat(reader.root), (names{"speed",
                                      "sq",
                                      "five3",
                                      "three5",
                                      "m62",
                                      "m62.index_000",
                                      "m62.index_001",
                                      "acc",
                                      "acc.index_000",
                                      "acc.index_001",
                                      "acc.index_002",
                                      "w",
                                      "w.index_000",
                                      "w.index_001",
                                      "w.index_002",
                                      "col",
                                      "i8",
                                      "u8",
                                      "i16",
                                      "u16",
                                      "i32",
                                      "u32",
                                      "i64",
                                      "u64",
                                      "single",
                                      "flags",
                                      "s",
                                      "s.t",
                                      "sa",
                                      "sa.t",
                                      "outer",
                                      "outer.inner",
                                      "outer.inner.v"}));
  EXPECT_EQ(find(reader.root, "acc.index_002")->name, "index_002");
  EXPECT_EQ(find(reader.root, "outer.inner.v")->name, "v");
  // index maps each vector of a matrix to its column or row number, so w.index_001 gives 1. A
  // plain vector such as speed has no index entry.
  EXPECT_EQ(reader.index.at("w.index_001"), 1u);
  EXPECT_EQ(reader.index.count("speed"), 0u);
  // One notice is printed per skipped variable, in file order, giving its reason: too small,
  // complex or sparse.
  EXPECT_EQ(captured_stdout(),
            "Variable 'm' is too small and has been skipped\n"
            "Variable 'q' is too small and has been skipped\n"
            "Variable 'cplx' is complex and has been skipped\n"
            "Variable 'sp' is sparse and has been skipped\n"
            "Variable 'nothing' is too small and has been skipped\n");
}

struct sample_case_t {
  const char* full_name;
  std::size_t n;
  std::vector<std::pair<std::size_t, double>> samples;  // position, value
};

void PrintTo(const sample_case_t& c, std::ostream* os) { *os << c.full_name; }

class ReaderMATSamples : public ::testing::TestWithParam<sample_case_t> {};

TEST_P(ReaderMATSamples, PicksColumnsOrRows) {
  const sample_case_t& c = GetParam();
  rd::ReaderMAT reader(fixture("v5z.mat"));
  capture_stdout();
  reader.scan();
  rd::rto_t request = request_for(c.full_name);
  reader.load(request);
  // Size is asserted first, so the positions read below are in range.
  ASSERT_EQ(request.y.size(), c.n);
  for (const auto& [position, value] : c.samples) EXPECT_EQ(request.y[position], value) << position;
}

// big holds r * 10000 + k at row r, column k (1000 rows, 1200 columns); i64 and
// u64 hold -5 and 2**64 - 1 at positions 0 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderMATSamples,
    ::testing::Values(sample_case_t{"big.index_000", 1200, {{0, 0}, {1199, 1199}}},
                      sample_case_t{"big.index_999", 1200, {{0, 9990000}, {1199, 9991199}}},
                      sample_case_t{"big", 1200, {{5, 5}}}, sample_case_t{"i64", 6, {{0, -5.0}}},
                      sample_case_t{"u64", 6, {{4, 18446744073709551615.0}, {3, 9223372036854775808.0}}},
                      sample_case_t{"s", 0, {}}, sample_case_t{"outer.inner", 0, {}}, sample_case_t{"nope", 0, {}}),
    [](const auto& info) {
      // Dots become underscores, because gtest parameter names may hold only letters, digits and
      // underscores.
      std::string name = info.param.full_name;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

// Long plain vectors are read in ranges, each into pages of its own; twice
// over, the second load gives the same.
TEST(ReaderMAT, LongVectorsLoadWhole) {
  rd::ReaderMAT reader(fixture("long.mat"));
  capture_stdout();
  reader.scan();
  // Neither long vector prints a notice.
  EXPECT_EQ(captured_stdout(), "");
  EXPECT_EQ(flat(reader.root), (names{"row", "column"}));
  for (int round = 0; round < 2; ++round) {
    for (const std::string full_name : {"row", "column"}) {
      SCOPED_TRACE(full_name);
      rd::rto_t request = request_for(full_name);
      reader.load(request);
      const doubles want = expected("long", full_name);
      ASSERT_EQ(want.size(), 300'001u);
      EXPECT_EQ(values(request.y), want);
      ASSERT_EQ(request.x.size(), want.size());
      // The last x is 300000 for 300001 samples, so x counts from 0 with no gap between the
      // ranges.
      EXPECT_EQ(request.x[want.size() - 1], 300'000.0);
    }
  }
}

TEST(ReaderMAT, ABigMatrixHasOneEntryPerRow) {
  rd::ReaderMAT reader(fixture("v5z.mat"));
  capture_stdout();
  reader.scan();
  const rd::entry_t* big = find(reader.root, "big");
  ASSERT_NE(big, nullptr);
  // There is one child per row of big, and the last is named index_999 with three-digit padding.
  ASSERT_EQ(big->children.size(), 1000u);
  EXPECT_EQ(big->children[999].full_name, "big.index_999");
}

TEST(ReaderMAT, ATruncatedFileKeepsTheWholeVariables) {
  for (const char* file : {"truncated.mat", "truncated_z.mat"}) {
    SCOPED_TRACE(file);
    rd::ReaderMAT reader(fixture(file));
    capture_stdout();
    reader.scan();
    const std::string printed = captured_stdout();
    EXPECT_NE(printed.find("File '" + fixture(file).string() +
                           "' ends inside a variable; the variables from there on have been skipped\n"),
              std::string::npos)
        << printed;
    // Both copies end inside acc, which the library still hands out, its data
    // filled only in part.
    const names want = {"speed", "sq", "five3", "three5", "m62", "m62.index_000", "m62.index_001"};
    // Only variables written in full before the cut are listed, so acc is dropped even though the
    // library returns it.
    EXPECT_EQ(flat(reader.root), want);
    rd::rto_t request = request_for("speed");
    reader.load(request);
    // A variable before the cut still loads all of its samples.
    EXPECT_EQ(values(request.y), expected("v5", "speed"));
  }
}

// Data are allocated at load by what the header claims: a compressed
// variable claiming more elements than its bytes can inflate to is skipped at
// scan, and the variables around it stay.
TEST(ReaderMAT, ACompressedVariableClaimingTooMuchIsSkipped) {
  const fs::path path = fixture("claims_z.mat");
  rd::ReaderMAT reader(path);
  capture_stdout();
  reader.scan();
  // The notice gives the skipped variable by its position in the file, 2, not by its name.
  EXPECT_EQ(captured_stdout(),
            "File '" + path.string() + "': variable 2 claims more data than it holds and has been skipped\n");
  EXPECT_EQ(flat(reader.root), (names{"speed", "after"}));
  rd::rto_t speed = request_for("speed");
  reader.load(speed);
  EXPECT_EQ(values(speed.y), expected("v5", "speed"));
  rd::rto_t after = request_for("after");
  reader.load(after);
  // The variable after the skipped one still loads in full: 0 to 7.
  EXPECT_EQ(values(after.y), (doubles{0, 1, 2, 3, 4, 5, 6, 7}));
}

struct open_error_case_t {
  const char* file;
};

class ReaderMATOpenError : public ::testing::TestWithParam<open_error_case_t> {};

// All three files make scan throw the open message. A later load then leaves y empty instead of
// throwing, unlike the HDF5 reader after a failed scan.
TEST_P(ReaderMATOpenError, RaisesInsteadOfListingNothing) {
  const fs::path path = fixture(GetParam().file);
  rd::ReaderMAT reader(path);
  try {
    reader.scan();
    FAIL() << "scan did not fail";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_EQ(std::string(e.what()), "Could not open MAT file '" + path.string() + "'");
  }
  EXPECT_TRUE(reader.root.children.empty());
  rd::rto_t request = request_for("speed");
  reader.load(request);
  EXPECT_TRUE(request.y.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderMATOpenError,
                         ::testing::Values(open_error_case_t{"not_mat.mat"}, open_error_case_t{"truncated73.mat"},
                                           open_error_case_t{"missing.mat"}),
                         [](const auto& info) {
                           // A test is named by its file name up to the first dot, such as not_mat
                           // or truncated73.
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

// Files the library opens but that hold no usable variable list nothing, and
// nothing crashes.
TEST(ReaderMAT, HostileFilesListNothingUsable) {
  for (const char* file : {"garbage.mat", "header_only.mat", "empty.mat"}) {
    SCOPED_TRACE(file);
    rd::ReaderMAT reader(fixture(file));
    capture_stdout();
    reader.scan();
    // Each file must scan without throwing and leave the tree empty.
    EXPECT_TRUE(reader.root.children.empty());
  }
}

}  // namespace

}  // namespace morvit::test
