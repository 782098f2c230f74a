/*
 * Turns a row's dotted name and the menus' field values into the Python statement texts, using
 * pure functions of their arguments with no state of their own. dotted_parts splits the name,
 * parts_expression rebuilds it as an expression, and each statement_ function embeds that
 * expression. New variable names pass through python_identifier, numbers through python_number and
 * texts through python_literal. entry_enabled decides availability from a row_state_t alone.
 */
#include "ui/workspace/node_statements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/python/script_text.h"
#include "base/services/format.h"
#include "ui/shell/python_identifier.h"

namespace selkar::tb4 {
namespace {

// Each of these characters gets a backslash in front of it in regex_escape.
constexpr std::string_view regex_special = "^$\\.*+?()[]{}|";

// Splits at every '.' and keeps empty parts, so "a..b" gives "a", "", "b" and an empty name gives
// one empty part; the result therefore always has at least one element.
std::vector<std::string_view> dotted_parts(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// The expression of the first `count` parts.
std::string parts_expression(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view part = parts[i];
    // A plain part is joined with a dot; a non-plain one wraps everything built so far, so "a.b
    // c.d" becomes getattr(a, <literal of "b c">).d.
    if (is_plain_name(part)) {
      if (i > 0) out += '.';
      out += part;
    } else if (i == 0) {
      // Only reached for the first part, which has no object to take an attribute from, so it is
      // looked up among the interpreter's globals.
      out = "globals()[" + python::python_literal(part) + "]";
    } else {
      out = "getattr(" + out + ", " + python::python_literal(part) + ")";
    }
  }
  return out;
}

// The name up to its first '.', or the whole name.
std::string_view container_of(std::string_view name) { return name.substr(0, name.find('.')); }

// The integer part of a time for a variable name: within the int32 range,
// truncated toward zero, a minus written "m".
std::string integer_part(double value) {
  constexpr double lo = std::numeric_limits<std::int32_t>::min();
  constexpr double hi = std::numeric_limits<std::int32_t>::max();
  // Clamping before the cast keeps the value inside int64 and NaN maps to 0: 1e12 gives 2147483647
  // and -2.7 truncates to -2, written "m2".
  const double bounded = std::isnan(value) ? 0.0 : std::clamp(value, lo, hi);
  // int64 lets the int32 minimum be negated without overflow.
  const auto whole = static_cast<std::int64_t>(std::trunc(bounded));
  return whole < 0 ? trenka::format("m{:d}", -whole) : trenka::format("{:d}", whole);
}

std::string number(double value) { return python::python_number(value); }

}  // namespace

std::string name_expression(std::string_view name) {
  const auto parts = dotted_parts(name);
  return parts_expression(parts, parts.size());
}

std::string statement_inspect(std::string_view name) { return name_expression(name) + ".inspect()"; }

std::string statement_split(std::string_view name) {
  // For "box.ev" the container is "box", giving box.split(event=box.ev, prefix=<literal of
  // "box">).
  const std::string_view container = container_of(name);
  return trenka::format("{:s}.split(event={:s}, prefix={:s})", name_expression(container), name_expression(name),
                        python::python_literal(container));
}

std::string statement_delete(std::string_view name) {
  const auto parts = dotted_parts(name);
  const std::string_view last = parts.back();
  // A plain last part, or a single part, is deleted with del; a single non-plain part is removed
  // from globals by key.
  if (is_plain_name(last) || parts.size() == 1) {
    if (parts.size() == 1 && !is_plain_name(last)) return "del globals()[" + python::python_literal(last) + "]";
    return "del " + parts_expression(parts, parts.size());
  }
  // A non-plain last part after a parent uses delattr on the parent's expression, so "a.b c" gives
  // delattr(a, <literal of "b c">).
  return trenka::format("delattr({:s}, {:s})", parts_expression(parts, parts.size() - 1), python::python_literal(last));
}

std::string statement_quick1(std::string_view name, std::string_view function) {
  return trenka::format("{:s} = ombrix.{:s}({:s})", python_identifier(std::string(name) + "_" + std::string(function)),
                        function, name_expression(name));
}

std::optional<std::string> statement_slice(std::string_view key, std::string_view name, double tini, double tend) {
  // Only the start is compared with view_unset; tend is used as given.
  if (tini <= view_unset) return std::nullopt;
  const std::string variable =
      python_identifier(trenka::format("{:s}_{:s}_{:s}", key, integer_part(tini), integer_part(tend)));
  return trenka::format("{:s} = {:s}.slice(tini={:s}, tend={:s})", variable, name_expression(name), number(tini),
                        number(tend));
}

std::string statement_drop(std::string_view key, std::string_view name, std::int32_t counter, double lower,
                           double upper) {
  return trenka::format("{:s} = ombrix.drop({:s}, lim1={:s}, lim2={:s})",
                        python_identifier(trenka::format("{:s}_drop{:d}", key, counter)), name_expression(name),
                        number(lower), number(upper));
}

std::string statement_lowpass(std::string_view key, std::string_view name, std::int32_t counter, double tau) {
  return trenka::format("{:s} = ombrix.lowpass({:s}, tau={:s})",
                        python_identifier(trenka::format("{:s}_lowpass{:d}", key, counter)), name_expression(name),
                        number(tau));
}

std::string statement_stale(std::string_view key, std::string_view name, double persistency) {
  return trenka::format("{:s} = ombrix.stale({:s}, pers={:s})", python_identifier(std::string(key) + "_staled"),
                        name_expression(name), number(persistency));
}

std::string statement_unpack(std::string_view key, std::string_view name, const unpack_values_t& values) {
  const std::string variable = python_identifier(
      trenka::format("{:s}_unpacked_{:s}_{:s}", key, integer_part(values.msb), integer_part(values.lsb)));
  // Keeps the index inside unpack_types: 7 becomes 3 ("USGN") and -1 becomes 0 ("BCD").
  const std::size_t type =
      static_cast<std::size_t>(std::clamp(values.type, 0, static_cast<int>(unpack_types.size()) - 1));
  return trenka::format("{:s} = ombrix.unpack({:s}, msb={:d}, lsb={:d}, base={:d}, gain={:s}, bias={:s}, type={:s})",
                        variable, name_expression(name), values.msb, values.lsb, values.base, number(values.gain),
                        number(values.bias), python::python_literal(unpack_types[type]));
}

std::string statement_convert(std::string_view key, std::string_view name, std::string_view suffix,
                              std::int32_t counter, std::string_view from, std::string_view to) {
  return trenka::format("{:s} = ombrix.convert({:s}, {:s}, {:s})",
                        python_identifier(trenka::format("{:s}_{:s}{:d}", key, suffix, counter)), name_expression(name),
                        python::python_literal(from), python::python_literal(to));
}

std::string regex_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (regex_special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string generic_name(std::string_view full_name) {
  // The anchors together with the escaping make "a.b" match only the text a.b, not something like
  // "axb".
  return "ombrix.find(" + python::python_literal("^" + regex_escape(full_name) + "$") + ")";
}

double time_offset(const time_adjust_t& time) {
  // Each field is scaled to seconds and summed, so 1 day, 2 h, 3 min, 4 s and 500 ms give 86400 +
  // 7200 + 180 + 4 + 0.5 = 93784.5.
  return static_cast<double>(time.msec) * 0.001 + static_cast<double>(time.sec) + static_cast<double>(time.min) * 60.0 +
         static_cast<double>(time.hour) * 3600.0 + static_cast<double>(time.day) * 86400.0;
}

bool entry_enabled(entry_t entry, const row_state_t& state) {
  // Entries that run statements are disabled while a real-time source is connected; copy and chart
  // stay available, and removal depends only on children.
  switch (entry) {
    case entry_t::copy:
    case entry_t::chart:
      return true;
    case entry_t::inspect:
    case entry_t::value_menu:
    case entry_t::other_functions:
      return !state.online;
    case entry_t::split:
      return !state.online && (state.flags & flag_split) != 0;
    case entry_t::slice:
      return !state.online && state.view_min > view_unset;
    case entry_t::remove:
      return !state.has_children;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

}  // namespace selkar::tb4
