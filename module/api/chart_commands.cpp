// The chart-creating functions, ombrix.save, ombrix.set_chart and the chart
// objects. Each builds one payload record, posts it and returns at once; the
// chart functions share the plotted series' buffers with the record.
//
//   plot/fft/... -> fill kind fields -> chart_dispatch -> choose object + name
//                -> load -> validate x/y -> share buffers -> post -> id
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/python/host.h"
#include "base/python/series_source.h"
#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/num.h"
#include "base/services/sys.h"
#include "module/api/array_type.h"
#include "module/api/chart_dispatch.h"
#include "module/api/convert.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/messages.h"
#include "module/api/timeseries_type.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/container.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace ilc = trenka::ilc;

namespace {

// Returned by workspace_name when neither the globals of __main__ nor the host's list knows the
// object.
constexpr const char *unknown_name = "n/a";
// Sentinel for a legend position the caller did not give. parse leaves an absent optional
// untouched, so x and y keep this value.
constexpr double not_given_position = std::numeric_limits<double>::max();
// Default bin count for chart_hist; nfft and overlap below are the defaults for chart_spectrogram.
constexpr std::int32_t default_nbins = 8;
constexpr std::int32_t default_nfft = 256;
constexpr double default_overlap = 0.1;
// Values written to record.style: 0 to 2 by chart_plot, 3 and 4 by chart_hist.
constexpr std::int32_t style_line = 0;
constexpr std::int32_t style_bool = 1;
constexpr std::int32_t style_dots = 2;
constexpr std::int32_t style_bar = 3;
constexpr std::int32_t style_hist_line = 4;

// Returns a new reference to None as an expression, for the lambdas' return statements.
PyObject *none() { Py_RETURN_NONE; }

// Because it always throws after setting the error, nothing after a failed check runs.
// chart_scatterplot's lambda relies on this to end without a return.
[[noreturn]] void fail(PyObject *type, std::string_view text) {
  raise_error(type, "{:s}", text);
  throw python_error_t{};
}

// One side of a save size: a whole number from 1 to ilc::save_side_max.
bool save_side_fits(std::string_view side) {
  // At most five digits, so value stays below 100000 and cannot overflow. An empty side, as in
  // "800x", is refused here.
  if (side.empty() || side.size() > 5) return false;
  unsigned long value = 0;
  for (const char c : side) {
    // Any character other than a digit, including a sign or a space, refuses the side.
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value >= 1 && value <= ilc::save_side_max;
}

// A size the save handler honours: none, "a4", "letter" (any case) or two
// sides joined by "x"; anything else, a missing side too, would silently
// become the default.
void check_save_size(const char *size) {
  // A null or empty size means no size was given and is accepted.
  if (size == nullptr || size[0] == '\0') return;
  std::string lower(size);
  // A lower-case copy lets "A4", "LETTER" and "800X600" match; the error message still quotes the
  // text as given.
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "a4" || lower == "letter") return;
  // Splits at the first 'x'. "800x600" checks "800" and "600", while "800x600x2" fails because
  // "600x2" holds an 'x'.
  const auto x = lower.find('x');
  const std::string_view text(lower);
  if (x != std::string::npos && save_side_fits(text.substr(0, x)) && save_side_fits(text.substr(x + 1))) return;
  fail(PyExc_ValueError,
       trenka::format("Size '{:s}' is not A4, Letter or WIDTHxHEIGHT with whole sides from 1 to {:d}", size,
                      ilc::save_side_max));
}

template <typename... Args>
bool parse(PyObject *args, PyObject *kwargs, const char *format, const char *const *keywords, Args... out) {
  return PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char **>(keywords), out...) != 0;
}

bool has_type_name(PyObject *o, const char *name, PyTypeObject &type) {
  // Both tests must pass: the short type name must be exactly `name` and the object must pass
  // PyObject_TypeCheck. A subclass with another name is therefore refused.
  return std::strcmp(_PyType_Name(Py_TYPE(o)), name) == 0 && PyObject_TypeCheck(o, &type);
}

// The elements of a member that must be an ombrix.Array (null: no samples).
const trenka::shared_vector<double> *array_data(PyObject *member) {
  // Null and None both mean no samples, which size_of then counts as 0.
  if (member == nullptr || member == Py_None) return nullptr;
  if (!PyObject_TypeCheck(member, &array_type)) fail(PyExc_TypeError, "Series data must be ombrix.Array objects");
  return &reinterpret_cast<ArrayObject *>(member)->data;
}

// A missing array counts as length 0, so a series whose x and y are both None passes the length
// check.
std::size_t size_of(const trenka::shared_vector<double> *v) { return v != nullptr ? v->size() : 0; }

// A sample index not built yet is built first, so that the chart holds the
// array's own buffer and sees later writes through it.
void share(ilc::dto_vector_t &field, const trenka::shared_vector<double> *v) {
  // With no array the field keeps whatever it held.
  if (v == nullptr) return;
  (void)v->data();
  field.data = *v;
}

// The name under which the workspace knows the object: a top-level variable
// holding it, else its entry in the host's list rebuilt now, else "n/a". The
// list is rebuilt only when the quick search finds nothing, since that costs
// O(workspace) per plot.
std::string workspace_name(PyObject *object, std::uint64_t id64) {
  // Scans the globals of __main__ by identity, and the first str key bound to this very object
  // wins.
  if (PyObject *main = PyImport_AddModule("__main__")) {
    PyObject *globals = PyModule_GetDict(main);
    PyObject *key = nullptr, *value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(globals, &pos, &key, &value)) {
      if (value == object && PyUnicode_Check(key)) return unicode_to_string(key);
    }
  } else {
    // A failed PyImport_AddModule leaves an error set; it is cleared so the host fallback runs
    // with none pending.
    PyErr_Clear();
  }
  python::IPythonWrap *host = python::wrap();
  if (host == nullptr) return unknown_name;
  host->update();
  // The host entry is looked up by id64, not by the object, after update() has rebuilt the list.
  auto found = host->find_by_id(id64);
  if (!found) return unknown_name;
  return std::string(found->get_name());
}

// An absent argument gives 0; any object given goes through u64_of.
std::uint64_t optional_u64(PyObject *o) { return o != nullptr ? u64_of(o) : 0; }

// An absent side, or one iequals reports equal to "left", gives 0. Any other text gives 1, so
// "right" and "foo" both give 1.
int side_of(const char *side) { return side != nullptr && !iequals(side, "left") ? 1 : 0; }

// A text that must fit its field whole: a cut path or size names another thing.
template <std::size_t N>
void copy_whole(char (&field)[N], const char *text, const char *what) {
  if (text == nullptr) return;
  // Leaves room for the terminator. With N = 8, a 7-byte text fits and an 8-byte text fails; a
  // null text leaves the field unchanged.
  if (std::strlen(text) > N - 1)
    fail(PyExc_ValueError, trenka::format("Argument '{:s}' is longer than {:d} bytes", what, N - 1));
  // Copied only after the length check, so the field never holds a cut text.
  ilc::copy_text(field, text);
}

// Where the plotted series was read from, so that the workspace script can
// open the file again for it when no variable holds its container any more.
// A live container that holds it comes first (it may have been merged or
// given another window since the series was read): its files, plug-in and
// window and the series' place in its own tree. Else the opening the series
// was bound with, kept by the series itself: the container was freed, or its
// Python object is gone. Nothing for a series made in Python.
void take_source(ilc::dto_source_t &source, const TimeSeriesObject &ts) {
  // A series made without a Bank entry, or with no Bank at all, leaves source untouched.
  if (!ts.series || !rd::bank) return;
  const std::shared_ptr<Container> container = rd::bank->container_of(*ts.series);
  // When container_source returns false, the code falls through to the opening stored on the
  // series.
  if (container && container->owner != nullptr &&
      python::container_source(reinterpret_cast<PyObject *>(container->owner), ts.id64, source))
    return;
  if (!ts.series->opening) return;
  source = *ts.series->opening;
  // The copied opening gets the series' own member, so it names this series and not only the file.
  source.member = ts.series->member;
}

PyObject *chart_command(std::uint32_t id, ilc::dto_chart_t &record, PyObject *id_object, PyObject *obj,
                        const char *name) {
  // The optional id argument becomes record.id, or 0 when it is absent; chart_dispatch then passes
  // it through check_id.
  record.id = optional_u64(id_object);
  return chart_dispatch(id, record, obj, name);
}

}  // namespace

// Takes the series from `obj`, or else from a Bank variable called `name`. With neither, it posts
// the kind fields alone. It then loads the series, checks that x and y match and shares their
// buffers, and returns the id the message carries.
PyObject *chart_dispatch(std::uint32_t msg_id, ilc::dto_chart_t &record, PyObject *obj, const char *name) {
  // The series' own name: its main name, else the variable that holds it.
  // The `name` text is its label, kept apart: it is never taken for code.
  std::string chosen;
  if (obj != nullptr) {
    // Only a TimeSeries object is accepted here; a name alone goes through the Bank lookup below.
    if (!has_type_name(obj, "TimeSeries", timeseries_type))
      fail(PyExc_TypeError, "Argument must be a ombrix.TimeSeries object");
    auto *ts = reinterpret_cast<TimeSeriesObject *>(obj);
    if (ts->series && !ts->series->main_name.empty()) {
      chosen = ts->series->main_name;
    } else {
      chosen = workspace_name(obj, ts->id64);
    }
  } else if (name != nullptr) {
    std::shared_ptr<TimeSeries> found;
    // A missing Bank is reported the same way as a missing variable.
    if (rd::bank) found = rd::bank->find_variable(name);
    if (!found) {
      raise_error(PyExc_Exception, "Could not find variable '{:s}'", name);
      throw python_error_t{};
    }
    // A variable whose series has no main name is named by the text it was looked up with.
    chosen = found->main_name.empty() ? std::string(name) : found->main_name;
    // A found series with no Python owner leaves obj null, so the record is posted without series
    // data.
    obj = found->owner != nullptr ? reinterpret_cast<PyObject *>(found->owner) : nullptr;
  } else {
    obj = nullptr;
  }
  if (obj != nullptr) {
    // timeseries_load is called for its effect and its result is released. A null result means an
    // error is set, so only the throw is needed.
    PyObject *loaded = timeseries_load(obj);
    if (loaded == nullptr) throw python_error_t{};
    Py_DECREF(loaded);
    auto *ts = reinterpret_cast<TimeSeriesObject *>(obj);
    const auto *x = array_data(ts->xdata);
    const auto *y = array_data(ts->ydata);
    // For example, 100 x values against 99 y values raise ValueError, while two missing arrays (0
    // and 0) pass.
    if (size_of(x) != size_of(y))
      fail(PyExc_ValueError,
           trenka::format("Series x and y must have the same length ({:d} and {:d})", size_of(x), size_of(y)));
    if (ts->series) record.full_name = ts->series->full_name;
    record.flags = ts->flags;
    record.name = chosen;
    // With both obj and name given, name becomes the label only, and record.name stays the main or
    // workspace name.
    if (name != nullptr) record.label = name;
    record.id64 = ts->id64;
    share(record.x, x);
    share(record.y, y);
    take_source(record.source, *ts);
  }
  // The id returned to Python is the checked one, the same value the posted message carries.
  record.id = trenka::num::check_id(record.id);
  post_message(msg_id, record);
  return PyLong_FromUnsignedLongLong(record.id);
}

// Kinds with no fields of their own: bode, boolplot, heatmap, plot3d.
template <std::uint32_t Id>
PyObject *chart_plain(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id", "obj", "name", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr;
        // Every argument is optional; name must be a str when given.
        if (!parse(args, kwargs, "|OOs", keywords, &id, &obj, &name)) throw python_error_t{};
        ilc::dto_chart_t record;
        return chart_command(Id, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

// Kinds with a side: crossplot, fft, xcorrplot.
template <std::uint32_t Id>
PyObject *chart_sided(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id", "obj", "name", "side", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr, *side = nullptr;
        if (!parse(args, kwargs, "|OOss", keywords, &id, &obj, &name, &side)) throw python_error_t{};
        ilc::dto_chart_t record;
        // Any side other than "left" selects side 1.
        record.side = side_of(side);
        return chart_command(Id, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_bode(PyObject *s, PyObject *a, PyObject *k) { return chart_plain<ilc::id::chart2d_bode>(s, a, k); }
PyObject *chart_bool(PyObject *s, PyObject *a, PyObject *k) { return chart_plain<ilc::id::chart2d_bool>(s, a, k); }
PyObject *chart_heatmap(PyObject *s, PyObject *a, PyObject *k) {
  return chart_plain<ilc::id::chart2d_heatmap>(s, a, k);
}
PyObject *chart_plot3d(PyObject *s, PyObject *a, PyObject *k) { return chart_plain<ilc::id::chart3d_line>(s, a, k); }
PyObject *chart_cross(PyObject *s, PyObject *a, PyObject *k) { return chart_sided<ilc::id::chart2d_cross>(s, a, k); }
PyObject *chart_fft(PyObject *s, PyObject *a, PyObject *k) { return chart_sided<ilc::id::chart2d_fft>(s, a, k); }
PyObject *chart_xcorr(PyObject *s, PyObject *a, PyObject *k) { return chart_sided<ilc::id::chart2d_xcorr>(s, a, k); }

PyObject *chart_plot(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id", "obj", "name", "side", "style", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr, *side = nullptr, *style = nullptr;
        if (!parse(args, kwargs, "|OOsss", keywords, &id, &obj, &name, &side, &style)) throw python_error_t{};
        ilc::dto_chart_t record;
        record.side = side_of(side);
        // Defaults to the line style. "bool" gives 1, "dots" gives 2, and any other text keeps
        // line.
        record.style = style_line;
        if (style != nullptr && iequals(style, "bool")) record.style = style_bool;
        if (style != nullptr && iequals(style, "dots")) record.style = style_dots;
        return chart_command(ilc::id::chart2d_line, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_hist(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id", "obj", "name", "type", "nbins", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr, *type = nullptr;
        int nbins = default_nbins;
        if (!parse(args, kwargs, "|OOssi", keywords, &id, &obj, &name, &type, &nbins)) throw python_error_t{};
        ilc::dto_chart_t record;
        // An absent type or "bar" gives the bar style; any other text gives the line histogram.
        record.style = type == nullptr || iequals(type, "bar") ? style_bar : style_hist_line;
        // nbins is sent as given, or 8 when absent.
        record.ival[0] = nbins;
        return chart_command(ilc::id::chart2d_hist, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_spectrogram(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id", "obj", "name", "nfft", "overlap", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr;
        int nfft = default_nfft;
        double overlap = default_overlap;
        if (!parse(args, kwargs, "|OOsid", keywords, &id, &obj, &name, &nfft, &overlap)) throw python_error_t{};
        ilc::dto_chart_t record;
        // nfft goes into ival[0] and overlap into dval[0], both as given.
        record.ival[0] = nfft;
        record.dval[0] = overlap;
        return chart_command(ilc::id::chart2d_spectro, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_synoptic(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id",  "obj", "name", "x",     "y",    "width",
                                         "min", "max", "red",  "green", "blue", nullptr};
        PyObject *id = nullptr, *obj = nullptr;
        const char *name = nullptr;
        ilc::dto_chart_t record;
        // Parses straight into the record: x, y and width go to ival[0..2], min and max to
        // dval[0..1], and red, green and blue to ival[4..6]. ival[3] is not written here, and an
        // absent argument leaves its field unchanged.
        if (!parse(args, kwargs, "|OOsiiiddiii", keywords, &id, &obj, &name, &record.ival[0], &record.ival[1],
                   &record.ival[2], &record.dval[0], &record.dval[1], &record.ival[4], &record.ival[5],
                   &record.ival[6]))
          throw python_error_t{};
        return chart_command(ilc::id::chart1d_synoptic, record, id, obj, name);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_mesh(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"obj", nullptr};
        PyObject *obj = nullptr;
        // obj is required here, unlike the other chart kinds.
        if (!parse(args, kwargs, "O", keywords, &obj)) throw python_error_t{};
        if (!has_type_name(obj, "Mesh", mesh_type)) fail(PyExc_TypeError, "Argument must be a ombrix.Mesh object");
        auto *mesh = reinterpret_cast<MeshObject *>(obj);
        const auto *x = array_data(mesh->xdata);
        const auto *y = array_data(mesh->ydata);
        const auto *z = array_data(mesh->zdata);
        // y holds one value per (x, z) pair. For example, 4 x and 3 z need 12 y; three missing
        // arrays pass because 0 equals 0 times 0.
        if (size_of(y) != size_of(x) * size_of(z))
          fail(PyExc_ValueError,
               trenka::format("Mesh y must hold {:d} x {:d} values ({:d} given)", size_of(x), size_of(z), size_of(y)));
        ilc::dto_chart_t record;
        // A mesh is always named by workspace_name; it has no main name to prefer.
        record.name = workspace_name(obj, mesh->id64);
        record.flags = mesh->flags;
        record.id64 = mesh->id64;
        share(record.x, x);
        share(record.y, y);
        share(record.z, z);
        // No id argument is taken here, so the id always comes from check_id(0).
        record.id = trenka::num::check_id(0);
        post_message(ilc::id::chart3d_mesh, record);
        return PyLong_FromUnsignedLongLong(record.id);
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_save(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"path", "id", "size", nullptr};
        const char *path = nullptr, *size = nullptr;
        PyObject *id = nullptr;
        if (!parse(args, kwargs, "s|Os", keywords, &path, &id, &size)) throw python_error_t{};
        ilc::dto_chart_save_t record;
        // The length checks run before check_save_size, so an over-long size fails on length
        // first.
        copy_whole(record.path, path, "path");
        copy_whole(record.size, size, "size");
        check_save_size(size);
        record.id = optional_u64(id);
        std::string message;
        // A path that cannot be written raises PermissionError with write_check's message before
        // anything is posted.
        if (!trenka::sys::write_check(path, message)) fail(PyExc_PermissionError, message);
        post_message(ilc::id::chart_save, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_set(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        static const char *keywords[] = {"id",    "lmax",  "lmin", "rmax",   "rmin",
                                         "ltick", "rtick", "fit",  "xlabel", nullptr};
        PyObject *id = nullptr;
        const char *fit = nullptr, *xlabel = nullptr;
        ilc::dto_chart_set_chart_t record;
        // id is required. The six limits parse straight into the record, so any not given keep the
        // record's own values.
        if (!parse(args, kwargs, "O|ddddddss", keywords, &id, &record.lmax, &record.lmin, &record.rmax, &record.rmin,
                   &record.ltick, &record.rtick, &fit, &xlabel))
          throw python_error_t{};
        record.id = u64_of(id);
        // Only the first character of fit is sent, lower-cased, so "Both" gives 'b'. An empty or
        // absent fit leaves record.fit unchanged.
        if (fit != nullptr && fit[0] != '\0')
          record.fit = static_cast<char>(std::tolower(static_cast<unsigned char>(fit[0])));
        // xlabel goes through copy_text directly, so no length error is raised for it.
        if (xlabel != nullptr) ilc::copy_text(record.xlabel, xlabel);
        post_message(ilc::id::chart_set, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *chart_scatterplot(PyObject *, PyObject *, PyObject *) {
  return guard(
      [&]() -> PyObject * {
        // Always raises NotImplementedError, whatever the arguments.
        fail(PyExc_NotImplementedError,
             "This function has been deprecated and "
             "removed. Use ombrix.plot() instead");
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_circle(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        // Refused before any argument is parsed, in the same way as every obj2d function.
        refuse_when_online("obj2d_circle");
        static const char *keywords[] = {"chart", "xcenter", "ycenter", "diameter", "red", "green", "blue", nullptr};
        PyObject *chart = nullptr;
        ilc::dto_obj2d_t record;
        // Position and size are required. Colours are optional and keep the record's values when
        // absent.
        if (!parse(args, kwargs, "Oddd|iii", keywords, &chart, &record.xcenter, &record.ycenter, &record.diameter,
                   &record.red, &record.green, &record.blue))
          throw python_error_t{};
        record.chart = u64_of(chart);
        post_message(ilc::id::obj2d_circle, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_datatip(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_datatip");
        static const char *keywords[] = {"chart", "name", "x", "red", "green", "blue", nullptr};
        PyObject *chart = nullptr;
        const char *name = nullptr;
        ilc::dto_obj2d_t record;
        // chart, name and x are required, and name must fit record.text whole.
        if (!parse(args, kwargs, "Osd|iii", keywords, &chart, &name, &record.x, &record.red, &record.green,
                   &record.blue))
          throw python_error_t{};
        record.chart = u64_of(chart);
        copy_whole(record.text, name, "name");
        post_message(ilc::id::obj2d_datatip, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_flag(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_flag");
        static const char *keywords[] = {"chart", "x", "y", "text", "red", "green", "blue", nullptr};
        PyObject *chart = nullptr;
        const char *text = nullptr;
        ilc::dto_obj2d_t record;
        // NaN marks a coordinate not given. An x alone makes a vertical flag and a y alone a
        // horizontal one.
        record.x = std::nan("");
        record.y = std::nan("");
        if (!parse(args, kwargs, "|Oddsiii", keywords, &chart, &record.x, &record.y, &text, &record.red, &record.green,
                   &record.blue))
          throw python_error_t{};
        record.chart = optional_u64(chart);
        const bool vertical = !std::isnan(record.x);
        const bool horizontal = !std::isnan(record.y);
        // Giving both x and y, or neither, is refused.
        if (vertical == horizontal) fail(PyExc_ValueError, "Must provide value for either 'x' or 'y'");
        // Only a horizontal flag needs a chart id. A vertical flag may be posted with chart 0,
        // which is what an absent chart gives.
        if (horizontal && record.chart == 0)
          fail(PyExc_ValueError, "Must provide chart when creating horizontal flags");
        // An absent text is sent as "label".
        copy_whole(record.text, text != nullptr ? text : "label", "text");
        post_message(ilc::id::obj2d_flag, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_mark(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_mark");
        static const char *keywords[] = {"x", "width", "text", "red", "green", "blue", nullptr};
        const char *text = nullptr;
        ilc::dto_obj2d_t record;
        // x, width and text are required. No chart field is set for a mark.
        if (!parse(args, kwargs, "dds|iii", keywords, &record.x, &record.width, &text, &record.red, &record.green,
                   &record.blue))
          throw python_error_t{};
        copy_whole(record.text, text, "text");
        post_message(ilc::id::obj2d_mark, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_legend(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_legend");
        static const char *keywords[] = {"chart", "x", "y", "visible", "full", nullptr};
        PyObject *chart = nullptr;
        ilc::dto_obj2d_t record;
        record.x = not_given_position;
        record.y = not_given_position;
        if (!parse(args, kwargs, "O|ddii", keywords, &chart, &record.x, &record.y, &record.visible, &record.full))
          throw python_error_t{};
        record.chart = u64_of(chart);
        // A full legend rebuilds the host's list before posting, when a host exists.
        if (record.full != 0) {
          if (python::IPythonWrap *host = python::wrap()) host->update();
        }
        post_message(ilc::id::obj2d_legend, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_rectangle(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_rectangle");
        static const char *keywords[] = {"chart", "xcenter", "ycenter", "height", "width",
                                         "red",   "green",   "blue",    nullptr};
        PyObject *chart = nullptr;
        ilc::dto_obj2d_t record;
        // All four geometry values are required; colours are optional.
        if (!parse(args, kwargs, "Odddd|iii", keywords, &chart, &record.xcenter, &record.ycenter, &record.height,
                   &record.width, &record.red, &record.green, &record.blue))
          throw python_error_t{};
        record.chart = u64_of(chart);
        post_message(ilc::id::obj2d_rectangle, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

PyObject *obj2d_text(PyObject *, PyObject *args, PyObject *kwargs) {
  return guard(
      [&]() -> PyObject * {
        refuse_when_online("obj2d_text");
        static const char *keywords[] = {"chart", "x", "y", "text", "red", "green", "blue", nullptr};
        PyObject *chart = nullptr;
        const char *text = nullptr;
        ilc::dto_obj2d_t record;
        // Position and text are required, and the text must fit record.text whole.
        if (!parse(args, kwargs, "Odds|iii", keywords, &chart, &record.x, &record.y, &text, &record.red, &record.green,
                   &record.blue))
          throw python_error_t{};
        record.chart = u64_of(chart);
        copy_whole(record.text, text, "text");
        post_message(ilc::id::obj2d_text, record);
        return none();
      },
      static_cast<PyObject *>(nullptr));
}

}  // namespace morvit::fn
