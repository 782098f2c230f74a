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
#include "base/services/ilc.h"
#include "base/services/shared_vector.h"
#include "ui/charts/gfx.h"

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
  // Where it was read from, taken when it was plotted.
  trenka::ilc::dto_source_t source;

  // The visible window: samples first .. end - 1 (none while end <= first).
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  palette_entry_t color;
  std::uint8_t highlight = 0;
  std::uint8_t hover_side = 0;
  std::uint8_t hover_name = 0;
  std::uint8_t hidden = 0;
  // The reference the last workspace script wrote for it ("obj=..., name=...").
  std::string script_ref;
  // The chart command's `name` text, which the legend shows: a label only.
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

// The interpreter host the charts reach: the shell's (python::wrap(), or the
// one a test installed as selkar::Python::host_override).
python::IPythonWrap* default_host();

// A series from a chart command's record; empty on refusal, with the reason on
// the Python console. The buffers are shared, not copied. A record whose x and
// y sizes differ is accepted when it carries z (the mesh); kinds that walk x
// and y together refuse it with `refuse_unequal_sizes`.
std::shared_ptr<dco_t> create_dco(const trenka::ilc::dto_chart_t& record);

// A series of the interpreter variable `name` (loaded first); empty when the
// name is unknown or the load fails (then with a line on the console). Its
// source is taken from the first top-level Container that holds it.
std::shared_ptr<dco_t> create_dco_from_var(std::string_view name, python::IPythonWrap* host = default_host());

// True, with the "same size" line on the console, when x and y differ in size.
bool refuse_unequal_sizes(const dco_t& series);

// What the legend shows for a series: its label, else its variable name (or,
// with `full`, its full name).
const std::string& shown_name(const dco_t& series, bool full = false);

// How the workspace script names a series: `ref`, what goes into its chart
// line ("obj=kmh, name='Speed, km/h'"), or, for a series the script
// cannot name, `lost`, why not (the line is then written so that the replay
// reports the chart as not restored; see script_lost_lines).
struct series_name_t {
  std::string ref;
  std::string lost;
};

// The object that stands for a series in the workspace script, found by the
// series' id, never by its label or its plot-time name (`ref` is an
// expression: "c.Speed__kt_", "alt_ft"). In this order:
// 1. a series of a container its variable no longer holds goes by the name
//    the script opens that container under;
// 2. a file's series (full name not empty) that a top-level Container holds
//    goes by its place in the container's own tree under the first such
//    container of the host's list ("n.gnd.alt"), whatever other variable
//    refers to it or to one of its groups;
// 3. with `full` (a backup, which opens files), a file's series that no
//    top-level container holds goes by its place below the opening the
//    script makes for its file (IPythonWrap::script_opening), from the source
//    taken when it was plotted ("ga_1.Altitude__m_");
// 4. a file's series whose source cannot be opened again (the clipboard, a
//    live source, a path that cannot be read) is `lost`;
// 5. any other series goes by the variable whose recorded line the data part
//    writes for it (IPythonWrap::script_variable), else it is `lost` with the
//    host's reason; a file's series is never named by its full name alone.
series_name_t series_script_object(dco_t& series, bool full, python::IPythonWrap* host = default_host());

// The series' reference in a chart line: "obj=<object>", then its label, if
// it has one, as "name=<literal>", so that the replayed legend shows what
// this one does. The reference is kept as `script_ref`.
series_name_t series_script_name(dco_t& series, bool full, python::IPythonWrap* host = default_host());

// The reference of series_script_name; empty for a lost series.
std::string series_script_ref(dco_t& series, bool full, python::IPythonWrap* host = default_host());

// The lines that stand for the chart line of a lost series: the reason as a
// comment, then a statement that raises it, so that the replay prints
// "Chart ... not restored: ..." with it.
std::vector<std::string> script_lost_lines(std::string_view lost);

}  // namespace selkar::tb4::ch
