#include "module/data/readers/reader_parquet.h"

#include <arrow/api.h>
#include <arrow/io/file.h>
#include <parquet/arrow/reader.h>
#include <parquet/arrow/schema.h>
#include <parquet/column_reader.h>
#include <parquet/file_reader.h>
#include <parquet/metadata.h>
#include <parquet/schema.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "base/services/exact_seconds.h"
#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/buffers/sample_block.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/parquet_row_groups.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Column kinds by Arrow's published type ids; the ids are part of the
// reader's behaviour, so they are spelled out here and checked against Arrow.
enum column_kind_t : int {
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
constexpr bool same_id(arrow::Type::type id, column_kind_t kind) {
  return static_cast<int>(id) == static_cast<int>(kind);
}
static_assert(same_id(arrow::Type::BOOL, kind_boolean) && same_id(arrow::Type::DOUBLE, kind_double));
static_assert(same_id(arrow::Type::DATE32, kind_date32) && same_id(arrow::Type::TIME64, kind_time64));
static_assert(same_id(arrow::Type::INTERVAL_MONTHS, kind_month_interval) &&
              same_id(arrow::Type::INTERVAL_DAY_TIME, kind_day_time_interval));

bool is_listed(int id) {
  return (id >= kind_boolean && id <= kind_double) || (id >= kind_date32 && id <= kind_day_time_interval);
}
bool is_time_candidate(int id) { return id >= kind_date32 && id <= kind_time64; }

constexpr double seconds_per_day = 86400.0;
constexpr double milli = 1e-3;

double date_factor(arrow::DateUnit unit) {
  if (unit == arrow::DateUnit::DAY) return seconds_per_day;
  if (unit == arrow::DateUnit::MILLI) return milli;
  return 1.0;
}

// Counts per second of a time unit.
std::int64_t per_second(arrow::TimeUnit::type unit) {
  switch (unit) {
    case arrow::TimeUnit::SECOND:
      return 1;
    case arrow::TimeUnit::MILLI:
      return 1'000;
    case arrow::TimeUnit::MICRO:
      return 1'000'000;
    default:
      return 1'000'000'000;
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
  if (exponent == 0) return sign * std::ldexp(mantissa, 1 - exponent_bias - mantissa_bits);
  if (exponent == exponent_max) return mantissa == 0 ? sign * std::numeric_limits<double>::infinity() : nan;
  return sign * std::ldexp(mantissa + (1 << mantissa_bits), exponent - exponent_bias - mantissa_bits);
}

// What filling one part of a time column found: whether its values never
// fall (a pair with a NaN passes) and whether it holds NaN.
struct time_check_t {
  bool ordered = true;
  bool gaps = false;
};

// Writes every chunk's rows, in order, as seconds (NaN for nulls), checking
// them on the way.
template <typename T, typename Seconds>
time_check_t fill_time(const arrow::ChunkedArray& column, Seconds seconds, double* out) {
  using array_t = typename arrow::TypeTraits<T>::ArrayType;
  time_check_t check;
  double previous = nan;
  bool falls = false;
  for (const auto& chunk : column.chunks()) {
    const auto& array = static_cast<const array_t&>(*chunk);
    const auto* raw = array.raw_values();
    const std::int64_t length = array.length();
    if (array.null_count() == 0) {
      for (std::int64_t j = 0; j < length; ++j) {
        const double t = seconds(raw[j]);
        falls |= previous > t;
        out[j] = previous = t;
      }
    } else {
      check.gaps = true;
      for (std::int64_t j = 0; j < length; ++j) {
        const double t = array.IsValid(j) ? seconds(raw[j]) : nan;
        falls |= previous > t;
        out[j] = previous = t;
      }
    }
    out += length;
  }
  check.ordered = !falls;
  return check;
}

// One part of a temporal column as seconds at out; false for other types.
bool fill_time_part(const arrow::ChunkedArray& part, double* out, time_check_t& check) {
  const arrow::DataType& type = *part.type();
  const auto dates = [](double factor) { return [factor](auto count) { return static_cast<double>(count) * factor; }; };
  const auto times = [](arrow::TimeUnit::type unit) {
    return [per = per_second(unit)](auto count) { return trenka::num::count_seconds(std::int64_t{count}, per); };
  };
  switch (type.id()) {
    case arrow::Type::DATE32:
      check =
          fill_time<arrow::Date32Type>(part, dates(date_factor(static_cast<const arrow::DateType&>(type).unit())), out);
      return true;
    case arrow::Type::DATE64:
      check =
          fill_time<arrow::Date64Type>(part, dates(date_factor(static_cast<const arrow::DateType&>(type).unit())), out);
      return true;
    case arrow::Type::TIMESTAMP:
      // Timestamps are UTC whatever time zone they are annotated with.
      check = fill_time<arrow::TimestampType>(part, times(static_cast<const arrow::TimestampType&>(type).unit()), out);
      return true;
    case arrow::Type::TIME32:
      check = fill_time<arrow::Time32Type>(part, times(static_cast<const arrow::TimeType&>(type).unit()), out);
      return true;
    case arrow::Type::TIME64:
      check = fill_time<arrow::Time64Type>(part, times(static_cast<const arrow::TimeType&>(type).unit()), out);
      return true;
    default:
      return false;
  }
}

// The file's times (or row index) that a load pairs the rows with; no start
// stands for the row index 0, 1, ..., which is never stored.
struct time_span_t {
  const double* start = nullptr;
  std::uint64_t count = 0;
  std::uint64_t size() const { return count; }
  double at(std::uint64_t i) const { return start != nullptr ? start[i] : static_cast<double>(i); }
  // Rows first .. first + n - 1 into out.
  void copy(double* out, std::uint64_t first, std::uint64_t n) const {
    if (start != nullptr) {
      if (n) std::memcpy(out, start + first, n * sizeof(double));
      return;
    }
    for (std::uint64_t i = 0; i < n; ++i) out[i] = static_cast<double>(first + i);
  }
};

time_span_t span_of(const trenka::shared_vector<double>& time) { return {time.stored(), time.size()}; }

// The file's leaf column of a top-level double field stored as doubles, with
// no repetition and at most nulls; -1 for every other column.
int double_leaf(parquet::arrow::FileReader& file, int column) {
  const auto& fields = file.manifest().schema_fields;
  if (column < 0 || static_cast<std::size_t>(column) >= fields.size()) return -1;
  const parquet::arrow::SchemaField& field = fields[static_cast<std::size_t>(column)];
  if (!field.is_leaf() || field.field->type()->id() != arrow::Type::DOUBLE) return -1;
  const parquet::ColumnDescriptor* leaf = file.parquet_reader()->metadata()->schema()->Column(field.column_index);
  if (leaf->physical_type() != parquet::Type::DOUBLE || leaf->max_repetition_level() != 0 ||
      leaf->max_definition_level() > 1) {
    return -1;
  }
  return field.column_index;
}

// The samples of one load, written in place: rows are appended at n.
struct samples_t {
  double* x = nullptr;
  double* y = nullptr;
  std::uint64_t n = 0;
  bool time_gaps = true;  // the time vector may hold NaN
};

// Pairs row i of every chunk, in order, with time[first + i]; rows with a NaN
// time or a null value go into neither vector. Rows past the time vector are
// left out. Without nulls and NaN times the rows are copied straight.
template <typename Array, typename Value>
void append_rows(const arrow::ChunkedArray& column, time_span_t time, std::uint64_t first, samples_t& out,
                 Value value) {
  const bool time_gaps = out.time_gaps;
  std::uint64_t row = first;
  for (const auto& chunk : column.chunks()) {
    if (row >= time.size()) return;
    const auto& array = static_cast<const Array&>(*chunk);
    const std::int64_t length = std::min<std::int64_t>(array.length(), static_cast<std::int64_t>(time.size() - row));
    double* xs = out.x;
    double* ys = out.y;
    std::uint64_t n = out.n;
    if (array.null_count() == 0 && !time_gaps) {
      time.copy(xs + n, row, static_cast<std::uint64_t>(length));
      double* y = ys + n;
      for (std::int64_t j = 0; j < length; ++j) y[j] = value(array, j);
      n += static_cast<std::uint64_t>(length);
    } else if (array.null_count() == 0) {
      for (std::int64_t j = 0; j < length; ++j) {
        const double t = time.at(row + static_cast<std::uint64_t>(j));
        xs[n] = t;
        ys[n] = value(array, j);
        n += std::isnan(t) ? 0 : 1;
      }
    } else {
      for (std::int64_t j = 0; j < length; ++j) {
        const double t = time.at(row + static_cast<std::uint64_t>(j));
        if (std::isnan(t) || array.IsNull(j)) continue;
        xs[n] = t;
        ys[n] = value(array, j);
        ++n;
      }
    }
    out.n = n;
    row += length;
  }
}

template <typename T>
void append_numeric(const arrow::ChunkedArray& column, time_span_t time, std::uint64_t first, samples_t& out) {
  using array_t = typename arrow::TypeTraits<T>::ArrayType;
  append_rows<array_t>(column, time, first, out,
                       [](const array_t& a, std::int64_t j) { return static_cast<double>(a.raw_values()[j]); });
}

// One column part (a row group's rows) of the listed types into the samples.
void append_column(const arrow::ChunkedArray& c, time_span_t t, std::uint64_t first, samples_t& out) {
  switch (c.type()->id()) {
    case arrow::Type::BOOL:
      append_rows<arrow::BooleanArray>(
          c, t, first, out, [](const arrow::BooleanArray& a, std::int64_t j) { return a.Value(j) ? 1.0 : 0.0; });
      break;
    case arrow::Type::UINT8:
      append_numeric<arrow::UInt8Type>(c, t, first, out);
      break;
    case arrow::Type::INT8:
      append_numeric<arrow::Int8Type>(c, t, first, out);
      break;
    case arrow::Type::UINT16:
      append_numeric<arrow::UInt16Type>(c, t, first, out);
      break;
    case arrow::Type::INT16:
      append_numeric<arrow::Int16Type>(c, t, first, out);
      break;
    case arrow::Type::UINT32:
      append_numeric<arrow::UInt32Type>(c, t, first, out);
      break;
    case arrow::Type::INT32:
      append_numeric<arrow::Int32Type>(c, t, first, out);
      break;
    case arrow::Type::UINT64:
      append_numeric<arrow::UInt64Type>(c, t, first, out);
      break;
    case arrow::Type::INT64:
      append_numeric<arrow::Int64Type>(c, t, first, out);
      break;
    case arrow::Type::HALF_FLOAT:
      append_rows<arrow::HalfFloatArray>(c, t, first, out, [](const arrow::HalfFloatArray& a, std::int64_t j) {
        return half_to_double(a.raw_values()[j]);
      });
      break;
    case arrow::Type::FLOAT:
      append_numeric<arrow::FloatType>(c, t, first, out);
      break;
    case arrow::Type::DOUBLE:
      append_numeric<arrow::DoubleType>(c, t, first, out);
      break;
    case arrow::Type::DATE32:
      append_numeric<arrow::Date32Type>(c, t, first, out);
      break;
    case arrow::Type::DATE64:
      append_numeric<arrow::Date64Type>(c, t, first, out);
      break;
    case arrow::Type::TIMESTAMP:
      append_numeric<arrow::TimestampType>(c, t, first, out);
      break;
    case arrow::Type::TIME32:
      append_numeric<arrow::Time32Type>(c, t, first, out);
      break;
    case arrow::Type::TIME64:
      append_numeric<arrow::Time64Type>(c, t, first, out);
      break;
    case arrow::Type::INTERVAL_MONTHS:
      append_numeric<arrow::MonthIntervalType>(c, t, first, out);
      break;
    case arrow::Type::INTERVAL_DAY_TIME:
      append_rows<arrow::DayTimeIntervalArray>(c, t, first, out,
                                               [](const arrow::DayTimeIntervalArray& a, std::int64_t j) {
                                                 const auto v = a.GetValue(j);
                                                 return v.days * seconds_per_day + v.milliseconds * milli;
                                               });
      break;
    default:
      break;
  }
}

}  // namespace

// The samples of one column load: each row group's rows are converted to
// their own place as the group is read (several groups at once); the rows
// left out are then closed up in order.
class column_rows_t {
 public:
  column_rows_t(std::vector<row_group_t> groups, std::uint64_t rows)
      : groups_(std::move(groups)),
        rows_(rows),
        x_(allocate_samples(rows)),
        y_(allocate_samples(rows)),
        kept_(groups_.size(), 0),
        x_is_time_(groups_.size(), 0) {}

  // Group g's rows of the column, paired with the times of the file's rows.
  void visit(const row_group_t& g, const arrow::ChunkedArray& part, time_span_t time, bool time_gaps) {
    if (g.first >= rows_) return;
    samples_t out{x_.get() + g.first, y_.get() + g.first, 0, time_gaps};
    append_column(part, time, g.first, out);
    kept_[static_cast<std::size_t>(g.index)] = out.n;
  }

  // Group g of a double column, decoded by the file's own column reader
  // straight into y: no array in between. The time must cover every row.
  void read_doubles(const row_group_t& g, parquet::arrow::FileReader& reader, int leaf, time_span_t time,
                    bool time_gaps) {
    constexpr std::int64_t batch = 65536;
    const auto column = reader.parquet_reader()->RowGroup(g.index)->Column(leaf);
    auto& values = static_cast<parquet::DoubleReader&>(*column);
    const std::int16_t defined = values.descr()->max_definition_level();
    std::vector<std::int16_t> levels(defined > 0 ? batch : 0);
    double* xs = x_.get() + g.first;
    double* ys = y_.get() + g.first;
    std::uint64_t row = 0;
    std::uint64_t n = 0;
    // While every row is kept, x is the time itself: written only once a row
    // is left out.
    bool x_is_time = !time_gaps;
    while (row < g.rows && values.HasNext()) {
      const auto want = static_cast<std::int64_t>(std::min<std::uint64_t>(batch, g.rows - row));
      std::int64_t got_values = 0;
      const std::int64_t got =
          values.ReadBatch(want, defined > 0 ? levels.data() : nullptr, nullptr, ys + n, &got_values);
      if (got <= 0) break;
      if (got_values == got && !time_gaps) {
        if (!x_is_time) time.copy(xs + n, g.first + row, static_cast<std::uint64_t>(got));
        n += static_cast<std::uint64_t>(got);
      } else {
        if (x_is_time) {
          time.copy(xs, g.first, n);
          x_is_time = false;
        }
        // The values came packed at n (nulls have none); rows left out close
        // up behind them, never ahead of the next value read.
        const std::uint64_t packed = n;
        std::int64_t k = 0;
        for (std::int64_t j = 0; j < got; ++j) {
          if (defined > 0 && levels[static_cast<std::size_t>(j)] != defined) continue;
          const double v = ys[packed + static_cast<std::uint64_t>(k++)];
          const double when = time.at(g.first + row + static_cast<std::uint64_t>(j));
          if (std::isnan(when)) continue;
          xs[n] = when;
          ys[n] = v;
          ++n;
        }
      }
      row += static_cast<std::uint64_t>(got);
    }
    if (row != g.rows) {
      throw std::runtime_error(trenka::format("Row group {:d} holds {:d} rows of column {:d} where the file says {:d}",
                                              g.index, row, leaf, g.rows));
    }
    kept_[static_cast<std::size_t>(g.index)] = n;
    x_is_time_[static_cast<std::size_t>(g.index)] = x_is_time ? 1 : 0;
  }

  // Gives the samples to the request. Every row kept with the file's time:
  // x is that time vector itself, shared.
  void hand_to(rto_t& request, const trenka::shared_vector<double>& time) {
    double* xs = x_.get();
    double* ys = y_.get();
    bool whole_time = rows_ > 0 && time.size() == rows_;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      whole_time = whole_time && x_is_time_[g] != 0 && kept_[g] == groups_[g].rows;
    }
    if (whole_time) {
      request.x = time;
      x_.reset();
      request.y.assign_move(rows_, y_.release());
      return;
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (x_is_time_[g] != 0) span_of(time).copy(xs + groups_[g].first, groups_[g].first, kept_[g]);
    }
    std::uint64_t n = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (kept_[g] == 0 || groups_[g].first == n) {
        n += kept_[g];
        continue;
      }
      std::memmove(xs + n, xs + groups_[g].first, kept_[g] * sizeof(double));
      std::memmove(ys + n, ys + groups_[g].first, kept_[g] * sizeof(double));
      n += kept_[g];
    }
    if (n < rows_) {
      // Give back the room of rows left out, so the budget counts what is kept.
      for (sample_block_t* block : {&x_, &y_}) {
        if (void* smaller = std::realloc(block->get(), (n == 0 ? 1 : n) * sizeof(double))) {
          (void)block->release();
          block->reset(static_cast<double*>(smaller));
        }
      }
    }
    request.x.assign_move(n, x_.release());
    request.y.assign_move(n, y_.release());
  }

 private:
  std::vector<row_group_t> groups_;
  std::uint64_t rows_;
  sample_block_t x_;
  sample_block_t y_;
  std::vector<std::uint64_t> kept_;
  std::vector<std::uint8_t> x_is_time_;  // group g's x is not written: it is the time of its rows
};

ReaderParquet::ReaderParquet(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderParquet::~ReaderParquet() { set_time_vector({}); }

void ReaderParquet::set_time_vector(trenka::shared_vector<double> v) {
  drop_reader_hold(time_vector);
  time_vector = std::move(v);
  add_reader_hold(time_vector);
}

// The metadata alone: no column is read until a series loads.
void ReaderParquet::scan() {
  trace_scope trace("ReaderParquet::scan");
  watch_.scanned(path);
  std::unique_ptr<parquet::arrow::FileReader> file = open_parquet(path);
  std::shared_ptr<arrow::Schema> schema;
  const arrow::Status status = file->GetSchema(&schema);
  if (!status.ok()) throw trenka::exc::error_t(status.ToString());
  for (const row_group_t& g : row_groups(*file)) rows_ += g.rows;

  for (const auto& field : schema->fields()) {
    if (!is_time_candidate(field->type()->id())) continue;
    const int found = schema->GetFieldIndex(field->name());
    if (found >= 0) candidates_.emplace_back(field->name(), found);
  }
  // A name held by several columns is listed once, for its first column.
  std::unordered_set<std::string> seen;
  for (int k = 0; k < schema->num_fields(); ++k) {
    const auto& field = schema->field(k);
    if (!is_listed(field->type()->id()) || !seen.insert(field->name()).second) continue;
    const int found = schema->GetFieldIndex(field->name());
    index[field->name()] = static_cast<std::uint64_t>(found >= 0 ? found : k);
    root.children.push_back(entry_t{field->name(), field->name(), {}});
  }
}

// The first load asks for column; when that is the column taken as time, its
// values are converted from the same read into values.
bool ReaderParquet::build_time(parquet::arrow::FileReader& file, int column, column_rows_t& values) {
  for (const auto& [name, candidate] : candidates_) {
    bool filled = false;
    if (try_time_column(file, name, candidate, candidate == column ? &values : nullptr, filled) == time_taken) {
      return filled;
    }
  }
  notice("No time-based column could be used as valid source for the time vector.");
  notice("A strictly increasing vector of indexes will be used instead for file '{:s}'", path.string());
  time_gaps_ = false;
  set_time_vector(trenka::shared_vector<double>::index(rows_));
  return false;
}

std::uint8_t ReaderParquet::try_time_column(parquet::arrow::FileReader& file, const std::string& name, int index,
                                            column_rows_t* values, bool& filled) {
  set_time_vector({});
  const std::uint64_t rows = rows_;
  sample_block_t block = allocate_samples(rows);
  double* out = block.get();
  const std::vector<row_group_t> groups = row_groups(file);
  std::vector<time_check_t> checks(groups.size());
  std::string why;
  const bool read = read_row_groups(
      path, file, index,
      [&](const row_group_t& g, const arrow::ChunkedArray& part) {
        time_check_t& check = checks[static_cast<std::size_t>(g.index)];
        if (!fill_time_part(part, out + g.first, check)) throw trenka::exc::error_t("not a time column");
        if (values != nullptr && check.ordered) values->visit(g, part, time_span_t{out, rows}, check.gaps);
      },
      why);
  if (!read) return time_refused;
  // Each group was checked on its own: what is left are the steps between
  // groups, and the last time above the first.
  bool ordered = rows > 0 && out[rows - 1] > out[0];
  time_gaps_ = false;
  for (const row_group_t& g : groups) {
    const time_check_t& check = checks[static_cast<std::size_t>(g.index)];
    ordered = ordered && check.ordered && !(g.first > 0 && g.rows > 0 && out[g.first - 1] > out[g.first]);
    time_gaps_ = time_gaps_ || check.gaps;
  }
  if (!ordered) return time_refused;
  trenka::shared_vector<double> time;
  time.assign_move(rows, block.release());
  set_time_vector(std::move(time));
  notice("Using column '{:s}' as time vector", name);
  filled = values != nullptr;
  return time_taken;
}

namespace {

// The column the scan listed at `column`, or -1 when the file as it is now
// has no such column.
int listed_column(const arrow::Schema* schema, std::uint64_t column) {
  if (schema == nullptr || column >= static_cast<std::uint64_t>(schema->num_fields()) ||
      !is_listed(schema->field(static_cast<int>(column))->type()->id())) {
    return -1;
  }
  return static_cast<int>(column);
}

std::uint64_t rows_of(const std::vector<row_group_t>& groups) {
  return groups.empty() ? 0 : groups.back().first + groups.back().rows;
}

}  // namespace

bool ReaderParquet::first_time(parquet::arrow::FileReader& file, const std::vector<row_group_t>& groups, int column,
                               rto_t& request) {
  // The time notices wait until the lock is released.
  const deferred_notices_t deferred;
  const std::lock_guard lock(time_mutex_);
  if (time_built_) return false;
  const std::uint64_t total = rows_of(groups);
  rows_ = total;  // the file as it is now, should it have changed since scan
  column_rows_t values(groups, total);
  const bool filled = build_time(file, column, values);
  time_built_ = true;
  if (filled) values.hand_to(request, time_vector);
  return filled;
}

void ReaderParquet::read_columns(parquet::arrow::FileReader& file, const std::vector<row_group_t>& groups,
                                 const std::vector<std::pair<int, rto_t*>>& wanted) {
  const std::uint64_t total = rows_of(groups);
  const time_span_t time = span_of(time_vector);
  std::vector<std::unique_ptr<column_rows_t>> values;
  std::vector<int> leaves;
  for (const auto& [column, request] : wanted) {
    values.push_back(std::make_unique<column_rows_t>(groups, std::min<std::uint64_t>(total, time.size())));
    leaves.push_back(time.size() >= total ? double_leaf(file, column) : -1);
  }
  std::string why;
  const bool read = for_row_groups(
      path, file,
      [&](const row_group_t& g, parquet::arrow::FileReader& reader) {
        for (std::size_t j = 0; j < wanted.size(); ++j) {
          if (leaves[j] >= 0) {
            values[j]->read_doubles(g, reader, leaves[j], time, time_gaps_);
          } else {
            values[j]->visit(g, *read_group_column(reader, g, wanted[j].first), time, time_gaps_);
          }
        }
      },
      why);
  // Scan read no pages, so pages that do not decode are only met here.
  if (!read) throw trenka::exc::error_t(why);
  for (std::size_t j = 0; j < wanted.size(); ++j) values[j]->hand_to(*wanted[j].second, time_vector);
}

// A name the scan did not list leaves the request empty.
void ReaderParquet::load(rto_t& request) {
  const auto found = index.find(std::string(request.full_name));
  if (found == index.end()) return;
  if (const auto again = watch_.reader_for(request, path, same_reader(&ReaderParquet::watch_, path))) {
    return again->load(request);
  }
  std::unique_ptr<parquet::arrow::FileReader> file = open_parquet(path);
  std::shared_ptr<arrow::Schema> schema;
  if (!file->GetSchema(&schema).ok()) return;
  const int column = listed_column(schema.get(), found->second);
  if (column < 0) return;
  const std::vector<row_group_t> groups = row_groups(*file);
  if (first_time(*file, groups, column, request)) return;
  read_columns(*file, groups, {{column, &request}});
}

// One open of the file, and each row group's columns read together.
void ReaderParquet::load_batch(std::vector<rto_t>& requests) {
  if (requests.size() < 2) {
    Reader::load_batch(requests);
    return;
  }
  if (const auto again = watch_.reader_for(requests, path, same_reader(&ReaderParquet::watch_, path))) {
    return again->load_batch(requests);
  }
  std::unique_ptr<parquet::arrow::FileReader> file;
  std::shared_ptr<arrow::Schema> schema;
  std::vector<std::pair<int, rto_t*>> wanted;
  for (rto_t& request : requests) {
    const auto found = index.find(std::string(request.full_name));
    if (found == index.end()) continue;
    if (!file) {
      file = open_parquet(path);
      if (!file->GetSchema(&schema).ok()) return;
    }
    const int column = listed_column(schema.get(), found->second);
    if (column >= 0) wanted.emplace_back(column, &request);
  }
  if (wanted.empty()) return;
  const std::vector<row_group_t> groups = row_groups(*file);
  if (first_time(*file, groups, wanted.front().first, *wanted.front().second)) wanted.erase(wanted.begin());
  if (!wanted.empty()) read_columns(*file, groups, wanted);
}

}  // namespace morvit::rd
