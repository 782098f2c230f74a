// One group of many datasets, in each of the layouts h5py writes a big group
// in (dense storage in the newest format and with creation order tracked, a
// symbol table in the earliest): the file opens, its members are listed in the
// library's name order (their UTF-8 bytes; with creation order tracked h5py
// itself iterates in creation order) and every dataset loads the values h5py
// reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "module/data/readers/reader_hdf5.h"
#include "tests/module/data/embedded_python.h"
#include "tests/module/data/fake_reader.h"
#include "tests/support/temp_home.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

// Each dataset the writer script makes holds this many values, so want is cut into runs of three,
// one run per name.
constexpr std::size_t values_each = 3;

struct wide_case_t {
  const char* layout;
  int count;
};

// Gives gtest a readable form of a case, such as latest_5000, in failure messages.
void PrintTo(const wide_case_t& c, std::ostream* os) { *os << c.layout << "_" << c.count; }

std::vector<std::string> lines_of(const fs::path& path) {
  std::istringstream in(ombrix::test::read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Reads raw doubles in the machine's byte order. Trailing bytes short of a whole double are
// dropped, and the copy is skipped for an empty file.
std::vector<double> doubles_of(const fs::path& path) {
  const std::string bytes = ombrix::test::read_file(path);
  std::vector<double> out(bytes.size() / sizeof(double));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
  return out;
}

class ReaderHDF5WideGroup : public ::testing::TestWithParam<wide_case_t> {};

TEST_P(ReaderHDF5WideGroup, ListsInNameOrderAndLoadsWhatH5pyReads) {
  const wide_case_t& c = GetParam();
  const fs::path folder = ombrix::test::scratch_dir("wide");
  // The test reads three files from folder for each case: stem.h5, stem.names with one member name
  // per line in the expected order, and stem.f64 with every dataset's values back to back.
  const std::string command = std::string(OMBRIX_PYTHON) + " '" + std::string(OMBRIX_SOURCE_DIR) +
                              "/tests/fixtures/writers/hdf5.py' wide " + c.layout + " " + std::to_string(c.count) +
                              " '" + folder.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string stem = "wide_" + std::string(c.layout) + "_" + std::to_string(c.count);
  const std::vector<std::string> names = lines_of(folder / (stem + ".names"));
  const std::vector<double> want = doubles_of(folder / (stem + ".f64"));
  ASSERT_EQ(names.size(), static_cast<std::size_t>(c.count));
  ASSERT_EQ(want.size(), names.size() * values_each);

  rd::ReaderHDF5 reader(folder / (stem + ".h5"));
  capture_stdout();
  reader.scan();
  // Scanning such a group must print nothing, and any notice would show up in the captured text.
  EXPECT_EQ(captured_stdout(), "");
  ASSERT_EQ(reader.root.children.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const rd::entry_t& entry = reader.root.children[i];
    // Members must come in the order of the .names file, so the i-th child pairs with the i-th run
    // of three values.
    ASSERT_EQ(entry.name, names[i]) << "member " << i;
    // Each dataset is a leaf, and its full name is its name with a slash on both sides.
    EXPECT_EQ(entry.full_name, "/" + names[i] + "/");
    EXPECT_TRUE(entry.children.empty());
    rd::rto_t request;
    request.main_name = entry.name;
    request.full_name = entry.full_name;
    // load gets the dataset by both its main and its full name, and fills y with its values and x
    // with 0, 1, 2.
    reader.load(request);
    const std::vector<double> expected(want.begin() + static_cast<std::ptrdiff_t>(i * values_each),
                                       want.begin() + static_cast<std::ptrdiff_t>((i + 1) * values_each));
    ASSERT_EQ(values(request.y), expected) << entry.full_name;
    ASSERT_EQ(values(request.x), (std::vector<double>{0, 1, 2})) << entry.full_name;
  }
}

// Each layout is tried with 1,000, 5,000 and 20,000 members in one group.
INSTANTIATE_TEST_SUITE_P(Layouts, ReaderHDF5WideGroup,
                         ::testing::Values(wide_case_t{"latest", 1'000}, wide_case_t{"latest", 5'000},
                                           wide_case_t{"latest", 20'000}, wide_case_t{"track_order", 1'000},
                                           wide_case_t{"track_order", 5'000}, wide_case_t{"track_order", 20'000},
                                           wide_case_t{"default", 1'000}, wide_case_t{"default", 5'000},
                                           wide_case_t{"default", 20'000}),
                         [](const ::testing::TestParamInfo<wide_case_t>& info) {
                           return std::string(info.param.layout) + "_" + std::to_string(info.param.count);
                         });

}  // namespace

}  // namespace morvit::test
