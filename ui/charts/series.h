#pragma once
// One data series of a chart (`dco_t`), how series are made from chart
// commands and from interpreter variables, how generated Python names them,
// and the search of the visible sample window.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/python/host.h"
#include "base/services/shared_vector.h"
#include "ui/charts/gfx.h"

namespace trenka::ilc {
struct dto_chart_t;
}

namespace selkar::tb4::ch {

class MinMaxSummary;

// One palette entry: its name, its colour for the dark (0) and the light (1)
// theme, and whether a series of the chart holds it.
struct palette_entry_t {
  std::string_view name;
  gfx::rgba_t dark{0.0f, 0.0f, 0.0f, 1.0f};
  gfx::rgba_t light{0.0f, 0.0f, 0.0f, 1.0f};
  std::uint8_t used = 0;

  const gfx::rgba_t& for_theme(std::int32_t theme) const { return theme == 0 ? dark : light; }
};

// Bit of the series flags that names a series by its full name in scripts.
inline constexpr std::uint64_t series_named_by_full_name = 0x100;

// One data series; several charts may share it. The buffers are shared with
// the interpreter's arrays; x ascends for every kind that searches it.
struct dco_t {
  std::uint64_t chart_id = 0;
  std::array<std::int32_t, 8> options{-1, -1, -1, -1, -1, -1, -1, -1};  // -1 = not given
  std::array<double, 4> limits{1e100, 1e100, 1e100, 1e100};             // 1e100 = not given
  std::uint64_t side = 0;                                               // 0 left, 1 right y axis
  std::uint64_t series_flags = 0;
  std::int32_t style = 0;  // 0 line, 1 bool, 2 dots
  std::string full_name;
  std::string name;
  std::uint64_t series_id = 0;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  trenka::shared_vector<double> z;

  // The visible window: samples first .. end - 1 (none while end <= first).
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  palette_entry_t color;
  std::uint8_t highlight = 0;
  std::uint8_t hover_side = 0;
  std::uint8_t hover_name = 0;
  std::uint8_t hidden = 0;
  std::string script_ref;
  std::string label;
  // The y summary the drawings and ranges make on first use.
  std::shared_ptr<MinMaxSummary> summary;
};

using series_list_t = std::vector<std::shared_ptr<dco_t>>;

// Index of the first x >= a (n when none) and of the first x > b.
std::uint64_t lower_bound_of(const dco_t& series, double a);
std::uint64_t upper_bound_of(const dco_t& series, double b);

// Sets each series' visible window for the view [a, b]. first is the lower
// bound of a clamped to n - 1, end the upper bound of b; a reversed view (or a
// view that starts past the last sample it ends in) is an empty window,
// end == first.
void find_visible_range(series_list_t& series, double a, double b);

// The largest number of samples between a and b over the series: lower bound
// of b minus lower bound of a, each clamped to n - 1 (0 with no series).
std::int64_t count_samples_in(double a, double b, const series_list_t& series);

// A series from a chart command's record; empty on refusal, with the reason on
// the Python console. The buffers are shared, not copied. A record whose x and
// y sizes differ is accepted when it carries z (the mesh); kinds that walk x
// and y together refuse it with `refuse_unequal_sizes`.
std::shared_ptr<dco_t> create_dco(const trenka::ilc::dto_chart_t& record);

// A series of the interpreter variable `name` (loaded first); empty when the
// name is unknown or the load fails (then with a line on the console).
std::shared_ptr<dco_t> create_dco_from_var(std::string_view name, python::IPythonWrap* host = python::wrap());

// True, with the "same size" line on the console, when x and y differ in size.
bool refuse_unequal_sizes(const dco_t& series);

// The series' label ("obj=a.b" or "name='...'"), with the name the script
// opens its container under when that container's variable now holds
// another object (IPythonWrap::superseded_series_name).
std::string series_script_label(const dco_t& series, python::IPythonWrap* host = python::wrap());

// How generated Python names the series: series_script_label, or with `full`
// the interpreter object and the full name ("obj=a, name='a.b'"; "obj=a"
// without a full name). With `full`, in this order: a series of a container
// its variable no longer holds takes the name the script opens that container
// under; a series read from a file (full name not empty) that a top-level
// Container holds takes its name under the first such container
// ("obj=c.Speed__kt_, ..."), worked out at every call and cached in
// `script_ref`; any other series takes the cached reference, else the object
// found by id (cached), else the label.
std::string series_script_ref(dco_t& series, bool full, python::IPythonWrap* host = python::wrap());

}  // namespace selkar::tb4::ch
