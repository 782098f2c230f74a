// What the chart context menu does: sides, styles, removal, fits,
// statistics, legend, saving, moving and closing a chart.
#include <string>
#include <utility>

#include "ui/charts/page.h"
#include "ui/charts/printer.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/trace.h"

namespace selkar::tb4::ch {
namespace {

// The bits that on_menu_bars writes to switch a histogram to bars and that on_menu_pie clears to
// switch it to a pie. Each switch clears the other mode's bits while writing its own, so bars and
// pie are not both set.
constexpr std::uint64_t bar_bits = 0x1440000;

// One picture format for the save dialog: the filter text it shows, the glob pattern it matches,
// and the extension forced onto the chosen path.
struct picture_t {
  const char* description;
  const char* pattern;
  const char* extension;
};

constexpr picture_t pdf_picture{"Portable Document Format (*.pdf)", "*.pdf", "pdf"};
constexpr picture_t png_picture{"Portable Network Graphics (*.png)", "*.png", "png"};

// The save dialog for one picture kind; empty when cancelled.
std::filesystem::path ask_path(const picture_t& kind, const std::filesystem::path& suggested) {
  dialogs::file_dialog_t dialog;
  dialog.filter = {{"All Files (*)", "*"}, {kind.description, kind.pattern}};
  // The filter list has two entries, so index 2 opens the dialog on the picture kind's own filter
  // rather than on "All Files".
  dialog.filter_index = 2;
  dialog.buffer = suggested.string();
  if (!dialogs::save_file(dialog)) return {};
  std::filesystem::path path = dialog.path;
  // The extension is forced even when the user typed another one. For example, "trace" becomes
  // "trace.png", and "trace.txt" also becomes "trace.png".
  path.replace_extension(kind.extension);
  return path;
}

// The chart through the printer (at its default size) to the path the user
// chose; nothing when the dialog was cancelled.
void save_as(pn::Printer& printer, const std::shared_ptr<Chart>& chart, const picture_t& kind,
             const std::filesystem::path& suggested) {
  const std::filesystem::path path = ask_path(kind, suggested);
  // A cancelled dialog gives an empty path, and then the printer is never asked to write anything.
  if (!path.empty()) printer.save_chart(path, chart.get());
}

}  // namespace

void Page::on_menu_change(std::size_t i, std::size_t s) {
  trace_t trace("on_menu_change");
  if (i >= charts.size() || s >= charts[i]->series.size()) return;
  Chart& chart = *charts[i];
  dco_t& series = *chart.series[s];
  // Flips between the two sides: 0 becomes 1, and any other value becomes 0.
  series.side = series.side == 0 ? 1 : 0;
  // The y range is recalculated right after the flip, so the next frame draws with ranges that
  // match the series' new side.
  chart.calc_range_y();
  raise_frames_2();
}

void Page::on_menu_style(std::size_t i, std::size_t s, int style) {
  trace_t trace("on_menu_style");
  if (i >= charts.size() || s >= charts[i]->series.size()) return;
  // The style values come from the menu: 0 is Line, 1 is Bool and 2 is Dots.
  charts[i]->series[s]->style = style;
  raise_frames_2();
}

void Page::on_menu_remove(std::size_t i, std::size_t s) {
  trace_t trace("on_menu_remove");
  if (i >= charts.size() || s >= charts[i]->series.size()) return;
  charts[i]->remove_series_at(s);
  raise_frames_2();
}

void Page::on_menu_fit(std::size_t i, std::uint64_t fit_bit) {
  trace_t trace("on_menu_fit");
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  // Toggles the bit through set_flag and clear_flag rather than the plain XOR used for statistics
  // and legend, so whatever those methods do beyond the bit also happens.
  if ((chart.flags & fit_bit) != 0) {
    chart.clear_flag(fit_bit);
  } else {
    chart.set_flag(fit_bit);
  }
  raise_frames_2();
}

void Page::on_menu_stats(std::size_t i) {
  trace_t trace("on_menu_stats");
  if (i >= charts.size()) return;
  // XOR flips only this one bit, so choosing the item twice restores the previous state.
  charts[i]->flags ^= flag_statistics_shown;
  raise_frames_2();
}

void Page::on_menu_legend(std::size_t i) {
  trace_t trace("on_menu_legend");
  if (i >= charts.size()) return;
  charts[i]->flags ^= flag_legend_shown;
  raise_frames_2();
}

void Page::on_menu_bars(std::size_t i) {
  trace_t trace("on_menu_bars");
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  // Acts only when bars are not already shown. Then flag_pie is cleared and all of bar_bits is
  // ORed in. A second click while in bar mode leaves the flags unchanged.
  if ((chart.flags & flag_bars) == 0) chart.flags = (chart.flags & ~flag_pie) | bar_bits;
  raise_frames_2();
}

void Page::on_menu_pie(std::size_t i) {
  trace_t trace("on_menu_pie");
  if (i >= charts.size()) return;
  Chart& chart = *charts[i];
  // The reverse of on_menu_bars: every bit in bar_bits is cleared, not only flag_bars, before
  // flag_pie is set.
  if ((chart.flags & flag_pie) == 0) chart.flags = (chart.flags & ~bar_bits) | flag_pie;
  raise_frames_2();
}

void Page::on_menu_save_clip(std::size_t i) {
  trace_t trace("on_menu_save_clip");
  if (i >= charts.size()) return;
  // No dialog is shown: the chart goes straight to the clipboard printer at the default save size.
  pn::PrinterClip printer(pn::chart_save_width, pn::chart_save_height);
  printer.save_chart("clipboard", charts[i].get());
}

void Page::on_menu_save_pdf(std::size_t i) {
  trace_t trace("on_menu_save_pdf");
  if (i >= charts.size()) return;
  pn::PrinterPDF printer(pn::chart_save_width, pn::chart_save_height);
  // The name suggested by the Python side is prefilled in the dialog, and the user can still
  // change it.
  save_as(printer, charts[i], pdf_picture, Python::suggest_pdf_name());
}

void Page::on_menu_save_png(std::size_t i) {
  trace_t trace("on_menu_save_png");
  if (i >= charts.size()) return;
  pn::PrinterPNG printer(pn::chart_save_width, pn::chart_save_height);
  save_as(printer, charts[i], png_picture, Python::suggest_png_name());
}

void Page::on_menu_move_up(std::size_t i) {
  trace_t trace("on_menu_move_up");
  // Index 0 is already at the top. Otherwise the chart trades places with its predecessor, which
  // changes the grid cell it is drawn in on the next frame.
  if (i == 0 || i >= charts.size()) return;
  std::swap(charts[i], charts[i - 1]);
  raise_frames_2();
}

void Page::on_menu_move_dn(std::size_t i) {
  trace_t trace("on_menu_move_dn");
  // One check rejects both the last chart and any index past the end.
  if (i + 1 >= charts.size()) return;
  std::swap(charts[i], charts[i + 1]);
  raise_frames_2();
}

void Page::on_menu_close(std::size_t i) {
  trace_t trace("on_menu_close");
  if (i >= charts.size()) return;
  // Closes by key, not by index, so every chart that shares this chart's key is removed together.
  on_close(charts[i]->key);
}

}  // namespace selkar::tb4::ch
