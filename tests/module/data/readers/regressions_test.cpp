// Inputs the fuzz targets in fuzz/ (or checks outside the suite) once stopped
// on, kept as found or cut down to the defect. Each must give a clear outcome:
// the variables that can be trusted, or an error, and nothing written outside
// the extraction folder.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/zip.h"
#include "module/data/readers/reader_hdf5.h"
#include "module/data/readers/reader_mat.h"
#include "module/data/readers/reader_wav.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

fs::path regression(const std::string& name) {
  return fs::path(OMBRIX_SOURCE_DIR) / "tests" / "module" / "data" / "readers" / "regressions" / name;
}

void leaves(const rd::entry_t& entry, std::vector<std::string>& out) {
  if (entry.children.empty() && !entry.full_name.empty()) out.push_back(entry.full_name);
  for (const auto& child : entry.children) leaves(child, out);
}

enum class kind_t { mat, hdf5 };

struct reader_case_t {
  const char* file;
  kind_t kind;
  bool throws;                      // scan fails with error_t
  std::vector<std::string> listed;  // otherwise, the leaves listed
};

class FuzzRegression : public ::testing::TestWithParam<reader_case_t> {};

// Scan gives the expected variables, each of which then loads, or a clear
// error.
TEST_P(FuzzRegression, ListsWhatCanBeTrusted) {
  const reader_case_t& c = GetParam();
  std::unique_ptr<rd::Reader> reader;
  if (c.kind == kind_t::mat)
    reader = std::make_unique<rd::ReaderMAT>(regression(c.file));
  else
    reader = std::make_unique<rd::ReaderHDF5>(regression(c.file));
  if (c.throws) {
    EXPECT_THROW(reader->scan(), trenka::exc::error_t);
    return;
  }
  reader->scan();
  std::vector<std::string> listed;
  leaves(reader->root, listed);
  EXPECT_EQ(listed, c.listed);
  for (const auto& name : listed) {
    rd::rto_t request;
    request.main_name = name;
    request.full_name = name;
    reader->load(request);
    EXPECT_FALSE(request.y.empty()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FuzzRegression,
    ::testing::Values(
        // A cell's second element declares a dimensions block of about a GiB.
        reader_case_t{"mat_cell_huge_dims.mat", kind_t::mat, false, {"a"}},
        // A 10-element vector whose dimensions claim 10^9 elements: skipped,
        // not listed with 10^9 samples of which 10 are in the file.
        reader_case_t{"mat_vector_huge_dims.mat", kind_t::mat, false, {"z"}},
        // A version 4 vector whose rows claim 800 MB in a 200-byte file: the
        // file ends inside it, so nothing from there on is read.
        reader_case_t{"mat4_huge_rows.mat", kind_t::mat, false, {}},
        // A 0 x 7 matrix: no samples, though one side is long.
        reader_case_t{"mat_zero_rows.mat", kind_t::mat, false, {"z"}},
        // 214 bytes without a version 5 header whose first variable claims
        // 2^32 columns: the library, trying version 4, allocated them at open.
        reader_case_t{"mat4_huge_columns.mat", kind_t::mat, false, {}},
        // A struct field's text data claims 1.7 GB inside a 56-byte element: the
        // variables before the struct are kept.
        reader_case_t{"mat_char_data_claims_gigabytes.mat", kind_t::mat, false, {"speed", "single", "flags"}},
        // A variable whose dimensions are no miINT32 element: the library took
        // a dimension for the name's length and asked for 1.8 GB reading it.
        reader_case_t{"mat_dims_of_another_type.mat", kind_t::mat, false, {}},
        // Mangled object headers that the HDF5 library leaked on.
        reader_case_t{"hdf5_error_path.h5", kind_t::hdf5, true, {}}),
    [](const auto& info) {
      std::string name = fs::path(info.param.file).stem().string();
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// Files on which Debian's HDF5 library corrupts its own memory while the
// groups are listed (a bad free in a compact group's link table; a null write
// in the metadata accumulator). The check program ends on them; the reader
// names the file as damaged, lists nothing, and this process goes on.
class DamagedHdf5 : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedHdf5, IsReportedWithoutReadingItHere) {
  const fs::path path = regression(GetParam());
  rd::ReaderHDF5 reader(path);
  try {
    reader.scan();
    FAIL() << "scan succeeded";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_EQ(std::string(e.what()), "File '" + path.string() + "' is damaged: reading it failed in the HDF5 library");
  }
  EXPECT_TRUE(reader.root.children.empty());
}

INSTANTIATE_TEST_SUITE_P(Inputs, DamagedHdf5,
                         ::testing::Values("hdf5_compact_group_bad_free.h5", "hdf5_accum_read_null_write.h5"),
                         [](const auto& info) { return fs::path(info.param).stem().string(); });

// The checks of one process share one check server: a file that ends its
// check leaves the server answering, so a sound file after it still opens,
// and the damaged one is refused again when asked again.
TEST(DamagedHdf5Checks, LeaveLaterChecksWorking) {
  const fs::path good = ombrix::test::fixtures_dir() / "hdf5" / "tree.h5";
  for (int round = 0; round < 2; ++round) {
    for (const char* name : {"hdf5_compact_group_bad_free.h5", "hdf5_accum_read_null_write.h5"}) {
      rd::ReaderHDF5 damaged(regression(name));
      EXPECT_THROW(damaged.scan(), trenka::exc::error_t) << name;
    }
    rd::ReaderHDF5 reader(good);
    EXPECT_NO_THROW(reader.scan());
    EXPECT_FALSE(reader.root.children.empty());
  }
}

// A text column whose read loops inside the library (its forked read runs
// out of CPU time, which grows with the file's few bytes): the load fails
// naming the dataset, the file's other datasets load, and a second reader of
// the same file fails the same way.
TEST(DamagedHdf5Texts, FailWhileTheRestLoads) {
  const fs::path path = regression("hdf5_slow.h5");
  const std::string damaged =
      "Dataset '/state/' of file '" + path.string() + "' is damaged: reading its texts failed in the HDF5 library";
  for (int round = 0; round < 2; ++round) {
    rd::ReaderHDF5 reader(path);
    reader.scan();
    std::vector<std::string> listed;
    leaves(reader.root, listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"/fixed/", "/state/", "/value/"}));
    for (const auto& name : listed) {
      rd::rto_t request;
      request.main_name = name;
      request.full_name = name;
      if (name != "/state/") {
        reader.load(request);
        EXPECT_FALSE(request.y.empty()) << name;
        continue;
      }
      try {
        reader.load(request);
        ADD_FAILURE() << "the damaged texts loaded";
      } catch (const trenka::exc::error_t& e) {
        EXPECT_EQ(std::string(e.what()), damaged);
      }
      EXPECT_TRUE(request.y.empty());
    }
  }
}

// Compressed variables whose streams fail zlib's checks: a stream that breaks
// inside its data (found by fuzzing), and scipy's vector a = 1000 + i of
// 20,000 doubles with one bit flipped at byte 986. Each is listed; its load
// fails with zlib's message and the file's name and gives nothing, and every
// zlib stream it opened is freed (the sanitizer's leak check ends this
// program otherwise).
struct damaged_stream_case_t {
  const char* file;
  const char* variable;
  const char* message;
};

class DamagedCompressedMat : public ::testing::TestWithParam<damaged_stream_case_t> {};

TEST_P(DamagedCompressedMat, FailsTheLoadWithZlibsMessage) {
  const damaged_stream_case_t& c = GetParam();
  const fs::path path = regression(c.file);
  for (int round = 0; round < 2; ++round) {
    rd::ReaderMAT reader(path);
    reader.scan();
    std::vector<std::string> listed;
    leaves(reader.root, listed);
    ASSERT_EQ(listed, (std::vector<std::string>{c.variable}));
    rd::rto_t request;
    request.main_name = c.variable;
    request.full_name = c.variable;
    try {
      reader.load(request);
      ADD_FAILURE() << "the damaged stream loaded";
    } catch (const trenka::exc::error_t& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot read file '" + path.string() + "': " + c.message);
    }
    EXPECT_TRUE(request.y.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DamagedCompressedMat,
    ::testing::Values(damaged_stream_case_t{"mat_leak.mat", "speed", "invalid distance too far back"},
                      damaged_stream_case_t{"mat_compressed_bit_flipped.mat", "a", "incorrect data check"}),
    [](const auto& info) { return fs::path(info.param.file).stem().string(); });

// Inputs whose variables each load, or fail with an error or a refusal of
// the memory budget (MemoryError to Python), and never end the program: a
// compressed MAT element of no bytes among sound variables; a MAT structure
// whose fields have no table to be read from; an HDF5 text column claiming
// 4 * 10^12 rows in an 8 KB file.
struct outcome_case_t {
  const char* file;
  kind_t kind;
  int refused_by_budget;  // loads the budget refuses
};

void PrintTo(const outcome_case_t& c, std::ostream* os) { *os << c.file; }

class FuzzRegressionOutcomes : public ::testing::TestWithParam<outcome_case_t> {};

TEST_P(FuzzRegressionOutcomes, EveryLoadEndsCleanly) {
  const outcome_case_t& c = GetParam();
  std::unique_ptr<rd::Reader> reader;
  if (c.kind == kind_t::mat)
    reader = std::make_unique<rd::ReaderMAT>(regression(c.file));
  else
    reader = std::make_unique<rd::ReaderHDF5>(regression(c.file));
  reader->scan();
  std::vector<std::string> listed;
  leaves(reader->root, listed);
  EXPECT_FALSE(listed.empty());
  int refused = 0;
  for (const auto& name : listed) {
    rd::rto_t request;
    request.main_name = name;
    request.full_name = name;
    try {
      reader->load(request);
    } catch (const trenka::exc::memory_t& e) {
      EXPECT_NE(std::string(e.what()).find("more than the memory budget"), std::string::npos) << e.what();
      ++refused;
    } catch (const trenka::exc::error_t&) {
    }
  }
  EXPECT_EQ(refused, c.refused_by_budget);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegressionOutcomes,
                         ::testing::Values(outcome_case_t{"mat_empty_compressed_element.mat", kind_t::mat, 0},
                                           outcome_case_t{"mat_struct_fields_without_table.mat", kind_t::mat, 0},
                                           outcome_case_t{"hdf5_text_rows_claim_petabytes.h5", kind_t::hdf5, 1}),
                         [](const auto& info) { return fs::path(info.param.file).stem().string(); });

// The largest channel count a WAV header holds: the listing ends (the count
// once wrapped the loop's counter).
TEST(FuzzRegressionWav, SixtyFiveThousandChannelsAreListed) {
  rd::ReaderWAV reader(regression("wav_65535_channels.wav"));
  reader.scan();
  ASSERT_EQ(reader.root.children.size(), 65535u);
  EXPECT_EQ(reader.root.children.back().full_name, "channel65535");
}

// A 220-byte 7z whose database makes the archive library ask for 25 GB: the
// extraction fails with the archive error and writes nothing.
TEST(FuzzRegressionArchive, SevenZipHugeAllocationFailsCleanly) {
  const fs::path fence = ombrix::test::scratch_dir("fuzz_regression") / "fence";
  const fs::path folder = fence / "out";
  fs::create_directories(folder);
  try {
    trenka::zip::extract_7zip(regression("7z_huge_allocation.7z").native(), folder.native());
    FAIL() << "extraction succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "SZ_ERROR_DATA");
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(fence), fs::directory_iterator()), 1);
}

// A zip whose deflated member, one bit flipped, inflates to 631 of its 48,354
// bytes without an error: the extraction fails and leaves no partial file.
TEST(FuzzRegressionArchive, ZipMemberEndingShortFails) {
  const fs::path folder = ombrix::test::scratch_dir("fuzz_regression_zip");
  fs::create_directories(folder);
  try {
    trenka::zip::extract_zip(regression("zip_member_damaged.zip").native(), folder.native());
    FAIL() << "extraction succeeded";
  } catch (const trenka::exc::error_t& e) {
    EXPECT_STREQ(e.what(), "Error processing zip internal file x.csv: size differs from the recorded size");
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

// A PAX time in the year 2603 overflowed the file clock's nanoseconds; it is
// pinned to the clock's last representable second we allow (2255).
TEST(FuzzRegressionArchive, FarFutureTimeIsPinned) {
  const fs::path folder = ombrix::test::scratch_dir("fuzz_regression_tgz");
  trenka::zip::extract_tgz(regression("tgz_mtime_year_2603.tar.gz").native(), folder.native());
  EXPECT_EQ(ombrix::test::read_file(folder / "late.txt"), "x");
  const auto want =
      std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(std::chrono::seconds(9'000'000'000)));
  EXPECT_EQ(fs::last_write_time(folder / "late.txt"), want);
}

// Entry names that are not UTF-8 (Latin-1 "café"): written under their stored
// bytes, nothing dropped.
struct name_case_t {
  const char* file;
  void (*extract)(std::string_view, std::string_view);
};

class FuzzRegressionNames : public ::testing::TestWithParam<name_case_t> {};

TEST_P(FuzzRegressionNames, NonUtf8NameIsKept) {
  const fs::path folder = ombrix::test::scratch_dir("names") / fs::path(GetParam().file).stem();
  fs::create_directories(folder);
  GetParam().extract(regression(GetParam().file).native(), folder.native());
  EXPECT_EQ(ombrix::test::read_file(folder / "caf\xe9.txt"), "x");
}

INSTANTIATE_TEST_SUITE_P(Archives, FuzzRegressionNames,
                         ::testing::Values(name_case_t{"latin1_name.tar.gz", trenka::zip::extract_tgz},
                                           name_case_t{"latin1_name.zip", trenka::zip::extract_zip}),
                         [](const auto& info) { return std::string(info.index == 0 ? "tgz" : "zip"); });

// A data file whose path is not UTF-8 opens like any other.
TEST(FuzzRegressionNames, NonUtf8PathOpens) {
  const fs::path copy = ombrix::test::scratch_dir("names") / "canal\xff.wav";
  fs::create_directories(copy.parent_path());
  fs::copy_file(regression("wav_65535_channels.wav"), copy, fs::copy_options::overwrite_existing);
  rd::ReaderWAV reader(copy);
  reader.scan();
  EXPECT_EQ(reader.root.children.size(), 65535u);
}

}  // namespace

}  // namespace morvit::test
