// ombrix.convert: a series in another unit of the same quantity, as
// out = (y + a) * b + c over a fixed table of units.
#include <array>
#include <string>
#include <string_view>

#include "base/services/rtd.h"
#include "module/api/array_engine.h"
#include "module/api/functions.h"
#include "module/api/guard.h"
#include "module/api/timeseries_type.h"
#include "module/data/buffers/records.h"
#include "module/data/report.h"

namespace morvit::fn {

namespace {

// Conversion is allowed only between two units of the same quantity; convert compares these values
// before it looks up a factor.
enum quantity_t { angle, length, mass, speed, temperature };

// Up to five spellings per unit. Unused trailing slots stay empty, and unit_id skips them.
struct unit_t {
  quantity_t quantity;
  std::array<std::string_view, 5> names;
};

// Index = unit id - 1.
constexpr std::array<unit_t, 17> units{{
    {angle, {"degree", "degrees", "deg"}},
    {angle, {"radian", "radians", "rad"}},
    {length, {"foot", "feet", "ft"}},
    {length, {"inch", "inches", "in"}},
    {length, {"kilometer", "kilometers", "km"}},
    {length, {"meter", "meters", "m"}},
    {length, {"mile", "miles"}},
    {length, {"nauticalmile", "nauticalmiles", "nautical mile", "nautical miles", "nm"}},
    {mass, {"kilogram", "kilograms", "kilo", "kg"}},
    {mass, {"pound", "pounds", "lbs", "lb"}},
    {speed, {"knot", "knots", "kn", "kt"}},
    {speed, {"km/h", "kph", "kilometers per hour"}},
    {speed, {"mile/h", "mph", "miles per hour"}},
    {speed, {"m/s", "mps", "meters per second"}},
    {temperature, {"celsius", "c"}},
    {temperature, {"fahrenheit", "f"}},
    {temperature, {"kelvin", "k"}},
}};

// One directed conversion, out = (y + a) * b + c, where a is an offset applied before scaling and
// c one applied after. For example, fahrenheit to celsius with 212: (212 - 32) *
// 0.5555555555555556 = 100.
struct factor_t {
  int from;
  int to;
  double a;
  double b;
  double c;
};

// These ids follow the order of `units`, so units[id - 1] is the unit of an id (deg = 1 is
// units[0], degc = 15 is units[14]); the two must be kept in step.
enum : int { deg = 1, rad, ft, in, km, m, mi, nmi, kg, lb, kt, kph, mph, mps, degc, degf, degk };

// Only the pairs listed here convert. factor_of scans this table linearly, and a pair that is
// absent, such as a unit to itself, yields no factor.
constexpr factor_t factors[] = {
    {deg, rad, 0, 0.017453292519943295, 0},
    {rad, deg, 0, 57.29577951308232, 0},
    {ft, in, 0, 12, 0},
    {ft, km, 0, 0.0003047999902464003, 0},
    {ft, m, 0, 0.3048, 0},
    {ft, mi, 0, 0.0001893939393939394, 0},
    {ft, nmi, 0, 0.00016458196181698485, 0},
    {in, ft, 0, 0.08333333333333333, 0},
    {in, km, 0, 2.539998628400741e-05, 0},
    {in, m, 0, 0.0254, 0},
    {in, mi, 0, 1.5782828282828283e-05, 0},
    {in, nmi, 0, 1.3714902807775312e-05, 0},
    {km, ft, 0, 3280.84, 0},
    {km, in, 0, 39370.1, 0},
    {km, m, 0, 1000, 0},
    {km, mi, 0, 0.621371192237334, 0},
    {km, nmi, 0, 0.5399568034557235, 0},
    {m, ft, 0, 3.280839895013123, 0},
    {m, in, 0, 39.37007874015748, 0},
    {m, km, 0, 0.001, 0},
    {m, mi, 0, 0.0006213711922373339, 0},
    {m, nmi, 0, 0.0005399568034557236, 0},
    {mi, ft, 0, 5280, 0},
    {mi, in, 0, 63360, 0},
    {mi, km, 0, 1.609344, 0},
    {mi, m, 0, 1609.344, 0},
    {mi, nmi, 0, 0.868976, 0},
    {nmi, ft, 0, 6076.12, 0},
    {nmi, in, 0, 72913.4, 0},
    {nmi, km, 0, 1.852, 0},
    {nmi, m, 0, 1852, 0},
    {nmi, mi, 0, 1.15078, 0},
    {kg, lb, 0, 2.20462262185, 0},
    {lb, kg, 0, 0.4535923699997481, 0},
    {kt, kph, 0, 1.852, 0},
    {kt, mph, 0, 1.15078, 0},
    {kt, mps, 0, 0.5144456333854638, 0},
    {kph, kt, 0, 0.5399568034557235, 0},
    {kph, mph, 0, 0.621371192237334, 0},
    {kph, mps, 0, 0.2777777777777778, 0},
    {mph, kt, 0, 0.868976, 0},
    {mph, kph, 0, 1.609344, 0},
    {mph, mps, 0, 0.4470392589877243, 0},
    {mps, kt, 0, 1.94384, 0},
    {mps, kph, 0, 3.6, 0},
    {mps, mph, 0, 2.23694, 0},
    {degc, degf, 0, 1.8, 32},
    {degc, degk, 0, 1, 273.15},
    {degf, degc, -32, 0.5555555555555556, 0},
    {degf, degk, -32, 0.5555555555555556, 273.15},
    {degk, degc, 0, 1, -273.15},
    {degk, degf, -273.15, 1.8, 32},
};

// The unit id of a text (ASCII lower-cased, exact), 0 when unknown.
int unit_id(std::string_view text) {
  // Copied because a string_view cannot be changed; only ASCII A-Z is folded, so "KM" becomes
  // "km", while other bytes stay as they are.
  std::string lower(text);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  // The first unit in table order whose spelling matches wins, and the id is its index plus one,
  // which keeps 0 free for unknown. For example, "m" first matches meter at index 5 and gives 6
  // (m), and "c" gives 15 (degc).
  for (std::size_t i = 0; i < units.size(); ++i)
    for (std::string_view name : units[i].names)
      if (!name.empty() && name == lower) return static_cast<int>(i) + 1;
  return 0;
}

// A linear search for the exact (from, to) direction; it returns null when no row has that
// direction.
const factor_t* factor_of(int from, int to) {
  for (const factor_t& f : factors)
    if (f.from == from && f.to == to) return &f;
  return nullptr;
}

}  // namespace

// The arguments are (series, from_unit, to_unit), and keyword arguments are not read. Both unit
// names and the pair are checked before the series argument is.
PyObject* convert(PyObject*, PyObject* args, PyObject*) {
  return guard(
      [&]() -> PyObject* {
        if (trenka::rtd::is_online())
          return raise_error(PyExc_RuntimeError,
                             "Function '{:s}' cannot be used while there's an active real-time data connection",
                             "convert");
        PyObject* series = nullptr;
        const char* from_text = nullptr;
        const char* to_text = nullptr;
        // "Oss" accepts any object and two str arguments; on a mismatch PyArg_ParseTuple sets the
        // Python error itself.
        if (!PyArg_ParseTuple(args, "Oss", &series, &from_text, &to_text)) return nullptr;
        const int from = unit_id(from_text);
        if (from == 0) return raise_error(PyExc_ValueError, "Unknown unit '{:s}'", from_text);
        const int to = unit_id(to_text);
        if (to == 0) return raise_error(PyExc_ValueError, "Unknown unit '{:s}'", to_text);
        // f stays null for identical ids or different quantities. For example, "km" to "kg"
        // compares length with mass and raises "Cannot convert".
        const factor_t* f = from != to && units[from - 1].quantity == units[to - 1].quantity ? factor_of(from, to)
                                                                                             : nullptr;
        if (f == nullptr) return raise_error(PyExc_ValueError, "Cannot convert '{:s}' into '{:s}'", from_text, to_text);
        // check_timeseries loads the series so that its ydata can be read below. Its return value
        // is borrowed and is not released.
        if (check_timeseries(series) == nullptr) return nullptr;
        // The result has the source's x values and as many zeros in y as the source has y values.
        PyObject* made = create_timeseries_like(series);
        if (made == nullptr) return nullptr;
        // A source without a name contributes an empty text to the new name.
        const char* name = reinterpret_cast<TimeSeriesObject*>(series)->script;
        set_script(made, trenka::fmt_ns::format("ombrix.convert({:s}, {:s}, {:s})", name != nullptr ? name : "",
                                                from_text, to_text));
        auto* in = reinterpret_cast<ArrayObject*>(reinterpret_cast<TimeSeriesObject*>(series)->ydata);
        auto* out = reinterpret_cast<ArrayObject*>(reinterpret_cast<TimeSeriesObject*>(made)->ydata);
        // The count comes from the new series, whose y length equals the source's y count.
        const std::uint64_t n = out->data.size();
        const double* y = in != nullptr ? in->data.data() : nullptr;
        // When the source has no y array, the result keeps its zero-filled y.
        if (y == nullptr) return made;
        double* r = out->data.data();
        // From kelvin to fahrenheit (a = -273.15, b = 1.8, c = 32), 300 gives (300 - 273.15) * 1.8
        // + 32 = 80.33.
        for (std::uint64_t i = 0; i < n; ++i) r[i] = (y[i] + f->a) * f->b + f->c;
        return made;
      },
      static_cast<PyObject*>(nullptr));
}

}  // namespace morvit::fn
