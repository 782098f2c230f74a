#pragma once
// What the data tree's context menus write and which of their entries are
// available, without a window or an interpreter: the Python statements built
// from a row's names and the menus' field values, the process-wide values and
// counters, and the enable rules.
//
// A row's name reaches a statement as a Python expression that evaluates to
// that object (name_expression), texts as quoted literals, numbers shortest
// round-trip (non-finite ones as float('inf') / float('nan')), and every new
// variable name through python_identifier, so no row name can end a statement
// early or run code of its own.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace selkar::tb4 {

// A series that may split its container into events.
inline constexpr std::int32_t flag_split = 0x100;

// The global time view's start while it is unset.
inline constexpr double view_unset = -1e50;

struct unit_t {
  std::string_view name;  // shown in the combo and passed to ombrix.convert
  std::string_view code;  // suffix of the new variable's name
};

struct convert_menu_t {
  std::string_view label;
  std::span<const unit_t> units;
};

inline constexpr std::array<unit_t, 2> angle_units = {{{"Degrees", "deg"}, {"Radians", "rad"}}};
inline constexpr std::array<unit_t, 6> length_units = {{{"Feet", "ft"},
                                                        {"Inches", "in"},
                                                        {"Kilometers", "km"},
                                                        {"Meters", "m"},
                                                        {"Miles", "mile"},
                                                        {"Nautical Miles", "nm"}}};
inline constexpr std::array<unit_t, 2> mass_units = {{{"Kilograms", "kg"}, {"Pounds", "lb"}}};
inline constexpr std::array<unit_t, 4> speed_units = {
    {{"Kilometers per Hour", "kph"}, {"Knots", "kn"}, {"Meters per Second", "mps"}, {"Miles per Hour", "mph"}}};
inline constexpr std::array<unit_t, 3> temperature_units = {
    {{"Celsius", "degC"}, {"Fahrenheit", "degF"}, {"Kelvin", "K"}}};

inline constexpr std::array<convert_menu_t, 5> convert_menus = {{{"Convert Angle", angle_units},
                                                                 {"Convert Length", length_units},
                                                                 {"Convert Mass", mass_units},
                                                                 {"Convert Speed", speed_units},
                                                                 {"Convert Temperature", temperature_units}}};

inline constexpr std::array<std::string_view, 4> unpack_types = {"BCD", "SGN", "2C", "USGN"};

// The functions of "Other Functions" that take only the series.
inline constexpr std::array<std::string_view, 4> quick_functions = {"accumulate", "diff", "derivative", "integral"};

struct export_values_t {
  double sampling = 0.01;
  double start = 0.0;
  double end = 10.0;
};

struct time_adjust_t {
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t min = 0;
  std::int32_t sec = 0;
  std::int32_t msec = 0;
};

struct unpack_values_t {
  std::int32_t msb = 3;
  std::int32_t lsb = 1;
  std::int32_t base = 1;
  double gain = 1.0;
  double bias = 0.0;
  int type = 3;  // index into unpack_types
};

struct convert_choice_t {
  int from = 0;
  int to = 1;
};

// The fields of every value menu, shared by all rows and kept for the run.
struct node_values_t {
  export_values_t export_values;
  double gain = 1.0;  // "A·X + B" and "A·Y + B"
  double bias = 0.0;
  time_adjust_t time_adjust;
  double drop_upper = 0.0;
  double drop_lower = 0.0;
  double tau = 0.0;
  double persistency = 1.0;
  unpack_values_t unpack;
  std::array<convert_choice_t, convert_menus.size()> convert;
};

// Numbers of the variables "Drop", "Low-Pass Filter" and the Convert menus
// make; each is incremented before use, so the first one is 1.
struct node_counters_t {
  std::int32_t drop = 0;
  std::int32_t lowpass = 0;
  std::int32_t convert = 0;
};

// Main thread only.
inline node_values_t node_values;
inline node_counters_t node_counters;

// The row's dotted name as an expression: unchanged when every part is a
// plain name, else through globals()[...] and getattr(..., ...).
std::string name_expression(std::string_view name);

std::string statement_inspect(std::string_view name);
// The container (the name up to its first '.') splits by the series.
std::string statement_split(std::string_view name);
std::string statement_delete(std::string_view name);
// "<name>_<function> = ombrix.<function>(<name>)".
std::string statement_quick1(std::string_view name, std::string_view function);
// Nothing while the view is unset. The view's ends name the variable as
// integers truncated toward zero within the int32 range, a minus written "m".
std::optional<std::string> statement_slice(std::string_view key, std::string_view name, double tini, double tend);
std::string statement_drop(std::string_view key, std::string_view name, std::int32_t counter, double lower,
                           double upper);
std::string statement_lowpass(std::string_view key, std::string_view name, std::int32_t counter, double tau);
std::string statement_stale(std::string_view key, std::string_view name, double persistency);
std::string statement_unpack(std::string_view key, std::string_view name, const unpack_values_t& values);
std::string statement_convert(std::string_view key, std::string_view name, std::string_view suffix,
                              std::int32_t counter, std::string_view from, std::string_view to);

// The "Copy Generic Name" text: ombrix.find with the full name as an anchored
// regular expression that matches exactly that name.
std::string generic_name(std::string_view full_name);
// The name with every character a regular expression treats specially escaped.
std::string regex_escape(std::string_view text);

// Seconds of a time adjustment.
double time_offset(const time_adjust_t& time);

// The entries whose availability depends on the state.
enum class entry_t {
  copy,             // "Copy Specific Name", "Copy Generic Name"
  inspect,          // "Inspect"
  value_menu,       // every value menu (export, convert, gain and bias, functions)
  split,            // "Split By This"
  chart,            // the chart submenus and their entries
  other_functions,  // the "Other Functions" submenu
  slice,            // "Slice" inside it
  remove,           // "Delete", "Close"
};

struct row_state_t {
  bool online = false;  // a real-time source is connected
  std::int32_t flags = 0;
  bool has_children = false;
  double view_min = view_unset;  // the global time view's start
};

bool entry_enabled(entry_t entry, const row_state_t& state);

}  // namespace selkar::tb4
