#pragma once
// Opening Parquet files, and reading one column row group by row group on a
// few threads at once: each thread has its own file reader and hands every
// group's rows to the visitor, which writes them to their own place (a group's
// first row and row count are known from the file's metadata beforehand).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace arrow {
class ChunkedArray;
}
namespace parquet::arrow {
class FileReader;
}

namespace morvit::rd {

// Throws trenka::exc::error_t with Arrow's status text when the file cannot be
// opened as Parquet.
std::unique_ptr<parquet::arrow::FileReader> open_parquet(const std::filesystem::path& path);

struct row_group_t {
  int index = 0;
  std::uint64_t first = 0;  // the group's first row in the file
  std::uint64_t rows = 0;
};

// The row groups of the file in order.
std::vector<row_group_t> row_groups(parquet::arrow::FileReader& file);

// Called on a worker thread for each group, with that worker's own file
// reader (one file reader is not shared between threads); throws to fail.
using row_group_task_t = std::function<void(const row_group_t&, parquet::arrow::FileReader&)>;

// Runs the task for every group. False, with the reason in `why`, when a task
// threw; the other groups may have been done by then.
bool for_row_groups(const std::filesystem::path& path, parquet::arrow::FileReader& file, const row_group_task_t& task,
                    std::string& why);

// Group g's rows of column `column` (a schema field index); throws
// std::runtime_error when they cannot be read or their count is not the group's.
std::shared_ptr<::arrow::ChunkedArray> read_group_column(parquet::arrow::FileReader& reader, const row_group_t& g,
                                                         int column);

// Called on a worker thread for each group, with that group's rows of the column.
using row_group_visit_t = std::function<void(const row_group_t&, const ::arrow::ChunkedArray&)>;

// Reads column `column` (a schema field index) of every group and visits it.
// False, with the reason in `why`, when a group could not be read or a visit
// threw; the other groups may have been visited by then.
bool read_row_groups(const std::filesystem::path& path, parquet::arrow::FileReader& file, int column,
                     const row_group_visit_t& visit, std::string& why);

}  // namespace morvit::rd
