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
#include "ui/charts/console.h"
#include "ui/shell/trace.h"
#include "ui/workspace/workspace_standin.h"

namespace selkar::tb4::ch {
namespace {

// The line kind's own bits: fits offered, time axis, follows the global time.
constexpr int kind_line = 6;
constexpr std::uint64_t line_kind_flags = 0xc00036e60;

}  // namespace

std::vector<std::string>& console_record() {
  static std::vector<std::string> record;
  return record;
}

StandinChart::StandinChart(std::uint64_t key, int type) : Chart(key), type(type) {
  if (type == kind_line) flags |= line_kind_flags;
}

bool StandinChart::has_side(int side) {
  return std::any_of(series.begin(), series.end(),
                     [side](const auto& item) { return item && item->side == static_cast<std::uint64_t>(side); });
}

bool StandinChart::all_right() { return !has_side(axis_left); }

bool StandinChart::any_left() { return has_side(axis_left); }

std::uint64_t StandinChart::set_flag(std::uint64_t bits) {
  if ((flags & bits) != 0) return flags;
  if ((bits & flags_fit) != 0) {
    if ((flags & flag_fit_offered) == 0) return flags;
    flags &= ~flags_fit;
    fit.fit_kind = bits & flags_fit;
  }
  flags |= bits;
  return flags;
}

void StandinChart::clear_flag(std::uint64_t bits) { flags &= ~bits; }

void StandinChart::add_series(std::shared_ptr<dco_t> item) {
  series.push_back(std::move(item));
  assign_color(series.size() - 1);
}

void StandinChart::remove_series_at(std::size_t index) {
  if (index >= series.size()) return;
  series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
  reassign_colors();
}

}  // namespace selkar::tb4::ch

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
