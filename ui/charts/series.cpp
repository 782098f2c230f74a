#include "ui/charts/series.h"

#include <algorithm>
#include <cctype>

#include "base/python/host.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/ilc.h"
#include "ui/charts/console.h"
#include "ui/shell/python.h"

namespace selkar::tb4::ch {
namespace {

// Why a file's series that no container holds and that carries no opening of
// its own is not named.
constexpr std::string_view source_not_found = "no container holds it and the file it was read from is not known";
// Why a template does not name a file's series that no container holds.
constexpr std::string_view opened_by_backup = "no variable holds its file now, and only a backup opens it again";

std::uint64_t clamp_to_last(std::uint64_t index, std::uint64_t n) { return std::min(index, n - 1); }

// A variable a script can bind and name as it is.
bool script_bindable(const std::string& root) { return python::is_attribute_name(root) && root != "ombrix"; }

// A tree name as a Python expression: a variable that is no identifier (a
// name set through globals()) is looked up by its text, so the statement
// stays readable and its chart's guard reports the missing variable.
std::string object_expression(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string root(name.substr(0, dot));
  if (script_bindable(root)) return std::string(name);
  return "globals()[" + python::python_literal(root) + "]" +
         (dot == std::string_view::npos ? std::string() : std::string(name.substr(dot)));
}

// The name of the first top-level Container of the host's list whose own
// tree holds series `id`, with the container's opening and the series' place
// in `source`; empty when none does.
std::string holding_container(python::IPythonWrap& host, std::uint64_t id, trenka::ilc::dto_source_t& source) {
  if (id == 0) return {};
  const python::host_lock_t lock(&host);
  for (const auto& object : host.objects()) {
    const char* type = object->get_type_name();
    if (type == nullptr || std::string_view(type) != "Container") continue;
    if (object->find_source(id, source)) return std::string(object->get_name());
  }
  return {};
}

}  // namespace

python::IPythonWrap* default_host() { return Python::host(); }

std::uint64_t lower_bound_of(const dco_t& series, double a) {
  return static_cast<std::uint64_t>(std::lower_bound(series.x.begin(), series.x.end(), a) - series.x.begin());
}

std::uint64_t upper_bound_of(const dco_t& series, double b) {
  return static_cast<std::uint64_t>(std::upper_bound(series.x.begin(), series.x.end(), b) - series.x.begin());
}

void find_visible_range(series_list_t& series, double a, double b) {
  for (auto& item : series) {
    if (!item) continue;
    const std::uint64_t n = item->x.size();
    if (n == 0) {
      item->first = 0;
      item->end = 0;
      continue;
    }
    item->first = clamp_to_last(lower_bound_of(*item, a), n);
    item->end = std::max(upper_bound_of(*item, b), item->first);
  }
}

std::int64_t count_samples_in(double a, double b, const series_list_t& series) {
  std::int64_t most = 0;
  for (const auto& item : series) {
    if (!item || item->x.empty()) continue;
    const std::uint64_t n = item->x.size();
    const auto i = static_cast<std::int64_t>(clamp_to_last(lower_bound_of(*item, a), n));
    const auto j = static_cast<std::int64_t>(clamp_to_last(lower_bound_of(*item, b), n));
    most = std::max(most, j - i);
  }
  return most;
}

std::shared_ptr<dco_t> create_dco(const trenka::ilc::dto_chart_t& record) {
  if (record.name.empty()) return {};
  if (record.x.data.empty() || record.y.data.empty()) {
    console_write(trenka::format("Variable '{:s}' is empty", record.name));
    return {};
  }
  if (record.x.data.size() != record.y.data.size() && record.z.data.empty()) {
    console_write(trenka::format("Variable '{:s}' xdata and ydata must have the same size", record.name));
    return {};
  }
  auto series = std::make_shared<dco_t>();
  series->chart_id = record.id;
  std::copy(std::begin(record.ival), std::end(record.ival), series->options.begin());
  std::copy(std::begin(record.dval), std::end(record.dval), series->limits.begin());
  series->side = record.side == 0 ? 0 : 1;
  series->series_flags = record.flags;
  series->style = record.style;
  series->full_name = record.full_name;
  series->name = record.name;
  series->series_id = record.id64;
  series->x = record.x.data;
  series->y = record.y.data;
  series->z = record.z.data;
  series->source = record.source;
  series->label = record.label;
  return series;
}

std::shared_ptr<dco_t> create_dco_from_var(std::string_view name, python::IPythonWrap* host) {
  if (host == nullptr) return {};
  const std::string wanted(name);
  auto object = host->find_by_name(wanted.c_str());
  if (!object) return {};
  if (object->call_load() != 0) {
    console_write(trenka::format("Error while loading variable '{:s}'", object->get_full_name()));
    return {};
  }
  trenka::ilc::dto_chart_t record;
  record.side = 0;
  record.style = 0;
  record.flags = static_cast<std::uint64_t>(object->get_flags());
  record.full_name = object->get_full_name();
  record.name = object->get_main_name();
  record.id64 = object->get_id();
  record.x.data = object->get_xdata();
  record.y.data = object->get_ydata();
  record.z.data = object->get_zdata();
  if (!record.full_name.empty()) holding_container(*host, record.id64, record.source);
  return create_dco(record);
}

bool refuse_unequal_sizes(const dco_t& series) {
  if (series.x.size() == series.y.size()) return false;
  console_write(trenka::format("Variable '{:s}' xdata and ydata must have the same size", series.name));
  return true;
}

const std::string& shown_name(const dco_t& series, bool full) {
  if (!series.label.empty()) return series.label;
  return full ? series.full_name : series.name;
}

series_name_t series_script_object(dco_t& series, bool full, python::IPythonWrap* host) {
  const auto from_file = [&series](std::string_view why) -> series_name_t {
    return {{}, trenka::format("series '{:s}' cannot be opened again: {:s}", series.full_name, why)};
  };
  if (host == nullptr) return {{}, "Python is not running"};
  // A series of a container its variable no longer holds goes by the name
  // the script opens that container under.
  if (const std::string renamed = host->superseded_series_name(series.series_id); !renamed.empty())
    return {object_expression(renamed), {}};
  const bool file_series = !series.full_name.empty();
  if (file_series) {
    // A file's series goes by its place in the container that holds it, not
    // by whichever other variable refers to it or to one of its groups now:
    // that one may be rebound before the script runs, or be a loop's
    // variable the script never binds.
    trenka::ilc::dto_source_t held;
    const std::string holder = holding_container(*host, series.series_id, held);
    if (!holder.empty()) {
      if (!held.lost.empty()) return from_file(held.lost);
      return {object_expression(holder + "." + held.member), {}};
    }
    // Held by no top-level container any more: a backup opens the file under
    // a name of its own.
    const trenka::ilc::dto_source_t& source = series.source;
    if (full && !source.paths.empty() && !source.member.empty()) {
      const std::string opened = host->script_opening(source);
      if (opened.empty()) return from_file("its file cannot be opened under a name of its own");
      return {object_expression(opened + "." + source.member), {}};
    }
    if (!source.lost.empty()) return from_file(source.lost);
  }
  // Anything else goes by the variable whose line the data part writes: id 0
  // is no object's own.
  std::string lost = "it was made in Python and no variable holds it now";
  const std::string variable = series.series_id != 0 ? host->script_variable(series.series_id, lost) : std::string();
  if (!variable.empty()) return {object_expression(variable), {}};
  // A file's series by its full name alone would plot whichever series of
  // that name the replay finds first, another file's too.
  if (file_series) return from_file(series.source.paths.empty() ? source_not_found : opened_by_backup);
  return {{}, lost};
}

series_name_t series_script_name(dco_t& series, bool full, python::IPythonWrap* host) {
  series_name_t named = series_script_object(series, full, host);
  if (!named.lost.empty()) return named;
  named.ref = "obj=" + named.ref;
  if (!series.label.empty()) named.ref += ", name=" + python::python_literal(series.label);
  series.script_ref = named.ref;
  return named;
}

std::string series_script_ref(dco_t& series, bool full, python::IPythonWrap* host) {
  return series_script_name(series, full, host).ref;
}

std::vector<std::string> script_lost_lines(std::string_view lost) {
  return {python::python_comment(lost), "raise Exception(" + python::python_literal(lost) + ")"};
}

}  // namespace selkar::tb4::ch
