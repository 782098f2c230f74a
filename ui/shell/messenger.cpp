// Dispatch of the module's messages to the workspace, the charts, the status
// bar and the window. Every message, known or not, raises the redraw budget.
#include "ui/shell/messenger.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/python/host.h"
#include "base/python/runtime.h"
#include "base/services/app.h"
#include "base/services/config.h"
#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "ui/charts/console.h"
#include "ui/charts/painter_cairo.h"
#include "ui/charts/printer.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/screenshot.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/theme.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"

namespace selkar {

Messenger messenger;

namespace {

namespace ilc = trenka::ilc;
namespace id = trenka::ilc::id;
using trenka::ilc::djb2;

constexpr double a4_width = 840.0;
constexpr double a4_height = 1188.0;
constexpr double letter_width = 864.0;
constexpr double letter_height = 1116.0;
// Bounds for page_set_page's column count.
constexpr int min_columns = 1;
constexpr int max_columns = 8;
constexpr int min_window_side = 200;
// obj2d_legend keeps the legend's current coordinate when the value is at or above this.
constexpr double not_given_position = 1.7976931348623157e308;
// misc_set accepts tab numbers 1..4 and presses buttons 0..3.
constexpr std::uint64_t tab_first = 1;
constexpr std::uint64_t tab_last = 4;

// A text field read up to its first zero or its end.
template <std::size_t N>
std::string_view text_of(const char (&field)[N]) {
  // strnlen stops at N, so a field with no zero byte yields all N bytes and no more.
  return {field, strnlen(field, N)};
}

gfx::rgba_t color_of(const ilc::dto_obj2d_t& r) {
  constexpr float full = 255.0f;
  // Channels 0..255 scale to 0..1 and alpha is always opaque: red 255 gives 1.0, 128 gives about
  // 0.502.
  return {static_cast<float>(r.red) / full, static_cast<float>(r.green) / full, static_cast<float>(r.blue) / full,
          1.0f};
}

void console_write(std::string text) {
  // The text goes both to Python's output and to the chart console's record.
  python::pyout(text);
  tb4::ch::console_record().push_back(std::move(text));
}

// Reads the union member as it stands, with no conversion between integer and floating values.
std::uint64_t u64_of(const var_t& v) { return v.value.u64; }
double f64_of(const var_t& v) { return v.value.f64; }
int byte_of(const var_t& v) {
  signed char c = 0;
  // Only the value's first byte in memory, as a signed char: 0..127 keep their value, 128..255
  // become negative.
  std::memcpy(&c, &v.value, 1);
  return c;
}

// Whether the handler may touch the window and the selector.
bool has_window() { return trenka::is_app() && Platform::window != nullptr; }

void page_del_page(const ilc::dto_page_t& r) {
  // A positive first byte means a name was given; an empty name falls back to the id, and with id
  // 0 as well nothing is deleted.
  if (static_cast<signed char>(r.name[0]) > 0) {
    tb4::workspace.delete_page(text_of(r.name), 0);
  } else if (r.id != 0) {
    tb4::workspace.delete_page(tb4::page_by_key_only, r.id);
  }
}

void page_set_page(const ilc::dto_page_set_page_t& r) {
  tb4::ch::Page* page = tb4::workspace.find_page(r.id);
  if (page == nullptr) return;
  // Only the low byte counts, read as signed: 3 gives 3, 12 is clamped to 8, and 0xff (-1) or 0 to
  // 1.
  const int cols = static_cast<signed char>(r.cols & 0xff);
  page->columns = std::clamp(cols, min_columns, max_columns);
}

void obj2d_flag(const ilc::dto_obj2d_t& r) {
  // A given x makes a workspace flag at x; otherwise a given y makes a flag on the chart; both NaN
  // do nothing.
  if (!std::isnan(r.x)) {
    tb4::workspace.create_flag(color_of(r), r.x, text_of(r.text));
  } else if (!std::isnan(r.y)) {
    if (auto* chart = tb4::workspace.find_chart(r.chart)) chart->create_flag(color_of(r), r.y, text_of(r.text));
  }
}

void obj2d_legend(const ilc::dto_obj2d_t& r) {
  auto* chart = tb4::workspace.find_chart(r.chart);
  // Charts that do not offer a legend are left untouched.
  if (chart == nullptr || (chart->flags & tb4::ch::flag_legend_offered) == 0) return;
  if (r.visible != 0) {
    chart->set_flag(tb4::ch::flag_legend_shown);
  } else {
    chart->clear_flag(tb4::ch::flag_legend_shown);
  }
  if (!(r.x >= not_given_position)) chart->legend.geometry->px = r.x;
  if (!(r.y >= not_given_position)) chart->legend.geometry->py = r.y;
  // full is stored as 0 or 1 before the early return, so a non-full request still clears it.
  chart->legend.geometry->flag = r.full != 0 ? 1 : 0;
  if (r.full == 0) return;
  python::IPythonWrap* host = python::wrap();
  if (host == nullptr) return;
  // Fills only empty names of non-null series, from the interpreter's object with the series id;
  // names already set are kept.
  for (auto& series : chart->series) {
    if (!series || !series->name.empty()) continue;
    if (auto found = host->find_by_id(series->series_id)) series->name = found->get_full_name();
  }
}

void misc_bookmark(const ilc::dto_misc_t& r) {
  trace_t trace("misc_bookmark");
  tb4::workspace.cronos.on_bookmark_create(static_cast<double>(r.arg[0]), static_cast<double>(r.arg[1]));
}

void misc_close(const ilc::dto_misc_t& r) {
  trace_t trace("misc_close");
  // Options are matched by the djb2 hash of their name; an unknown one is reported on the console.
  if (r.key == djb2("pages")) {
    tb4::workspace.close_pages();
  } else if (r.key == djb2("page")) {
    tb4::workspace.delete_page(tb4::page_by_key_only, u64_of(r.arg[0]));
  } else if (r.key == djb2("chart")) {
    tb4::workspace.on_close(u64_of(r.arg[0]));
  } else {
    console_write("Unknown option");
  }
}

void app_exit() {
  // Only marks the window to close; the main loop then begins the close and waits for held tasks.
  if (has_window()) glfwSetWindowShouldClose(Platform::window, 1);
}

// The window keys: sizes of 200 or less would leave the window unusable.
void set_window_side(bool width, int value) {
  // 200 is ignored and 201 accepted; the other side is not checked here.
  if (value <= min_window_side) return;
  (width ? Platform::width : Platform::height) = value;
  // Both sides come from Platform, so the side not changed keeps its stored size.
  glfwSetWindowSize(Platform::window, Platform::width, Platform::height);
  // Recomputed from both sides, since the other one may still be 200 or less.
  Platform::usable = Platform::width > min_window_side && Platform::height > min_window_side;
  if (Platform::resize_hook) Platform::resize_hook();
}

void move_window(bool x, int value) {
  // The current position is read so that only one coordinate changes.
  int px = 0, py = 0;
  glfwGetWindowPos(Platform::window, &px, &py);
  (x ? px : py) = value;
  glfwSetWindowPos(Platform::window, px, py);
}

// Leading numeric prefix, as strtod reads it; 0 when none.
double leading_number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod skips leading spaces and stops at the first non-numeric character: "297mm" gives 297,
  // "abc" gives 0, "inf" gives infinity, which bounded_side then drops.
  const double v = std::strtod(begin, &end);
  return end == begin ? 0.0 : v;
}

static_assert(ilc::save_side_max == gfx::image_side_max, "a size save accepts is one the painters can make");

// Anything outside 1..save_side_max, NaN or infinite gives 0, meaning unset: 0.5 gives 0, 800
// gives 800.
double bounded_side(double v) { return std::isfinite(v) && v >= 1.0 && v <= ilc::save_side_max ? v : 0.0; }

}  // namespace

page_size_t parse_page_size(std::string_view size) {
  // Lower-casing lets "A4", "Letter" and "800X600" match.
  std::string lower(size);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "a4") return {a4_width, a4_height};
  if (lower == "letter") return {letter_width, letter_height};
  // The first 'x' splits: "800x600" gives 800 by 600, "x600" gives 0 by 600, "800x600x2" gives 800
  // by 600 since the second part is read only to its first non-number, and "800" gives 0 by 0.
  const auto x = lower.find('x');
  if (x == std::string::npos) return {};
  return {bounded_side(leading_number(lower.substr(0, x))), bounded_side(leading_number(lower.substr(x + 1)))};
}

void Messenger::post(message_t message) {
  // The lambda is mutable so the captured message can be moved into dispatch when the task runs;
  // this is the global messenger.
  tasks::push([this, message = std::move(message)]() mutable { dispatch(std::move(message)); });
}

void Messenger::dispatch(message_t message) {
  trace_t trace("dispatch");
  struct raise_t {
    // The destructor raises the redraw budget on every exit: early returns, unknown ids and
    // exceptions alike.
    ~raise_t() { raise_frames_2(); }
  } raise;
  if (!message) return;
  const void* p = message->data.get();
  const std::uint32_t key = message->id;
  if (p == nullptr) return;
  // All four are views of the same payload; each case reads only the view its id names.
  const auto& chart = *static_cast<const ilc::dto_chart_t*>(p);
  const auto& misc = *static_cast<const ilc::dto_misc_t*>(p);
  const auto& obj = *static_cast<const ilc::dto_obj2d_t*>(p);
  const auto& page = *static_cast<const ilc::dto_page_t*>(p);
  switch (key) {
    // The type number picks the kind of chart find_or_create_chart makes for a new id.
    case id::chart2d_bode:
      chart_generic(chart, 0);
      break;
    case id::chart2d_bool:
      chart_generic(chart, 1);
      break;
    case id::chart2d_cross:
      chart_generic(chart, 2);
      break;
    case id::chart2d_fft:
      chart_generic(chart, 3);
      break;
    case id::chart2d_heatmap:
      chart_generic(chart, 4);
      break;
    case id::chart2d_hist:
      chart_generic(chart, 5);
      break;
    case id::chart2d_line:
      chart_generic(chart, 6);
      break;
    case id::chart3d_line:
      chart_generic(chart, 7);
      break;
    case id::chart3d_mesh:
      chart_generic(chart, 8);
      break;
    case id::chart2d_spectro:
      chart_generic(chart, 9);
      break;
    case id::chart1d_synoptic:
      chart_generic(chart, 10);
      break;
    case id::chart2d_xcorr:
      chart_generic(chart, 11);
      break;
    case id::chart_set:
      chart_set_chart(*static_cast<const ilc::dto_chart_set_chart_t*>(p));
      break;
    case id::chart_save:
      chart_save(*static_cast<const ilc::dto_chart_save_t*>(p));
      break;
    case id::page_new_page:
      tb4::workspace.new_page(text_of(page.name), page.id);
      break;
    case id::page_del_page:
      page_del_page(page);
      break;
    case id::page_set_page:
      page_set_page(*static_cast<const ilc::dto_page_set_page_t*>(p));
      break;
    case id::obj2d_mark:
      tb4::workspace.create_mark(color_of(obj), obj.x, obj.width, text_of(obj.text));
      break;
    case id::obj2d_flag:
      obj2d_flag(obj);
      break;
    case id::obj2d_text:
      if (auto* c = tb4::workspace.find_chart(obj.chart))
        c->create_text(color_of(obj), obj.x, obj.y, text_of(obj.text));
      break;
    case id::obj2d_rectangle:
      if (auto* c = tb4::workspace.find_chart(obj.chart))
        c->create_quad(color_of(obj), obj.xcenter, obj.ycenter, obj.width, obj.height);
      break;
    case id::obj2d_datatip:
      if (auto* c = tb4::workspace.find_chart(obj.chart)) c->create_datatip(color_of(obj), obj.x, text_of(obj.text));
      break;
    case id::obj2d_circle:
      if (auto* c = tb4::workspace.find_chart(obj.chart))
        c->create_circle(color_of(obj), obj.xcenter, obj.ycenter, obj.diameter * 0.5);
      break;
    case id::obj2d_legend:
      obj2d_legend(obj);
      break;
    case id::misc_bookmark:
      misc_bookmark(misc);
      break;
    case id::misc_close:
      misc_close(misc);
      break;
    case id::misc_reset:
      misc_reset(misc);
      break;
    case id::misc_set:
      misc_set(misc);
      break;
    case id::app_info:
      app_info(misc);
      break;
    case id::app_selfie:
      app_selfie(misc);
      break;
    case id::app_error:
      Status::show_text_fail(text_of(static_cast<const ilc::dto_error_t*>(p)->text));
      break;
    case id::app_exit:
      app_exit();
      break;
    // Unknown ids change nothing but the redraw budget.
    default:
      break;
  }
}

void Messenger::chart_generic(const ilc::dto_chart_t& record, int type) {
  trace_t trace("chart_generic");
  auto chart = tb4::workspace.find_or_create_chart(record.id, type);
  // Without a current page the chart may be created but nothing is plotted.
  if (!chart || tb4::current_page == nullptr) return;
  tb4::current_page->on_plot(chart, tb4::ch::create_dco(record));
}

void Messenger::chart_set_chart(const ilc::dto_chart_set_chart_t& r) {
  trace_t trace("chart_set_chart");
  auto* chart = tb4::workspace.find_chart(r.id);
  if (chart == nullptr) return;
  using trenka::ilc::limit_not_given;
  // Limits apply only when both are given and max exceeds min: 0 to 10 applies, 5 to 5 keeps the
  // soft limits as they were.
  if (r.lmax > limit_not_given && r.lmin > limit_not_given && r.lmax > r.lmin)
    chart->set_soft(tb4::ch::axis_left, r.lmin, r.lmax);
  if (r.rmax > limit_not_given && r.rmin > limit_not_given && r.rmax > r.rmin)
    chart->set_soft(tb4::ch::axis_right, r.rmin, r.rmax);
  // A positive tick turns automatic ticks off and fixes the step; zero or less keeps the axis as
  // it is.
  if (r.ltick > 0) {
    chart->clear_flag(tb4::ch::flag_left_tick_auto);
    chart->scaler_left->step = r.ltick;
  }
  if (r.rtick > 0) {
    chart->clear_flag(tb4::ch::flag_right_tick_auto);
    chart->scaler_right->step = r.rtick;
  }
  // Each letter sets its own fit flag; any other value sets none.
  if (r.fit == 'e') chart->set_flag(tb4::ch::flag_fit_exponential);
  if (r.fit == 'l') chart->set_flag(tb4::ch::flag_fit_linear);
  if (r.fit == 'p') chart->set_flag(tb4::ch::flag_fit_polynomial);
  const auto xlabel = text_of(r.xlabel);
  // An empty label keeps the current one.
  if (!xlabel.empty()) chart->xlabel = std::string(xlabel);
}

void Messenger::chart_save(const ilc::dto_chart_save_t& r) {
  trace_t trace("chart_save");
  frame_stats::note("chart.save");
  const page_size_t size = parse_page_size(text_of(r.size));
  tb4::ch::Chart* chart = nullptr;
  tb4::ch::Page* page = nullptr;
  // Id 0 saves the whole workspace; otherwise a chart with that id is saved before a page with the
  // same id.
  if (r.id != 0) {
    chart = tb4::workspace.find_chart(r.id);
    page = tb4::workspace.find_page(r.id);
    if (chart == nullptr && page == nullptr) {
      console_write(trenka::format("Chart or page '{}' not found", r.id));
      return;
    }
  }
  const std::filesystem::path path(std::string(text_of(r.path)));
  std::unique_ptr<tb4::pn::Printer> printer;
  // The extension alone picks the printer; sizes of 0 from parse_page_size are passed on as they
  // are.
  if (trenka::sys::ext_check(path, ".pdf")) {
    printer = std::make_unique<tb4::pn::PrinterPDF>(size.width, size.height);
  } else if (trenka::sys::ext_check(path, ".png")) {
    printer = std::make_unique<tb4::pn::PrinterPNG>(size.width, size.height);
  } else {
    console_write("File extension not supported");
    return;
  }
  // Save failures go to the console rather than out of the handler.
  try {
    if (chart != nullptr) {
      printer->save_chart(path, chart);
    } else if (page != nullptr) {
      printer->save_page(path, page);
    } else {
      printer->save_all(path);
    }
  } catch (const std::exception& e) {
    console_write(e.what());
  }
}

void Messenger::misc_reset(const ilc::dto_misc_t& r) {
  trace_t trace("misc_reset");
  auto drop = [](std::vector<std::shared_ptr<tb4::ch::obj2d_t>>& list) {
    // Objects are marked deleted before each page's gc so the pages drop them, and only then is
    // the list emptied.
    for (auto& object : list) object->deleted = 1;
    for (auto& page : tb4::workspace.pages) page->gc();
    list.clear();
  };
  if (r.key == djb2("flags")) {
    drop(tb4::workspace.flags);
  } else if (r.key == djb2("marks")) {
    drop(tb4::workspace.marks);
  } else if (r.key == djb2("timelimits") || r.key == djb2("zoom")) {
    tb4::workspace.reset();
  } else {
    console_write("Unknown option");
  }
}

void Messenger::misc_set(const ilc::dto_misc_t& r) {
  trace_t trace("misc_set");
  if (r.key == djb2("tab")) {
    const std::uint64_t n = u64_of(r.arg[0]);
    // Outside the application, or outside 1..4, the request is ignored without a message.
    if (!trenka::is_app() || n < tab_first || n > tab_last) return;
    const int button = static_cast<int>(n - 1);
    if (press_selector) {
      press_selector(button);
    } else {
      trenka::log::write_format(trenka::log::info, "Selector button {:d} pressed", button);
    }
  } else if (r.key == djb2("timeformat")) {
    const auto format = static_cast<std::uint32_t>(u64_of(r.arg[0]));
    // Separate checks: an unknown format leaves time_format as it was.
    if (format == djb2("default")) tb4::time_format = 0;
    if (format == djb2("hhmmss") || format == djb2("HHMMSS")) tb4::time_format = 1;
    if (format == djb2("unixtime")) tb4::time_format = 2;
    if (format == djb2("gpstime")) tb4::time_format = 3;
  } else if (r.key == djb2("timelimits")) {
    tb4::workspace.cronos.zoom(static_cast<double>(r.arg[0]), static_cast<double>(r.arg[1]));
  } else if (r.key == djb2("globaltime")) {
    tb4::global_time = f64_of(r.arg[0]);
  }
}

void Messenger::app_info(const ilc::dto_misc_t& r) {
  trace_t trace("app_info");
  // The window keys are ignored when there is no window.
  if (r.key == djb2("win.width") || r.key == djb2("win.height")) {
    if (has_window()) set_window_side(r.key == djb2("win.width"), static_cast<int>(r.arg[0]));
  } else if (r.key == djb2("win.x") || r.key == djb2("win.y")) {
    if (has_window()) move_window(r.key == djb2("win.x"), static_cast<int>(r.arg[0]));
  } else if (r.key == djb2("theme.live")) {
    // Any other byte would index past the (dark, light) colour pairs.
    theme::live = theme::index(byte_of(r.arg[0]));
    // The chosen theme is stored in the configuration as well as applied.
    trenka::config::set("theme", "live", static_cast<int>(theme::live));
    theme::apply();
  } else if (r.key == djb2("theme.file")) {
    theme::set_export(theme::index(byte_of(r.arg[0])));
  }
}

void Messenger::app_selfie(const ilc::dto_misc_t& r) {
  if (!has_window()) return;
  const std::filesystem::path path(std::string(text_of(r.text)));
  // Matching is exact, so ".PNG" or ".jpg" is refused with a status message and no screenshot.
  if (encoder_for(path) < 0) {
    Status::show_text_fail("Format not compatible.");
    return;
  }
  screenshot::request(path);
}

int Messenger::encoder_for(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".png") return 0;
  if (ext == ".jpeg") return 1;
  if (ext == ".bmp") return 2;
  return -1;
}

void install_message_handler() {
  python::IPythonWrap* host = python::wrap();
  // Without an interpreter host no handler is installed and no messages arrive.
  if (host == nullptr) return;
  if (trenka::is_app()) {
    // The handlers capture nothing and reach the global messenger, so they stay valid as long as
    // the process runs.
    host->set_callback_morvit([](Messenger::message_t m) { messenger.post(std::move(m)); });
  } else {
    host->set_callback_morvit([](Messenger::message_t m) { messenger.dispatch(std::move(m)); });
  }
}

}  // namespace selkar
