/*
 * Reads Parquet files through Arrow. The scan opens the file, takes as time the first date or time
 * column whose values, turned into seconds, pass the order check, and otherwise counts rows 0, 1,
 * 2… from the first column's length. It then lists each column of a listed type once, by name.
 * Every load reopens the file, reads one column whole and pairs its rows with the time vector kept
 * since the scan, leaving out rows with a NaN time or a null value. Without a scan first, that
 * time vector is empty and loads yield no samples.
 */
#include "module/data/reader_parquet.h"

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <parquet/arrow/reader.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_set>

#include "base/services/exc.h"
#include "module/data/report.h"
#include "module/data/sample_block.h"

namespace morvit::rd {

namespace {

// Stands for null times and for half floats whose exponent bits are all set with a nonzero
// mantissa.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Column kinds by Arrow's published type ids; the ids are part of the
// reader's behaviour, so they are spelled out here and checked against Arrow.
enum column_kind_t : int {
  // Only these ids matter, through the ranges of is_listed and is_time_candidate; ids between
  // kind_double and kind_date32 fall outside both ranges.
  kind_null = 0,
  kind_boolean = 1,
  kind_uint8 = 2,
  kind_int8 = 3,
  kind_uint16 = 4,
  kind_int16 = 5,
  kind_uint32 = 6,
  kind_int32 = 7,
  kind_uint64 = 8,
  kind_int64 = 9,
  kind_half_float = 10,
  kind_float = 11,
  kind_double = 12,
  kind_date32 = 16,
  kind_date64 = 17,
  kind_timestamp = 18,
  kind_time32 = 19,
  kind_time64 = 20,
  kind_month_interval = 21,
  kind_day_time_interval = 22,
};
constexpr bool same_id(arrow::Type::type id, column_kind_t kind) { return static_cast<int>(id) == static_cast<int>(kind); }
// The asserts pin both ends of both ranges, so a renumbering in Arrow stops the build rather than
// changing which columns are listed.
static_assert(same_id(arrow::Type::BOOL, kind_boolean) && same_id(arrow::Type::DOUBLE, kind_double));
static_assert(same_id(arrow::Type::DATE32, kind_date32) && same_id(arrow::Type::TIME64, kind_time64));
static_assert(same_id(arrow::Type::INTERVAL_MONTHS, kind_month_interval) &&
              same_id(arrow::Type::INTERVAL_DAY_TIME, kind_day_time_interval));

// Null (0) and any id from 13 to 15 or above 22 are never listed.
bool is_listed(int id) { return (id >= kind_boolean && id <= kind_double) || (id >= kind_date32 && id <= kind_day_time_interval); }
// Date32, date64, timestamp, time32 and time64; intervals are listed as variables but never tried
// as time.
bool is_time_candidate(int id) { return id >= kind_date32 && id <= kind_time64; }

constexpr double seconds_per_day = 86400.0;
constexpr double milli = 1e-3;
constexpr double micro = 1e-6;
constexpr double nano = 1e-9;

// Seconds per stored unit: a date32 value of 2 days gives 2 × 86400 = 172800 s.
double date_factor(arrow::DateUnit unit) {
  if (unit == arrow::DateUnit::DAY) return seconds_per_day;
  if (unit == arrow::DateUnit::MILLI) return milli;
  return 1.0;
}

// Any unit other than these three is taken as nanoseconds; a timestamp of 1500 in milliseconds
// gives 1.5 s.
double time_factor(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND: return 1.0;
    case arrow::TimeUnit::MILLI: return milli;
    case arrow::TimeUnit::MICRO: return micro;
    default: return nano;
  }
}

// IEEE 754 half precision to double.
double half_to_double(std::uint16_t bits) {
  constexpr int mantissa_bits = 10;
  constexpr int exponent_bias = 15;
  constexpr std::uint16_t exponent_max = 0x1F;
  const int sign = (bits >> 15) != 0 ? -1 : 1;
  const int exponent = (bits >> mantissa_bits) & exponent_max;
  const int mantissa = bits & ((1 << mantissa_bits) - 1);
  // Exponent 0 is subnormal, mantissa × 2^-24; otherwise the hidden bit is added, so 0x3C00
  // (exponent 15, mantissa 0) gives 1024 × 2^(15-15-10) = 1.0.
  if (exponent == 0) return sign * std::ldexp(mantissa, 1 - exponent_bias - mantissa_bits);
  if (exponent == exponent_max) return mantissa == 0 ? sign * std::numeric_limits<double>::infinity() : nan;
  return sign * std::ldexp(mantissa + (1 << mantissa_bits), exponent - exponent_bias - mantissa_bits);
}

// Both a failed status and a thrown standard exception come out as error_t, so callers catch one
// type.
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

// The whole column, or null when it cannot be read (with the reason in why).
std::shared_ptr<arrow::ChunkedArray> read_column(parquet::arrow::FileReader& file, int index, std::string* why = nullptr) {
  std::shared_ptr<arrow::ChunkedArray> column;
  try {
    const arrow::Status status = file.ReadColumn(index, &column);
    if (!status.ok()) {
      if (why != nullptr) *why = status.ToString();
      return nullptr;
    }
  } catch (const std::exception& e) {
    if (why != nullptr) *why = e.what();
    return nullptr;
  }
  return column;
}

// Appends every chunk's rows, in order, as seconds (NaN for nulls).
template <typename T>
void fill_time(const arrow::ChunkedArray& column, double factor, trenka::shared_vector<double>& out) {
  using array_t = typename arrow::TypeTraits<T>::ArrayType;
  for (const auto& chunk : column.chunks()) {
    const auto& array = static_cast<const array_t&>(*chunk);
    const auto* raw = array.raw_values();
    for (std::int64_t j = 0; j < array.length(); ++j) {
      out.push_back(array.IsValid(j) ? static_cast<double>(raw[j]) * factor : nan);
    }
  }
}

// Accepts non-decreasing times whose last value is above the first: {0, 1, 1, 2} passes, {3, 3, 3}
// and an empty vector do not. A NaN at either end fails the first test; a NaN inside passes, since
// comparisons with NaN are false, and such rows are dropped at load.
bool ordered(const trenka::shared_vector<double>& t) {
  const std::uint64_t n = t.size();
  if (n == 0 || !(t[n - 1] > t[0])) return false;
  for (std::uint64_t i = 0; i + 1 < n; ++i) {
    if (t[i] > t[i + 1]) return false;
  }
  return true;
}

// Pairs row i of every chunk, in order, with time[i]; rows with a NaN time or
// a null value go into neither vector.
template <typename Array, typename Value>
void convert_column(rto_t& request, const arrow::ChunkedArray& column, const trenka::shared_vector<double>& time,
                    Value value) {
  // A column longer than the time vector is cut to its length; a shorter one leaves the time tail
  // unused.
  const std::uint64_t rows = std::min<std::uint64_t>(column.length(), time.size());
  // Both blocks are sized for every row; kept samples are packed from index 0, so n ends at most
  // at rows.
  sample_block_t x = allocate_samples(rows);
  sample_block_t y = allocate_samples(rows);
  double* xs = x.get();
  double* ys = y.get();
  std::uint64_t n = 0;
  std::uint64_t row = 0;
  for (const auto& chunk : column.chunks()) {
    const auto& array = static_cast<const Array&>(*chunk);
    // Clips the chunk to the rows still wanted, which ends the read inside a chunk when the column
    // outlasts the time.
    const std::int64_t length = std::min<std::int64_t>(array.length(), static_cast<std::int64_t>(rows - row));
    // A chunk without nulls skips the per-row null test.
    const bool dense = array.null_count() == 0;
    for (std::int64_t j = 0; j < length; ++j) {
      const double t = time[row + j];
      if (std::isnan(t) || (!dense && array.IsNull(j))) continue;
      xs[n] = t;
      ys[n] = value(array, j);
      ++n;
    }
    row += length;
    if (row == rows) break;
  }
  if (n < rows) {
    // Give back the room of skipped rows, so the budget counts what is kept.
    for (sample_block_t* block : {&x, &y}) {
      // Never asks for zero bytes, whose realloc result is implementation-defined; if the shrink
      // fails the larger block is kept unchanged.
      if (void* smaller = std::realloc(block->get(), (n == 0 ? 1 : n) * sizeof(double))) {
        (void)block->release();
        block->reset(static_cast<double*>(smaller));
      }
    }
  }
  // Both blocks leave x and y here, so their deleters do not free what the request now holds.
  request.x.assign_move(n, x.release());
  request.y.assign_move(n, y.release());
}

// The raw stored value is cast to double with no unit factor.
template <typename T>
void convert_numeric(rto_t& request, const arrow::ChunkedArray& column, const trenka::shared_vector<double>& time) {
  using array_t = typename arrow::TypeTraits<T>::ArrayType;
  convert_column<array_t>(request, column, time,
                          [](const array_t& a, std::int64_t j) { return static_cast<double>(a.raw_values()[j]); });
}

}  // namespace

ReaderParquet::ReaderParquet(std::filesystem::path p) : Reader(std::move(p)) {}

// Resets the time vector shared by all loads.
ReaderParquet::~ReaderParquet() { time_vector.reset(); }

void ReaderParquet::scan() {
  trace_scope trace("ReaderParquet::scan");
  std::unique_ptr<parquet::arrow::FileReader> file = open_parquet(path);
  std::shared_ptr<arrow::Schema> schema;
  const arrow::Status status = file->GetSchema(&schema);
  if (!status.ok()) throw trenka::exc::error_t(status.ToString());

  bool taken = false;
  for (const auto& field : schema->fields()) {
    if (!is_time_candidate(field->type()->id())) continue;
    // Arrow gives -1 for a name held by several fields, so a duplicated time candidate is passed
    // over.
    const int index = schema->GetFieldIndex(field->name());
    if (index >= 0 && try_time_column(*file, field->name(), index) == time_taken) {
      taken = true;
      break;
    }
  }
  if (!taken) {
    notice("No time-based column could be used as valid source for the time vector.");
    notice("A strictly increasing vector of indexes will be used instead for file '{:s}'", path.string());
    // A file without fields lists nothing and keeps an empty time vector.
    if (schema->num_fields() == 0) return;
    // A file whose first column cannot be read is broken: say so rather than
    // show it as a file without variables.
    std::string why;
    const std::shared_ptr<arrow::ChunkedArray> first = read_column(*file, 0, &why);
    if (!first) throw trenka::exc::error_t(why);
    const std::uint64_t rows = first->length();
    // Index time: a first column of 3 rows gives 0, 1, 2.
    time_vector.reserve(rows);
    for (std::uint64_t i = 0; i < rows; ++i) time_vector.push_back(static_cast<double>(i));
  }

  // A name held by several columns is listed once, for its first column.
  std::unordered_set<std::string> seen;
  for (int k = 0; k < schema->num_fields(); ++k) {
    const auto& field = schema->field(k);
    // The seen set keeps only the first column of each name.
    if (!is_listed(field->type()->id()) || !seen.insert(field->name()).second) continue;
    const int found = schema->GetFieldIndex(field->name());
    // For a repeated name Arrow gives -1, so the field's own position k, its first occurrence, is
    // stored.
    index[field->name()] = static_cast<std::uint64_t>(found >= 0 ? found : k);
    root.children.push_back(entry_t{field->name(), field->name(), {}});
  }
}

// Fills time_vector from the column and keeps it only if the order check passes; a refused or
// unreadable column leaves the vector empty for the next candidate.
std::uint8_t ReaderParquet::try_time_column(parquet::arrow::FileReader& file, const std::string& name, int index) {
  const std::shared_ptr<arrow::ChunkedArray> column = read_column(file, index);
  if (!column) return time_refused;
  // Clears values left by an earlier refused candidate before filling.
  time_vector.reset();
  time_vector.reserve(column->length());
  const arrow::DataType& type = *column->type();
  switch (type.id()) {
    case arrow::Type::DATE32:
      fill_time<arrow::Date32Type>(*column, date_factor(static_cast<const arrow::DateType&>(type).unit()), time_vector);
      break;
    case arrow::Type::DATE64:
      fill_time<arrow::Date64Type>(*column, date_factor(static_cast<const arrow::DateType&>(type).unit()), time_vector);
      break;
    case arrow::Type::TIMESTAMP:
      // Timestamps are UTC whatever time zone they are annotated with.
      fill_time<arrow::TimestampType>(*column, time_factor(static_cast<const arrow::TimestampType&>(type).unit()),
                                      time_vector);
      break;
    case arrow::Type::TIME32:
      fill_time<arrow::Time32Type>(*column, time_factor(static_cast<const arrow::TimeType&>(type).unit()), time_vector);
      break;
    case arrow::Type::TIME64:
      fill_time<arrow::Time64Type>(*column, time_factor(static_cast<const arrow::TimeType&>(type).unit()), time_vector);
      break;
    // Other ids fill nothing, and the empty vector is then refused by the order check.
    default:
      break;
  }
  if (!ordered(time_vector)) {
    time_vector.resize(0);
    return time_refused;
  }
  notice("Using column '{:s}' as time vector", name);
  return time_taken;
}

// A name the scan did not list leaves the request empty.
void ReaderParquet::load(rto_t& request) {
  const auto found = index.find(std::string(request.full_name));
  if (found == index.end()) return;
  std::unique_ptr<parquet::arrow::FileReader> file = open_parquet(path);
  // The position stored at scan selects the column; an unreadable column leaves the request empty.
  const std::shared_ptr<arrow::ChunkedArray> column = read_column(*file, static_cast<int>(found->second));
  if (!column) return;
  const arrow::ChunkedArray& c = *column;
  // The scan's time vector; its length caps the samples of every column.
  const trenka::shared_vector<double>& t = time_vector;
  switch (c.type()->id()) {
    case arrow::Type::BOOL:
      convert_column<arrow::BooleanArray>(request, c, t,
                                          [](const arrow::BooleanArray& a, std::int64_t j) { return a.Value(j) ? 1.0 : 0.0; });
      break;
    case arrow::Type::UINT8: convert_numeric<arrow::UInt8Type>(request, c, t); break;
    case arrow::Type::INT8: convert_numeric<arrow::Int8Type>(request, c, t); break;
    case arrow::Type::UINT16: convert_numeric<arrow::UInt16Type>(request, c, t); break;
    case arrow::Type::INT16: convert_numeric<arrow::Int16Type>(request, c, t); break;
    case arrow::Type::UINT32: convert_numeric<arrow::UInt32Type>(request, c, t); break;
    case arrow::Type::INT32: convert_numeric<arrow::Int32Type>(request, c, t); break;
    case arrow::Type::UINT64: convert_numeric<arrow::UInt64Type>(request, c, t); break;
    case arrow::Type::INT64: convert_numeric<arrow::Int64Type>(request, c, t); break;
    case arrow::Type::HALF_FLOAT:
      convert_column<arrow::HalfFloatArray>(
          request, c, t, [](const arrow::HalfFloatArray& a, std::int64_t j) { return half_to_double(a.raw_values()[j]); });
      break;
    case arrow::Type::FLOAT: convert_numeric<arrow::FloatType>(request, c, t); break;
    case arrow::Type::DOUBLE: convert_numeric<arrow::DoubleType>(request, c, t); break;
    // Date and time columns loaded as variables keep their stored units (days, milliseconds, …),
    // unlike the time vector, which is in seconds.
    case arrow::Type::DATE32: convert_numeric<arrow::Date32Type>(request, c, t); break;
    case arrow::Type::DATE64: convert_numeric<arrow::Date64Type>(request, c, t); break;
    case arrow::Type::TIMESTAMP: convert_numeric<arrow::TimestampType>(request, c, t); break;
    case arrow::Type::TIME32: convert_numeric<arrow::Time32Type>(request, c, t); break;
    case arrow::Type::TIME64: convert_numeric<arrow::Time64Type>(request, c, t); break;
    case arrow::Type::INTERVAL_MONTHS: convert_numeric<arrow::MonthIntervalType>(request, c, t); break;
    case arrow::Type::INTERVAL_DAY_TIME:
      // Days and milliseconds combine into seconds: 1 day and 500 ms give 86400.5.
      convert_column<arrow::DayTimeIntervalArray>(request, c, t, [](const arrow::DayTimeIntervalArray& a, std::int64_t j) {
        const auto v = a.GetValue(j);
        return v.days * seconds_per_day + v.milliseconds * milli;
      });
      break;
    // Types the scan did not list leave the request empty.
    default:
      break;
  }
}

}  // namespace morvit::rd
