/*
 * Opens xlsx fixtures through rd::bank and compares each column with a JSON file that openpyxl
 * read beforehand. It then checks the reader's failures: a formula, a file that is no archive, a
 * header naming a missing shared string, and pugixml running out of memory while the sheet is
 * parsed again at load. A scoped guard swaps pugixml's allocators for ones that return null while
 * a flag is set, and puts the previous ones back on exit.
 */
#include "module/data/readers/reader_xlsx.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/services/exc.h"
#include "base/services/tag.h"
#include "tests/module/data/bank_support.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

// Every openpyxl workbook, opened through the Bank, gives what openpyxl reads;
// empty cells give no sample.
class XlsxFixture : public BankTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(XlsxFixture, MatchesOpenpyxl) {
  const auto path = fixture("xlsx", GetParam());
  std::ifstream in(path.string() + ".expected.json");
  ASSERT_TRUE(in) << path;
  // The JSON holds "time", one entry per row, and "columns", each a list aligned with time in
  // which null marks an empty cell.
  const nlohmann::json expected = nlohmann::json::parse(in);
  auto c = rd::bank->create_container_from_file(path.string(), true);
  ASSERT_TRUE(c) << take_python_error();
  // The container's first reader must be the xlsx reader, so the file was not handled by another
  // reader.
  ASSERT_NE(dynamic_cast<rd::ReaderXLSX*>(c->readers.front().get()), nullptr);
  const doubles time = expected["time"].get<doubles>();
  EXPECT_EQ(c->family.size(), expected["columns"].size());
  for (const auto& [name, column] : expected["columns"].items()) {
    auto s = loaded_series(*c, name);
    ASSERT_TRUE(s);
    doubles want_x;
    std::vector<nlohmann::json> want_y;
    for (std::size_t i = 0; i < column.size(); ++i) {
      // Empty cells are skipped, so x takes time[i] only where the column has a value; with time
      // {1, 2, 3} and column {5, null, 7}, x is {1, 3}.
      if (column[i].is_null()) continue;
      want_x.push_back(time[i]);
      want_y.push_back(column[i]);
    }
    EXPECT_EQ(values(s->x), want_x) << name;
    ASSERT_EQ(s->y.size(), want_y.size()) << name;
    for (std::size_t i = 0; i < want_y.size(); ++i) {
      if (want_y[i].is_string()) {
        // Text cells come back as numbers in y, and trenka::tag::get turns that number back into
        // its text for this column.
        EXPECT_EQ(trenka::tag::get(name, s->y[i]), want_y[i].get<std::string>()) << name << i;
      } else {
        EXPECT_DOUBLE_EQ(s->y[i], want_y[i].get<double>()) << name << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, XlsxFixture, ::testing::Values("plain.xlsx", "states.xlsx", "sparse.xlsx", "order.xlsx"));

// The sheet's rows decide how many samples there are: a size element that
// ends at row 4 cuts nothing.
TEST_F(BankTest, XlsxDimensionIsOnlyASizeHint) {
  std::ifstream in(fixture("xlsx", "plain.xlsx").string() + ".expected.json");
  ASSERT_TRUE(in);
  const nlohmann::json expected = nlohmann::json::parse(in);
  auto c = rd::bank->create_container_from_file(fixture("xlsx", "capped.xlsx").string(), true);
  ASSERT_TRUE(c) << take_python_error();
  auto s = loaded_series(*c, "alpha");
  ASSERT_TRUE(s);
  // capped.xlsx must give the same time and alpha values as plain.xlsx.
  EXPECT_EQ(values(s->x), expected["time"].get<doubles>());
  EXPECT_EQ(values(s->y), expected["columns"]["alpha"].get<doubles>());
}

TEST_F(BankTest, XlsxFormulaNamesItsColumn) {
  auto c = rd::bank->create_container_from_file(fixture("xlsx", "formula.xlsx").string(), true);
  ASSERT_TRUE(c) << take_python_error();
  auto s = c->find("v").lock();
  ASSERT_TRUE(s);
  try {
    s->load();
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // The message names the offending column, counted from 1.
    EXPECT_STREQ(e.what(), "Formulas are not supported.\nThere must be only numbers for .xlsx files.\nCheck column 1");
  }
}

TEST_F(BankTest, XlsxThatIsNoArchiveFailsScan) {
  const auto path = ombrix::test::scratch_dir("xlsx") / "broken.xlsx";
  ombrix::test::write_file(path, "this is not a workbook\n");
  // Scan fails with no container, and the reason is left as a Python error.
  EXPECT_FALSE(rd::bank->create_container_from_file(path.string(), true));
  EXPECT_NE(take_python_error().find("is not a readable .xlsx workbook"), std::string::npos);
}

TEST_F(BankTest, XlsxHeaderBeyondSharedStringsFailsScan) {
  EXPECT_FALSE(rd::bank->create_container_from_file(fixture("xlsx", "bad_header.xlsx").string(), true));
  EXPECT_NE(take_python_error().find("names shared string 99"), std::string::npos);
}

// pugixml's allocations, refused while one of these lives: a parse then runs
// out of memory, as a sheet too large for the address space does.
std::atomic<bool> xml_memory_refused{false};

// Falls back to malloc whenever the flag is clear, so only allocations made while a guard lives
// are refused.
void* refusing_allocate(std::size_t size) { return xml_memory_refused ? nullptr : std::malloc(size); }

void refusing_deallocate(void* p) { std::free(p); }

class refuse_xml_memory {
 public:
  refuse_xml_memory()
      : allocate_(pugi::get_memory_allocation_function()), deallocate_(pugi::get_memory_deallocation_function()) {
    pugi::set_memory_management_functions(refusing_allocate, refusing_deallocate);
    xml_memory_refused = true;
  }
  ~refuse_xml_memory() {
    // Clearing the flag first means any allocation made from here on succeeds.
    xml_memory_refused = false;
    pugi::set_memory_management_functions(allocate_, deallocate_);
  }
  // Copying is deleted so that the saved functions are restored exactly once.
  refuse_xml_memory(const refuse_xml_memory&) = delete;
  refuse_xml_memory& operator=(const refuse_xml_memory&) = delete;

 private:
  pugi::allocation_function allocate_;
  pugi::deallocation_function deallocate_;
};

// The sheet parsed again at a load runs out of memory: the load fails naming
// the part and the file, and the series stays unloaded.
TEST_F(BankTest, XlsxSheetThatRunsOutOfMemoryFailsTheLoad) {
  const std::string path = fixture("xlsx", "plain.xlsx").string();
  auto c = rd::bank->create_container_from_file(path, true);
  ASSERT_TRUE(c) << take_python_error();
  auto s = c->find("alpha").lock();
  ASSERT_TRUE(s);
  std::string message;
  {
    // Scoped so that memory is refused only for the first load.
    const refuse_xml_memory refused;
    try {
      s->load();
    } catch (const trenka::exc::error_t& e) {
      message = e.what();
    }
  }
  // rfind from position 0 is a prefix test: the message must start with this text, and the offset
  // that follows is not checked.
  EXPECT_EQ(message.rfind("Error processing xlsx internal file 'xl/worksheets/sheet1.xml' of file '" + path +
                              "': Could not allocate memory at offset ",
                          0),
            0u)
      << message;
  // The failed load leaves the series without samples.
  EXPECT_TRUE(s->x.empty());
  // With memory again the same series loads.
  EXPECT_EQ(s->load(), 0);
  EXPECT_FALSE(s->y.empty());
}

struct row_number_case_t {
  const char* text;
  std::uint64_t n;
};

TEST(XlsxRowNumber, DigitsByValue) {
  for (const auto& c : {row_number_case_t{"4", 4}, row_number_case_t{"100", 100}, row_number_case_t{"", 0}}) {
    // An empty text gives 0.
    EXPECT_EQ(rd::ReaderXLSX::parse_row_number(c.text), c.n) << c.text;
  }
}

}  // namespace

}  // namespace morvit::test
