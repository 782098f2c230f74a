// A Parquet table of 10^7 rows (a timestamp column and five double columns)
// through the Parquet reader. Open reads the metadata; the first load builds
// the time vector from the timestamp column, and each load reads one column;
// the batch reads them all at once.
#include <string>

#include "bench/figure.h"
#include "bench/tree.h"
#include "module/data/readers/reader_parquet.h"

namespace {

using morvit::rd::ReaderParquet;
using ombrix::bench::leaves;
using ombrix::bench::load;

constexpr std::size_t rows = 10'000'000;
constexpr std::size_t columns = 6;

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                {"parquet_1e7.open", 3,
                                 [](const std::string& data) {
                                   ReaderParquet reader(data + "/table.parquet");
                                   reader.scan();
                                   return leaves(reader).size() == columns;
                                 }},
                                {"parquet_1e7.load_one", 3,
                                 [](const std::string& data) {
                                   ReaderParquet reader(data + "/table.parquet");
                                   reader.scan();
                                   return load(reader, "s0") == rows;
                                 }},
                                {"parquet_1e7.load_all", 3,
                                 [](const std::string& data) {
                                   ReaderParquet reader(data + "/table.parquet");
                                   reader.scan();
                                   std::size_t total = 0;
                                   for (const auto& name : leaves(reader)) total += load(reader, name);
                                   return total == columns * rows;
                                 }},
                                {"parquet_1e7.load_all_batch", 3,
                                 [](const std::string& data) {
                                   ReaderParquet reader(data + "/table.parquet");
                                   reader.scan();
                                   return ombrix::bench::load_all_batch(reader) == columns * rows;
                                 }},
                            });
}
