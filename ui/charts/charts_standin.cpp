#include "ui/charts/charts_standin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "base/python/host.h"
#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/ilc.h"
#include "base/services/log.h"
#include "base/services/num.h"
#include "base/services/utc.h"
#include "platform/os/replace_file.h"
#include "ui/shell/trace.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4::ch {
namespace {

// The line kind's own bits: fits offered, time axis, follows the global time.
constexpr int kind_line = 6;
constexpr std::uint64_t line_kind_flags = 0xc00036e60;

std::int32_t item_id() { return static_cast<std::int32_t>(trenka::num::create_id() & 0xffffffffu); }

void console_write(std::string text) {
  python::pyout(text);
  console_record().push_back(std::move(text));
}

}  // namespace

std::shared_ptr<obj2d_t> make_obj2d(std::string_view kind, const gfx::rgba_t& color, double x, double y, double w,
                                    double h, std::string_view text) {
  auto object = std::make_shared<obj2d_t>();
  object->kind = kind;
  object->color = color;
  object->has_color = true;
  object->x = x;
  object->y = y;
  object->w = w;
  object->h = h;
  object->text = text;
  return object;
}

std::vector<std::string>& console_record() {
  static std::vector<std::string> record;
  return record;
}

Chart::Chart(std::uint64_t key, int type) : id(item_id()), key(key), name(trenka::format("{:#x}", key)), type(type) {
  if (type == kind_line) flags |= line_kind_flags;
}

std::uint64_t Chart::set_flag(std::uint64_t bits) {
  if ((flags & bits) != 0) return flags;
  if ((bits & flags_fit) != 0) {
    if ((flags & flag_fit_offered) == 0) return flags;
    flags &= ~flags_fit;
  }
  flags |= bits;
  return flags;
}

void Chart::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void Chart::set_soft(int axis, double min, double max) {
  const std::size_t side = axis == 0 ? 0 : 1;
  y_view[side] = {min, max};
  clear_flag(side == 0 ? flag_left_limits_auto : flag_right_limits_auto);
}

void Chart::create_circle(const gfx::rgba_t& color, double x, double y, double d) {
  objects.push_back(make_obj2d("circle", color, x, y, d, d, {}));
}

void Chart::create_datatip(const gfx::rgba_t& color, double x, std::string_view series) {
  objects.push_back(make_obj2d("datatip", color, x, 0.0, 0.0, 0.0, series));
}

void Chart::create_flag(const gfx::rgba_t& color, double y, std::string_view text) {
  objects.push_back(make_obj2d("flag", color, 0.0, y, 0.0, 0.0, text));
}

void Chart::create_quad(const gfx::rgba_t& color, double x, double y, double w, double h) {
  objects.push_back(make_obj2d("quad", color, x, y, w, h, {}));
}

void Chart::create_text(const gfx::rgba_t& color, double x, double y, std::string_view text) {
  objects.push_back(make_obj2d("text", color, x, y, 0.0, 0.0, text));
}

void Chart::add_flag_ns(std::shared_ptr<obj2d_t> flag) { objects.push_back(std::move(flag)); }

void Chart::add_mark(std::shared_ptr<obj2d_t> mark) { objects.push_back(std::move(mark)); }

void Chart::add_series(std::shared_ptr<dco_t> item) { series.push_back(std::move(item)); }

std::shared_ptr<dco_t> create_dco(const trenka::ilc::dto_chart_t& record) {
  if (record.name.empty()) return {};
  if (record.x.data.size() == 0 || record.y.data.size() == 0) {
    console_write(trenka::format("Variable '{:s}' is empty", record.name));
    return {};
  }
  if (record.x.data.size() != record.y.data.size() && record.z.data.size() == 0) {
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
  constexpr std::uint64_t named_by_full_name = 0x100;
  series->label = (record.flags & named_by_full_name) != 0 ? "name='" + record.full_name + "'" : "obj=" + record.name;
  return series;
}

Page::Page(std::string_view name, std::uint64_t key) : id(item_id()), key(key), name(name) {}

std::shared_ptr<Chart> Page::create_chart(std::uint64_t chart_key, int type) {
  if (type < 0 || type >= chart_kind_count) return {};
  charts.push_back(std::make_shared<Chart>(chart_key, type));
  return charts.back();
}

std::shared_ptr<Chart> Page::find_chart(std::uint64_t chart_key) const {
  for (const auto& chart : charts)
    if (chart->key == chart_key) return chart;
  return {};
}

void Page::on_plot(std::shared_ptr<Chart> chart, std::shared_ptr<dco_t> item) {
  trace_t trace("on_plot");
  if (!chart || !item) return;
  if (chart->series.size() >= max_series) {
    console_write("There can only be up to 20 variables in a chart.");
    return;
  }
  chart->add_series(std::move(item));
}

bool Page::on_close(std::uint64_t chart_key) {
  const auto before = charts.size();
  std::erase_if(charts, [chart_key](const std::shared_ptr<Chart>& chart) { return chart->key == chart_key; });
  return charts.size() != before;
}

void Page::gc() {
  for (auto& chart : charts)
    std::erase_if(chart->objects, [](const std::shared_ptr<obj2d_t>& object) { return object->deleted; });
}

}  // namespace selkar::tb4::ch

namespace selkar::tb4 {

int time_format = 0;
double global_time = 0.0;

void Cronos::on_bookmark_create(double tini, double tend) {
  trace_t trace("on_bookmark_create");
  const bookmark_t bookmark{static_cast<std::int32_t>(trenka::num::create_id() & 0xffffffffu), tini, tend};
  const auto at = std::upper_bound(bookmarks.begin(), bookmarks.end(), tini,
                                   [](double t, const bookmark_t& b) { return t < b.tini; });
  bookmarks.insert(at, bookmark);
}

void Cronos::zoom(double a, double b) {
  trace_t trace("zoom");
  if ((std::isnan(a) || a < view_min) && b > view_max) {
    // NaN compares false: an unknown start takes the data's start.
    a = std::isnan(a) || a < limits_min ? limits_min : a;
    b = std::min(b, limits_max);
  } else if (std::isnan(a) || a < limits_min || b > limits_max || !(a < b)) {
    return;
  }
  view_min = a;
  view_max = b;
  sync();
}

void Cronos::calculate_limits(bool known) {
  trace_t trace("calculate_limits");
  ++calculations;
}

void Cronos::sync() {
  trace_t trace("sync");
  ++syncs;
}

}  // namespace selkar::tb4

namespace selkar::tb4::pn {
namespace {

constexpr double long_side = 1188.0;
constexpr double short_side = 840.0;

bool unset(double size) { return !(size > 0.0); }

void report(bool done, std::string text) {
  trenka::log::write(done ? trenka::log::info : trenka::log::error, text);
  report_record().push_back({done, std::move(text)});
}

bool not_available(std::string_view format) {
  report(false, trenka::format("Saving to {:s} is not available.", format));
  return false;
}

// The script text gathered in memory: the host writes to a stream, and the
// file is replaced whole, never left half written.
class script_buffer_t {
 public:
  script_buffer_t() : stream_(open_memstream(&data_, &size_)) {
    if (stream_ == nullptr) throw std::system_error(errno, std::generic_category(), "workspace script");
  }
  ~script_buffer_t() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(data_);
  }
  script_buffer_t(const script_buffer_t&) = delete;
  script_buffer_t& operator=(const script_buffer_t&) = delete;

  std::FILE* stream() { return stream_; }
  void put(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size())
      throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "workspace script");
  }
  std::string_view text() {
    std::fflush(stream_);
    return {data_, size_};
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
};

}  // namespace

std::vector<report_t>& report_record() {
  static std::vector<report_t> record;
  return record;
}

void Printer::save_chart(const std::filesystem::path& path, ch::Chart* chart) {
  if (chart == nullptr) {
    report(false, "There's no active chart to save.");
    return;
  }
  if (unset(width) || unset(height)) {
    width = long_side;
    height = short_side;
  }
  try {
    if (print_chart(path, *chart)) report(true, "Saved to " + path.string() + ".");
  } catch (const std::exception& e) {
    trenka::log::write_format(trenka::log::error, "Error saving to '{:s}': '{:s}'", path.string(), e.what());
    report(false, "Error saving to '" + path.string() + "'.");
  }
}

void Printer::save_page(const std::filesystem::path& path, ch::Page* page) {
  if (page == nullptr) {
    report(false, "There's no active page to save.");
    return;
  }
  if (unset(width) || unset(height)) {
    const double columns = std::max(1.0, std::trunc(page->columns));
    const double rows = std::ceil(static_cast<double>(page->charts.size()) / columns);
    width = rows == 1.0 ? long_side : short_side;
    height = rows == 1.0 ? short_side : long_side;
  }
  if (print_pages(path, {page})) report(true, "Saved to " + path.string() + ".");
}

void Printer::save_all(const std::filesystem::path& path) {
  std::vector<ch::Page*> pages;
  for (const auto& page : workspace.pages) pages.push_back(page.get());
  if (pages.size() == 1) {
    save_page(path, pages.front());
    return;
  }
  if (unset(width) || unset(height)) {
    width = short_side;
    height = long_side;
  }
  if (print_pages(path, pages)) report(true, "Saved to " + path.string() + ".");
}

bool PrinterPDF::print_pages(const std::filesystem::path&, const std::vector<ch::Page*>&) {
  return not_available("PDF");
}
bool PrinterPDF::print_chart(const std::filesystem::path&, ch::Chart&) { return not_available("PDF"); }
bool PrinterPNG::print_pages(const std::filesystem::path&, const std::vector<ch::Page*>&) {
  return not_available("PNG");
}
bool PrinterPNG::print_chart(const std::filesystem::path&, ch::Chart&) { return not_available("PNG"); }

bool PrinterPYC::print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) {
  trace_t trace("print_impl");
  if (pages.empty()) return true;
  script_buffer_t script;
  script.put(trenka::format("# auto-generated by ombrix 24.12.0 at {:s}\n\n", trenka::utc::now_as_str_00()));
  if (python::IPythonWrap* host = python::wrap(); host != nullptr) host->write_script(script.stream(), backup);
  for (const ch::Page* page : pages) {
    const std::string name = python::python_literal(page->name);
    script.put(trenka::format("# page {:s}\n", name));
    script.put(trenka::format("ombrix.new_page(id={:#x}, name={:s})\n", page->key, name));
    script.put(trenka::format("ombrix.set_page(id={:#x}, cols={:d})\n\n\n", page->key,
                              static_cast<std::int64_t>(page->columns)));
  }
  if (const int error = ombrix::os::replace_file(path, script.text()); error != 0)
    throw std::system_error(error, std::generic_category(), "cannot write '" + path.string() + "'");
  return true;
}

bool PrinterPYC::print_chart(const std::filesystem::path&, ch::Chart&) { return false; }

}  // namespace selkar::tb4::pn
