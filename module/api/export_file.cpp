// ombrix.export_to_file: series written to a delimiter-separated text file on
// a common time grid.
//
//   export_to_file -> export_from_container | export_from_list
//                  -> export_collect (a series, then its descendants, depth first)
//                  -> export_write: checks, loads, grid, lookup, file
//
// The file is written to a hidden sibling and renamed over the target once it
// is complete, so a failed export leaves neither a partial file nor a damaged
// older one. Targets that are not regular files (devices, pipes) are written
// in place.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/services/format.h"
#include "base/services/grid_time.h"
#include "base/services/shared_vector.h"
#include "module/api/convert.h"
#include "module/api/container_type.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/container.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

namespace fs = std::filesystem;

// Past this many grid rows the call is refused instead of writing for hours.
constexpr double max_rows = 1e8;
// Formatted rows are handed to the C library in chunks of about this size.
constexpr std::size_t flush_size = 1 << 20;
constexpr int temp_attempts = 16;
constexpr std::size_t temp_stem_size = 200;
constexpr std::string_view eol = "\r\n";

// One column of the file. Holds a reference to the series object for the
// whole call: loading may run Python code that drops the caller's references.
struct export_item_t {
  export_item_t(PyObject* o, std::string n) : obj(o), name(std::move(n)) { Py_INCREF(obj); }
  export_item_t(export_item_t&& other) noexcept : obj(std::exchange(other.obj, nullptr)), name(std::move(other.name)) {}
  export_item_t(const export_item_t&) = delete;
  export_item_t& operator=(const export_item_t&) = delete;
  export_item_t& operator=(export_item_t&&) = delete;
  ~export_item_t() { Py_XDECREF(obj); }

  PyObject* obj;
  std::string name;
};

using items_t = std::vector<export_item_t>;

// A column ready for writing: its samples and a cursor over its times.
struct column_t {
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  std::size_t n = 0;
  bool ascending = true;
  std::size_t cursor = 0;

  // The first sample at or after t, else the last one; the caller's t is
  // already lowered by the grid's tolerance. The grid only grows, so ascending
  // times are walked forward once; other times fall back to the binary search
  // that defines the rule.
  double at(double t) {
    if (!ascending) {
      const double* first = x.data();
      const auto i = static_cast<std::size_t>(std::lower_bound(first, first + n, t) - first);
      return y[std::min(i, n - 1)];
    }
    while (cursor < n && x[cursor] < t) ++cursor;
    return y[std::min(cursor, n - 1)];
  }
};

struct io_error_t : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void throw_errno() { throw io_error_t(std::strerror(errno != 0 ? errno : EIO)); }

[[noreturn]] void fail(PyObject* type, const std::string& text) {
  raise_error(type, "{:s}", text);
  throw python_error_t{};
}

void export_collect(const std::weak_ptr<TimeSeries>& weak, items_t& items) {
  const std::shared_ptr<TimeSeries> s = weak.lock();
  if (!s) return;
  if (s->owner != nullptr) items.emplace_back(reinterpret_cast<PyObject*>(s->owner), s->full_name);
  for (const auto& [name, child] : s->children) export_collect(child, items);
}

items_t export_from_container(PyObject* src) {
  items_t items;
  ContainerObject* c = container_of(src);
  if (c == nullptr) fail(PyExc_ValueError, "Invalid source object");
  if (c->container != nullptr) {
    for (const auto& [name, weak] : c->container->family) export_collect(weak, items);
  }
  return items;
}

items_t export_from_list(PyObject* src) {
  items_t items;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(src); ++i) {
    PyObject* element = PyList_GET_ITEM(src, i);
    TimeSeriesObject* series = nullptr;
    if (PyTuple_Check(element) && PyTuple_GET_SIZE(element) == 2) series = timeseries_of(PyTuple_GET_ITEM(element, 0));
    if (series == nullptr || !PyUnicode_Check(PyTuple_GET_ITEM(element, 1))) {
      fail(PyExc_TypeError,
           trenka::format("List element {:d} is not a (ombrix.TimeSeries, str) tuple", static_cast<long long>(i)));
    }
    PyObject* obj = PyTuple_GET_ITEM(element, 0);
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(PyTuple_GET_ITEM(element, 1), &size);
    if (text == nullptr) {
      PyErr_Clear();
      fail(PyExc_UnicodeError, "Object is not unicode");
    }
    items.emplace_back(obj, std::string(text, static_cast<std::size_t>(size)));
    if (series->series) {
      for (const auto& [name, child] : series->series->children) export_collect(child, items);
    }
  }
  return items;
}

// Decimals of the time text: none for whole steps, else enough for the
// fraction's leading digit plus one (0.1 -> 2, 0.25 -> 2, 1.25 -> 2), and
// more while that would round the step itself (0.125 -> 3), up to nine.
int time_decimals(double step) {
  const double fraction = step - std::trunc(step);
  if (fraction == 0.0) return 0;
  int decimals = static_cast<int>(std::fabs(std::floor(std::log10(fraction)))) + 1;
  auto rounds_the_step = [&](int d) {
    const double scale = std::pow(10.0, d);
    return std::fabs(std::round(fraction * scale) / scale - fraction) > 1e-12;
  };
  while (decimals < 9 && rounds_the_step(decimals)) ++decimals;
  return decimals;
}

// Decimals of the shortest text that reads back as v (0.001 -> 3, 12.345 -> 3,
// 1e-05 -> 5, 2.0 -> 0), at most nine.
int text_decimals(double v) {
  constexpr int most = 9;
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
  if (error != std::errc()) return 0;
  const std::string_view s(text, static_cast<std::size_t>(end - text));
  const std::size_t e = s.find('e');
  const std::size_t point = s.find('.');
  const int digits = point < e ? static_cast<int>(e - point - 1) : 0;
  // The exponent's text ends at `end`: the buffer holds no terminating NUL.
  const char* first = s.data() + e + 1;
  if (first < end && *first == '+') ++first;
  int exponent = 0;
  std::from_chars(first, end, exponent);
  return std::clamp(digits - exponent, 0, most);
}

double grid_time(double tini, double step, std::uint64_t k) { return tini + static_cast<double>(k) * step; }

// The index of the last grid time tini + k * step that is not above tend
// (within its tolerance).
std::uint64_t last_row(double tini, double tend, double step) {
  auto k = static_cast<std::uint64_t>(std::floor((tend - tini) / step));
  while (trenka::num::grid_not_past(grid_time(tini, step, k + 1), tend, step)) ++k;
  while (k > 0 && !trenka::num::grid_not_past(grid_time(tini, step, k), tend, step)) --k;
  return k;
}

// An open C stream that reports every failure, closing included.
class output_t {
 public:
  explicit output_t(FILE* f) : f_(f) {}
  ~output_t() {
    if (f_ != nullptr) std::fclose(f_);
  }
  output_t(const output_t&) = delete;
  output_t& operator=(const output_t&) = delete;

  void write(std::string& buffer) {
    errno = 0;
    if (std::fwrite(buffer.data(), 1, buffer.size(), f_) != buffer.size()) throw_errno();
    buffer.clear();
  }
  void close() {
    errno = 0;
    const bool flushed = std::fflush(f_) == 0;
    const int flush_errno = errno;
    FILE* f = std::exchange(f_, nullptr);
    const bool closed = std::fclose(f) == 0;
    if (!flushed) errno = flush_errno;
    if (!flushed || !closed) throw_errno();
  }

 private:
  FILE* f_;
};

FILE* open_or_throw(const fs::path& path, const char* mode) {
  errno = 0;
  FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) throw_errno();
  return f;
}

// Where the rows go: the target itself, or a new hidden sibling renamed over
// the target by commit. The sibling is removed on every other way out.
class target_t {
 public:
  explicit target_t(const fs::path& path) : target_(path) {
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
      fs::path resolved = fs::canonical(target_, ec);
      if (!ec) target_ = std::move(resolved);
    }
    const fs::file_status status = fs::status(target_, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      out_ = std::make_unique<output_t>(open_or_throw(target_, "wb"));
      return;
    }
    if (fs::exists(status)) {
      // Refuse what opening it for writing would refuse, without truncating it.
      std::fclose(open_or_throw(target_, "ab"));
      keep_ = status.permissions();
    }
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Short enough that the sibling's name fits wherever the target's does.
    const std::string stem = target_.filename().string().substr(0, temp_stem_size);
    for (int i = 0; i < temp_attempts && !out_; ++i) {
      fs::path name = target_;
      name.replace_filename(trenka::format(".{:s}.{:016x}.part", stem, random()));
      errno = 0;
      if (FILE* f = std::fopen(name.c_str(), "wbx")) {
        temp_ = std::move(name);
        out_ = std::make_unique<output_t>(f);
      } else if (errno != EEXIST) {
        throw_errno();
      }
    }
    if (!out_) throw io_error_t(std::strerror(EEXIST));
  }
  ~target_t() {
    out_.reset();
    std::error_code ec;
    if (!temp_.empty()) fs::remove(temp_, ec);
  }
  target_t(const target_t&) = delete;
  target_t& operator=(const target_t&) = delete;

  output_t& out() { return *out_; }

  void commit() {
    out_->close();
    if (temp_.empty()) return;
    std::error_code ec;
    if (keep_) fs::permissions(temp_, *keep_, ec);
    fs::rename(temp_, target_, ec);
    if (ec) throw io_error_t(ec.message());
    temp_.clear();
  }

 private:
  fs::path target_;
  fs::path temp_;
  std::optional<fs::perms> keep_;
  std::unique_ptr<output_t> out_;
};

// A header cell holding the delimiter, a quote or a line break is quoted, its
// quotes doubled, so that the header reads back as one cell per column.
void append_cell(std::string& buffer, std::string_view text, char delimiter) {
  if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
    buffer += text;
    return;
  }
  buffer += '"';
  for (const char c : text) {
    if (c == '"') buffer += '"';
    buffer += c;
  }
  buffer += '"';
}

// Characters of the numbers the rows hold ("%f" and "{:f}": digits, sign,
// point, "nan", "inf") and of the signs and exponents a reader takes in a
// number: as a delimiter they would split a value in two.
constexpr std::string_view number_characters = "0123456789.+-eEnaif";

// A tab, or one printable ASCII character other than the quote that the
// header's quoting uses and the characters of a number.
char checked_delimiter(int delimiter) {
  constexpr int first_printable = 0x20;
  constexpr int last_printable = 0x7E;
  const bool printable = delimiter >= first_printable && delimiter <= last_printable && delimiter != '"';
  if (delimiter != '\t' && !printable) {
    fail(PyExc_ValueError, "Delimiter must be a tab or one printable ASCII character other than a quote");
  }
  const char c = static_cast<char>(delimiter);
  if (number_characters.find(c) != std::string_view::npos) {
    fail(PyExc_ValueError,
         trenka::format("Delimiter '{:c}' can occur inside the numbers written (digits, '.', '+', '-', 'e', 'E', "
                        "'nan', 'inf')",
                        c));
  }
  return c;
}

void write_rows(const fs::path& path, char delimiter, double step, double tini, std::uint64_t last,
                const items_t& items, std::vector<column_t>& columns) {
  target_t target(path);
  std::string buffer;
  buffer.reserve(flush_size + 4096);
  buffer += "Time";
  for (const export_item_t& item : items) {
    buffer += delimiter;
    append_cell(buffer, item.name, delimiter);
  }
  buffer += eol;
  // Every grid time tini + k * step printed exactly: the step's decimals and
  // the start's.
  const int decimals = std::max(time_decimals(step), text_decimals(tini));
  // Wide enough for any double with any number of decimals a step can ask
  // for, and for any double in "{:f}" (at most 309 digits, sign and 7 more).
  char time_text[1024];
  char value_text[512];
  for (std::uint64_t k = 0; k <= last; ++k) {
    const double t = grid_time(tini, step, k);
    // A stamp within the tolerance before t counts as at t.
    const double from = t - trenka::num::grid_tolerance(t, step);
    const int length = std::snprintf(time_text, sizeof time_text, "%.*f", decimals, t);
    buffer.append(time_text, static_cast<std::size_t>(std::clamp(length, 0, int{sizeof time_text} - 1)));
    for (column_t& c : columns) {
      buffer += delimiter;
      const char* end = trenka::fmt_ns::format_to(value_text, "{:f}", c.at(from));
      buffer.append(value_text, static_cast<std::size_t>(end - value_text));
    }
    buffer += eol;
    if (buffer.size() >= flush_size) target.out().write(buffer);
  }
  target.out().write(buffer);
  target.commit();
}

void export_write(const char* path, char delimiter, double step, double tini, double tend, items_t items) {
  if (items.empty()) fail(PyExc_ValueError, "No ombrix.TimeSeries was selected");
  if (!(step > 0.0)) fail(PyExc_ValueError, trenka::format("Step ({:g}) must be greater than zero", step));
  if (!(tini < tend)) {
    fail(PyExc_ValueError, trenka::format("Start time ({:g}) must be less than end time ({:g})", tini, tend));
  }
  if (!std::isfinite(step)) fail(PyExc_ValueError, trenka::format("Step ({:g}) must be a finite number", step));
  if (!std::isfinite(tini) || !std::isfinite(tend)) {
    fail(PyExc_ValueError, trenka::format("Start time ({:g}) and end time ({:g}) must be finite numbers", tini, tend));
  }
  if (!((tend - tini) / step < max_rows)) {
    fail(PyExc_ValueError, trenka::format("The time grid from {:g} to {:g} with step {:g} has more than {:g} rows",
                                          tini, tend, step, max_rows));
  }

  std::vector<PyObject*> objects;
  objects.reserve(items.size());
  for (const export_item_t& item : items) objects.push_back(item.obj);
  timeseries_load_many(objects);
  for (const export_item_t& item : items) (void)load_or_leave_out(item.obj);
  items_t kept;
  std::vector<column_t> columns;
  for (export_item_t& item : items) {
    TimeSeriesObject* s = timeseries_of(item.obj);
    ArrayObject* xa = as_array(s->xdata);
    ArrayObject* ya = as_array(s->ydata);
    if (xa == nullptr || ya == nullptr) continue;
    column_t c{xa->data, ya->data};
    c.n = std::min(c.x.size(), c.y.size());
    // Arrays left empty by a failed read hold nothing to look up either.
    if (c.n == 0) continue;
    for (std::size_t i = 1; i < c.n && c.ascending; ++i) c.ascending = c.x[i - 1] <= c.x[i];
    columns.push_back(std::move(c));
    kept.push_back(std::move(item));
  }
  if (kept.empty()) fail(PyExc_ValueError, "No ombrix.TimeSeries has valid values");
  PyErr_Clear();

  try {
    write_rows(fs::path(path), delimiter, step, tini, last_row(tini, tend, step), kept, columns);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    fail(PyExc_OSError, trenka::format("Error at '{:s}': {:s}", path, e.what()));
  }
}

}  // namespace

PyObject* export_to_file(PyObject*, PyObject* args, PyObject* kwargs) {
  return guard(
      [&]() -> PyObject* {
        refuse_when_online("export_to_file");
        static const char* keywords[] = {"path", "delimiter", "step", "tini", "tend", "src", nullptr};
        std::string path;
        int delimiter = 0;
        double step = 0.0;
        double tini = 0.0;
        double tend = 0.0;
        PyObject* src = nullptr;
        if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O&CdddO", const_cast<char**>(keywords), path_argument, &path,
                                         &delimiter, &step,
                                         &tini, &tend, &src)) {
          return nullptr;
        }
        const char separator = checked_delimiter(delimiter);
        items_t items;
        if (PyList_Check(src)) {
          items = export_from_list(src);
        } else if (std::strcmp(Py_TYPE(src)->tp_name, "Container") == 0) {
          items = export_from_container(src);
        } else {
          fail(PyExc_ValueError, "Invalid source object");
        }
        export_write(path.c_str(), separator, step, tini, tend, std::move(items));
        Py_RETURN_NONE;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
