#include "ui/charts/printer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/python/host.h"
#include "base/python/module_records.h"
#include "base/python/runtime.h"
#include "base/python/script_text.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "base/services/utc.h"
#include "ui/charts/cronos.h"
#include "ui/charts/output_file.h"
#include "ui/charts/painter_clip.h"
#include "ui/charts/painter_pdf.h"
#include "ui/charts/painter_png.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4.h"
#include "ui/workspace/tb4_class.h"

namespace selkar::tb4::pn {
namespace {

constexpr double long_side = 1188.0;
constexpr double short_side = 840.0;
// A page's cells fill it but for this edge; a chart keeps this far inside
// its cell, so that neighbouring charts' labels never meet.
constexpr double page_edge = 10.0;
constexpr double cell_inset = 6.0;

bool unset(double size) { return !(size > 0.0); }

void report(bool done, std::string text) {
  trenka::log::write(done ? trenka::log::info : trenka::log::error, text);
  if (done)
    Status::show_text_done(text);
  else
    Status::show_text_fail(text);
  report_record().push_back({done, std::move(text)});
}

// Everything written to a scratch file, from its start.
std::string read_back(trenka::sys::File& scratch) {
  constexpr std::size_t chunk = 65536;
  std::string text;
  std::rewind(scratch.handle());
  std::vector<char> buffer(chunk);
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), scratch.handle()))
    text.append(buffer.data(), got);
  if (std::ferror(scratch.handle()) != 0)
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "cannot read a script back");
  return text;
}

// Streams a scratch file, from its start, into `out`.
void copy_into(trenka::sys::File& scratch, gfx::OutputFile& out) {
  constexpr std::size_t chunk = 65536;
  std::rewind(scratch.handle());
  std::vector<char> buffer(chunk);
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), scratch.handle()))
    if (!out.write(buffer.data(), got)) return;  // close() reports the failure
  if (std::ferror(scratch.handle()) != 0)
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "cannot read a script back");
}

// Every page in order on one painter, a new painter page between pages.
void draw_pages(Printer& printer, const std::vector<ch::Page*>& pages, gfx::Painter& painter) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) painter.new_page();
    printer.draw_page(pages[i], painter);
  }
}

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

void Printer::draw_page(ch::Page* page, gfx::Painter& painter) {
  const std::vector<std::shared_ptr<ch::Chart>> charts = page->charts;
  if (columns == 0 || rows == 0) {
    const double wanted = std::isfinite(page->columns) ? std::trunc(page->columns) : 1.0;
    columns = static_cast<std::uint64_t>(std::max(1.0, wanted));
    rows = (charts.size() + columns - 1) / columns;
  }
  // A page without charts draws nothing and keeps the grid unset.
  if (charts.empty() || rows == 0) return;
  const double cell_w = (painter.surface_width() - 2 * page_edge) / static_cast<double>(columns);
  const double cell_h = (painter.surface_height() - 2 * page_edge) / static_cast<double>(rows);
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  for (const auto& chart : charts) {
    if (row == rows) {
      painter.new_page();
      row = 0;
    }
    // The cell on the surface, from (10, 10); the chart's area lies inside it,
    // clear of its neighbours' (set_area adds the painter's margins).
    const double cell_x = page_edge + cell_w * static_cast<double>(column);
    const double cell_y = page_edge + cell_h * static_cast<double>(row);
    painter.set_area(cell_x + cell_inset - painter.margin_x(), cell_y + cell_inset - painter.margin_y(),
                     std::max(0.0, cell_w - 2 * cell_inset), std::max(0.0, cell_h - 2 * cell_inset));
    if (chart) chart->draw(painter);
    if (++column == columns) {
      column = 0;
      ++row;
    }
  }
}

namespace {

// One painter of the file kind for the print: drawn on, then finished (which
// throws when the file cannot be written).
template <typename PainterT, typename Draw>
bool print_on(const std::filesystem::path& path, double width, double height, Draw draw) {
  trace_t trace("print_impl");
  PainterT painter(path, width, height);
  draw(painter);
  painter.finish();
  return true;
}

}  // namespace

bool PrinterPDF::print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) {
  return print_on<gfx::PainterPDF>(path, width, height, [&](gfx::Painter& p) { draw_pages(*this, pages, p); });
}

bool PrinterPDF::print_chart(const std::filesystem::path& path, ch::Chart& chart) {
  return print_on<gfx::PainterPDF>(path, width, height, [&](gfx::Painter& p) { chart.draw(p); });
}

bool PrinterPNG::print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) {
  return print_on<gfx::PainterPNG>(path, width, height, [&](gfx::Painter& p) { draw_pages(*this, pages, p); });
}

bool PrinterPNG::print_chart(const std::filesystem::path& path, ch::Chart& chart) {
  return print_on<gfx::PainterPNG>(path, width, height, [&](gfx::Painter& p) { chart.draw(p); });
}

namespace {

// Colour components as 0..255, truncated.
int byte_of(float component) { return static_cast<int>(std::clamp(component, 0.0f, 1.0f) * 255.0f); }

// A time that was set: the unset sentinels (±1e50) and what is not finite are
// not.
bool is_set_time(double value) { return std::isfinite(value) && std::fabs(value) < 1e49; }

void write_replicated(trenka::sys::File& file, const TB4& owner) {
  if (owner.flags.empty() && owner.marks.empty()) return;
  file.print("# creating replicate objects");
  for (const auto& flag : owner.flags) {
    if (!flag) continue;
    if (flag->has_color != 0)
      file.print("ombrix.flag(x={:s}, text={:s}, red={:d}, green={:d}, blue={:d})", python::python_number(flag->x),
                 python::python_literal(flag->text), byte_of(flag->color.r), byte_of(flag->color.g),
                 byte_of(flag->color.b));
    else
      file.print("ombrix.flag(x={:s}, text={:s})", python::python_number(flag->x), python::python_literal(flag->text));
  }
  for (const auto& mark : owner.marks) {
    if (!mark) continue;
    if (mark->has_color != 0)
      file.print(
          "ombrix.mark(x={:s}, width={:s}, text={:s}, red={:d}, "
          "green={:d}, blue={:d})",
          python::python_number(mark->x), python::python_number(mark->w), python::python_literal(mark->text),
          byte_of(mark->color.r), byte_of(mark->color.g), byte_of(mark->color.b));
    else
      file.print("ombrix.mark(x={:s}, width={:s}, text={:s})", python::python_number(mark->x),
                 python::python_number(mark->w), python::python_literal(mark->text));
  }
  file.print("");
}

// A statement per series of the chart that Python changed after loading: the
// script opens its source again and draws it as loaded, which it says at
// replay; the export says it in the log now.
std::vector<std::string> drawn_as_loaded(const ch::Chart& chart) {
  std::vector<std::string> lines;
  python::IPythonWrap* host = ch::default_host();
  if (host == nullptr) return lines;
  std::set<std::uint64_t> seen;
  for (const ch::series_list_t* list : {&chart.series, &chart.sources}) {
    for (const auto& series : *list) {
      if (!series || series->series_id == 0 || !seen.insert(series->series_id).second) continue;
      const auto object = host->find_by_id(series->series_id);
      if (!object) continue;
      const auto flags = static_cast<std::uint64_t>(object->get_flags());
      const std::string name(object->get_name());
      for (const auto& [bit, axis] : {std::pair{python::records::flag_x_changed_in_python, "x"},
                                      std::pair{python::records::flag_y_changed_in_python, "y"}}) {
        if ((flags & bit) == 0) continue;
        const std::string text = trenka::format(
            "Chart '{:s}': '{:s}' is drawn as loaded; its {:s} was changed in Python after loading", chart.name,
            name, axis);
        trenka::log::write(trenka::log::warn, text);
        lines.push_back("print(" + python::python_literal(text) + ")");
      }
    }
  }
  return lines;
}

// A chart's statements, as the chart writes them, inside a guard of its own:
// a chart whose series the script cannot name (made in Python, a model's
// result) is skipped with one printed line and the charts after it still come
// back. The chart writes to an unnamed scratch file, which is read back and
// indented.
std::vector<std::string> guarded_chart(ch::Chart& chart, bool details, bool backup) {
  std::string text;
  {
    trenka::sys::File part(trenka::sys::File::temporary);
    chart.write_script(part, details, backup);
    if (std::fflush(part.handle()) != 0 || std::ferror(part.handle()) != 0)
      throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "cannot write a chart's script");
    text = read_back(part);
  }
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (std::string& note : drawn_as_loaded(chart)) lines.push_back(std::move(note));
  // Comments alone would leave the guard without a statement.
  const bool statements =
      std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return !line.empty() && line[0] != '#'; });
  if (!statements) return lines;
  // The line names the chart by its id and by what its legend shows first.
  const ch::series_list_t& shown = chart.sources.empty() ? chart.series : chart.sources;
  std::string first = shown.empty() || !shown.front() ? std::string() : ch::shown_name(*shown.front());
  if (first.empty() && !shown.empty() && shown.front()) first = shown.front()->full_name;
  std::vector<std::string> guarded =
      python::python_guard(lines, python::guard_report_t{"Chart", chart.name, "not restored", first, false});
  guarded.emplace_back();
  return guarded;
}

void write_configuration(trenka::sys::File& file, const TB4& owner, bool backup) {
  std::vector<std::string> lines;
  switch (time_format) {
    case 1:
      lines.push_back("ombrix.set('timeformat', 'hhmmss')");
      break;
    case 2:
      lines.push_back("ombrix.set('timeformat', 'unixtime')");
      break;
    case 3:
      lines.push_back("ombrix.set('timeformat', 'gpstime')");
      break;
    default:
      break;
  }
  if (backup) {
    const Cronos& cronos = owner.cronos;
    if (is_set_time(cronos.view_min) && is_set_time(cronos.view_max)) {
      lines.push_back(trenka::format("ombrix.set('timelimits', {:s}, {:s})", python::python_number(cronos.view_min),
                                     python::python_number(cronos.view_max)));
      lines.emplace_back();
    }
    for (const bookmark_t& mark : cronos.bookmarks)
      lines.push_back(trenka::format("ombrix.bookmark(tini={:s}, tend={:s})", python::python_number(mark.tini),
                                     python::python_number(mark.tend)));
  }
  if (lines.empty()) return;
  file.print("# setting global configuration");
  for (const std::string& line : lines) file.print("{:s}", line);
}

}  // namespace

bool PrinterPYC::print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) {
  trace_t trace("print_impl");
  if (pages.empty()) {
    report(false, "There's no page to save.");
    return false;
  }
  // The target is opened first, so a file that may not be written is refused
  // before any work; it is replaced whole once the script is complete, as
  // every other save is, and stays as it was on any failure.
  gfx::OutputFile out(path);
  // The charts are written first: naming their series decides which files
  // the data part opens under names of its own.
  python::IPythonWrap* host = ch::default_host();
  if (host != nullptr) host->begin_script(backup);
  std::vector<std::vector<std::vector<std::string>>> charts;
  for (ch::Page* page : pages) {
    auto& texts = charts.emplace_back();
    for (const auto& chart : page->charts)
      if (chart) texts.push_back(guarded_chart(*chart, details, backup));
  }
  trenka::sys::File file(trenka::sys::File::temporary);
  file.print("# auto-generated by ombrix 24.12.0 at {:s}", trenka::utc::now_as_str_00());
  // The script also runs on its own, with the module outside the window.
  file.print("import ombrix");
  file.print("");
  std::fflush(file.handle());
  if (host != nullptr) host->write_script(file.handle(), backup);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const ch::Page* page = pages[p];
    file.print("{:s}", python::python_comment("page '" + page->name + "'"));
    file.print("ombrix.new_page(id={:#x}, name={:s})", page->key, python::python_literal(page->name));
    file.print("ombrix.set_page(id={:#x}, cols={:d})", page->key,
               std::isfinite(page->columns) ? static_cast<std::int64_t>(page->columns) : std::int64_t{1});
    file.print("");
    for (const auto& lines : charts[p])
      for (const std::string& line : lines) file.print("{:s}", line);
    file.print("");
  }
  if (details) write_replicated(file, workspace);
  write_configuration(file, workspace, backup);
  if (std::fflush(file.handle()) != 0 || std::ferror(file.handle()) != 0)
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                            "cannot write '" + path.string() + "'");
  copy_into(file, out);
  out.close();
  return true;
}

bool PrinterPYC::print_chart(const std::filesystem::path&, ch::Chart&) { return false; }

namespace {

// The drawing on a clipboard painter, then the copy; a clipboard that cannot
// take it is reported, never "Saved to".
template <typename Draw>
bool copy_drawing(double width, double height, Draw draw) {
  trace_t trace("print_impl");
  gfx::PainterClip painter(width, height);
  draw(painter);
  switch (painter.copy()) {
    case ombrix::clipboard::copy_status_t::copied:
      return true;
    case ombrix::clipboard::copy_status_t::no_clipboard:
      report(false, "There's no clipboard to copy to.");
      return false;
    default:
      report(false, "Error copying to the clipboard.");
      return false;
  }
}

}  // namespace

bool PrinterClip::print_pages(const std::filesystem::path&, const std::vector<ch::Page*>& pages) {
  if (pages.size() != 1) return false;
  return copy_drawing(width, height, [&](gfx::Painter& p) { draw_page(pages.front(), p); });
}

bool PrinterClip::print_chart(const std::filesystem::path&, ch::Chart& chart) {
  return copy_drawing(width, height, [&](gfx::Painter& p) { chart.draw(p); });
}

}  // namespace selkar::tb4::pn
