// The Parquet reader links against the Arrow and Parquet libraries shipped in
// the pyarrow wheel; this reads back a file that pyarrow wrote.
#include <arrow/api.h>
#include <arrow/io/file.h>
#include <gtest/gtest.h>
#include <parquet/arrow/reader.h>

#include "tests/support/temp_home.h"

namespace {

// Opens the file, reads it whole into one table and reports the row-group count through
// row_groups; ValueOrDie aborts on any error, so this is only for files that must exist.
std::shared_ptr<arrow::Table> read_table(const std::string& path, int* row_groups) {
  auto file = arrow::io::ReadableFile::Open(path).ValueOrDie();
  auto reader = parquet::arrow::OpenFile(file, arrow::default_memory_pool()).ValueOrDie();
  *row_groups = reader->num_row_groups();
  return reader->ReadTable().ValueOrDie();
}

TEST(ArrowRoute, ReadsParquetWrittenByPyarrow) {
  int row_groups = 0;
  // The fixture holds two row groups, so the columns can come in more than one chunk; the loop
  // below walks every chunk.
  auto table = read_table((ombrix::test::fixtures_dir() / "deps" / "table.parquet").string(), &row_groups);
  EXPECT_EQ(row_groups, 2);
  ASSERT_EQ(table->num_rows(), 4);
  ASSERT_EQ(table->num_columns(), 3);
  EXPECT_TRUE(table->schema()->field(0)->type()->Equals(arrow::float64()));
  EXPECT_TRUE(table->schema()->field(1)->type()->Equals(arrow::int64()));

  auto time = table->GetColumnByName("time");
  auto count = table->GetColumnByName("count");
  std::vector<double> t;
  std::vector<int64_t> c;
  for (int i = 0; i < time->num_chunks(); ++i) {
    auto tc = std::static_pointer_cast<arrow::DoubleArray>(time->chunk(i));
    auto cc = std::static_pointer_cast<arrow::Int64Array>(count->chunk(i));
    for (int64_t j = 0; j < tc->length(); ++j) {
      t.push_back(tc->Value(j));
      c.push_back(cc->Value(j));
    }
  }
  EXPECT_EQ(t, (std::vector<double>{0.0, 0.5, 1.0, 1.5}));
  EXPECT_EQ(c, (std::vector<int64_t>{3, -1, 7, 42}));
  auto label = table->GetColumnByName("label");
  // The label column is only checked for its single null entry.
  EXPECT_EQ(label->null_count(), 1);
}

// Open returns a Result, checked with ok() instead of ValueOrDie, so a missing file yields a
// failed status and does not abort.
TEST(ArrowRoute, MissingFileIsAnErrorNotACrash) {
  auto file = arrow::io::ReadableFile::Open((ombrix::test::home() / "absent.parquet").string());
  EXPECT_FALSE(file.ok());
}

}  // namespace
