/*
 * Opens Parquet files through Arrow and reads one column group by group on several threads.
 * row_groups takes each group's row count from the metadata and sets its first row to the sum of
 * the counts before it. for_row_groups hands out groups through a shared atomic counter to the
 * calling thread and to helper threads that each open their own reader, and keeps only the first
 * failure's reason. read_row_groups joins this with read_group_column, which checks each group's
 * length against the metadata.
 */
#include "module/data/readers/parquet_row_groups.h"

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <parquet/arrow/reader.h>
#include <parquet/metadata.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/readers/helpers.h"

namespace morvit::rd {

namespace {
// Decoding is memory-bound: more threads than this gain nothing.
constexpr unsigned max_workers = 8;
}  // namespace

// Errors Arrow reports as a status become trenka errors with its text, and other exceptions are
// turned into one as well.
std::unique_ptr<parquet::arrow::FileReader> open_parquet(const std::filesystem::path& path) {
  try {
    auto file = arrow::io::ReadableFile::Open(path.string(), arrow::default_memory_pool());
    if (!file.ok()) throw trenka::exc::error_t(file.status().ToString());
    auto reader = parquet::arrow::OpenFile(*file, arrow::default_memory_pool());
    if (!reader.ok()) throw trenka::exc::error_t(reader.status().ToString());
    return std::move(*reader);
  } catch (const trenka::exc::error_t&) {
    throw;
  } catch (const std::exception& e) {
    throw trenka::exc::error_t(e.what());
  }
}

std::vector<row_group_t> row_groups(parquet::arrow::FileReader& file) {
  const std::shared_ptr<parquet::FileMetaData> meta = file.parquet_reader()->metadata();
  std::vector<row_group_t> groups;
  std::uint64_t first = 0;
  for (int g = 0; g < meta->num_row_groups(); ++g) {
    // A negative count is taken as 0, so first never decreases: groups of 100 and 50 rows get
    // first 0 and 100.
    const auto rows = static_cast<std::uint64_t>(std::max<std::int64_t>(0, meta->RowGroup(g)->num_rows()));
    groups.push_back(row_group_t{g, first, rows});
    first += rows;
  }
  return groups;
}

// Workers take the next group until none is left or one failed. The calling
// thread works too, with the reader it already has; the others open their own.
bool for_row_groups(const std::filesystem::path& path, parquet::arrow::FileReader& file, const row_group_task_t& task,
                    std::string& why) {
  const std::vector<row_group_t> groups = row_groups(file);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex why_mutex;
  auto fail = [&](std::string reason) {
    const std::lock_guard lock(why_mutex);
    // Only the thread that flips failed from false writes why, so later failures never overwrite
    // the first reason.
    if (!failed.exchange(true)) why = std::move(reason);
  };
  auto work = [&](parquet::arrow::FileReader& reader) {
    // Each next++ claims a distinct index, so no group is done twice; after a failure no new group
    // is started, though tasks already running finish.
    for (std::size_t g = next++; g < groups.size() && !failed; g = next++) {
      try {
        task(groups[g], reader);
      } catch (const std::exception& e) {
        return fail(e.what());
      }
    }
  };

  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  // The calling thread is one worker, hence the minus one: 16 hardware threads and 3 groups give
  // min(8, 3) - 1 = 2 helpers, and no groups give 0.
  const std::size_t count =
      std::min<std::size_t>(std::min(hardware, max_workers), groups.size()) - (groups.empty() ? 0 : 1);
  // Kept threads help; those not started when the calling thread is done
  // never start (and open no file).
  helpers_t helpers;
  helpers.start(
      count,
      [&] {
        try {
          // A helper that cannot open the file fails the whole run.
          std::unique_ptr<parquet::arrow::FileReader> own = open_parquet(path);
          work(*own);
        } catch (const std::exception& e) {
          fail(e.what());
        }
      },
      "ombrix Parquet");
  work(file);
  helpers.finish();
  return !failed;
}

std::shared_ptr<arrow::ChunkedArray> read_group_column(parquet::arrow::FileReader& reader, const row_group_t& g,
                                                       int column) {
  std::shared_ptr<arrow::ChunkedArray> part;
  const arrow::Status status = reader.RowGroup(g.index)->Column(column)->Read(&part);
  // Plain exceptions: the caller decides what becomes an error.
  if (!status.ok()) throw std::runtime_error(status.ToString());
  // A length other than the metadata's would put the visitor's rows at the wrong place, so it
  // throws instead.
  if (static_cast<std::uint64_t>(part->length()) != g.rows) {
    throw std::runtime_error(trenka::format("Row group {:d} holds {:d} rows of column {:d} where the file says {:d}",
                                            g.index, part->length(), column, g.rows));
  }
  return part;
}

bool read_row_groups(const std::filesystem::path& path, parquet::arrow::FileReader& file, int column,
                     const row_group_visit_t& visit, std::string& why) {
  return for_row_groups(
      path, file,
      [&](const row_group_t& g, parquet::arrow::FileReader& reader) {
        // A throw from the read or the visit is caught in work and fails the run.
        visit(g, *read_group_column(reader, g, column));
      },
      why);
}

}  // namespace morvit::rd
