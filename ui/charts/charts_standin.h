#pragma once
// Stand-in for the charts and printing subsystem: charts, pages, the global
// time axis and the printers, with the names and signatures the shell calls.
// Bodies keep the state those calls change and record what was asked; they
// draw nothing, keep no undo entries and raise no redraws. The real charts,
// pages, time axis and printers replace this file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "ui/charts/gfx.h"

namespace trenka::ilc {
struct dto_chart_t;
}

namespace selkar::tb4::ch {

// Bits of a chart's flag word that callers outside the charts name.
inline constexpr std::uint64_t flag_left_tick_auto = 0x1;
inline constexpr std::uint64_t flag_right_tick_auto = 0x2;
inline constexpr std::uint64_t flag_left_limits_auto = 0x8;
inline constexpr std::uint64_t flag_right_limits_auto = 0x10;
inline constexpr std::uint64_t flag_legend_offered = 0x1000;
inline constexpr std::uint64_t flag_fit_offered = 0x4000;
inline constexpr std::uint64_t flag_legend_shown = 0x1000000;
inline constexpr std::uint64_t flag_fit_exponential = 0x4000000;
inline constexpr std::uint64_t flag_fit_linear = 0x8000000;
inline constexpr std::uint64_t flag_fit_polynomial = 0x10000000;
inline constexpr std::uint64_t flags_fit = flag_fit_exponential | flag_fit_linear | flag_fit_polynomial;
inline constexpr std::uint64_t flag_time_axis = 0x400000000;
inline constexpr std::uint64_t flag_follows_time = 0x800000000;
// Every chart starts with these; the kinds add their own.
inline constexpr std::uint64_t flags_at_construction = 0x181e0101f;

inline constexpr int chart_kind_count = 12;
inline constexpr std::size_t max_series = 20;

// One chart object: a flag, mark, circle, quad, text or data tip. A replicated
// flag or mark is one shared record on every chart; `deleted` removes it from
// all of them at the next collection.
struct obj2d_t {
  std::string kind;
  gfx::rgba_t color;
  bool has_color = false;
  double x = 0.0;
  double y = 0.0;
  double w = 0.0;
  double h = 0.0;
  std::string text;
  bool deleted = false;
};

// A new object of its own colour.
std::shared_ptr<obj2d_t> make_obj2d(std::string_view kind, const gfx::rgba_t& color, double x, double y, double w,
                                    double h, std::string_view text);

// One data series, sharing its buffers with the interpreter's arrays.
struct dco_t {
  std::uint64_t chart_id = 0;
  std::array<std::int32_t, 8> options{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<double, 4> limits{1e100, 1e100, 1e100, 1e100};
  std::uint64_t side = 0;
  std::uint64_t series_flags = 0;
  std::int32_t style = 0;
  std::string full_name;
  std::string name;
  std::uint64_t series_id = 0;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  trenka::shared_vector<double> z;
  std::string label;
};

struct legend_t {
  double x = 0.0;
  double y = 0.0;
  bool full = false;
};

// The y view of one side as set_soft left it.
struct view_t {
  double min = 1e100;
  double max = -1e100;
};

class Chart {
 public:
  Chart(std::uint64_t key, int type);

  // Sets bits and returns the word. When any given bit is already set nothing
  // changes; a fit kind is refused unless fits are offered and clears the
  // other two fit kinds.
  std::uint64_t set_flag(std::uint64_t bits);
  void clear_flag(std::uint64_t bits);
  // axis 0 left, 1 right; the side's automatic limits bit is cleared.
  void set_soft(int axis, double min, double max);

  void create_circle(const gfx::rgba_t& color, double x, double y, double d);
  void create_datatip(const gfx::rgba_t& color, double x, std::string_view series);
  void create_flag(const gfx::rgba_t& color, double y, std::string_view text);
  void create_quad(const gfx::rgba_t& color, double x, double y, double w, double h);
  void create_text(const gfx::rgba_t& color, double x, double y, std::string_view text);
  // Replicated objects, shared with the workspace's lists.
  void add_flag_ns(std::shared_ptr<obj2d_t> flag);
  void add_mark(std::shared_ptr<obj2d_t> mark);
  void add_series(std::shared_ptr<dco_t> series);

  std::int32_t id = 0;
  std::uint64_t key = 0;
  std::string name;  // the key as "{:#x}"
  int type = 0;
  std::uint64_t flags = flags_at_construction;
  std::vector<std::shared_ptr<dco_t>> series;
  std::vector<std::shared_ptr<obj2d_t>> objects;
  std::array<double, 2> y_tick_step{-1.0, -1.0};  // left, right
  std::array<view_t, 2> y_view;                   // left, right
  std::string xlabel;
  legend_t legend;
};

// A chart series from a chart message's record (empty on refusal, with the
// reason on the Python console).
std::shared_ptr<dco_t> create_dco(const trenka::ilc::dto_chart_t& record);

class Page {
 public:
  Page(std::string_view name, std::uint64_t key);

  // Empty for an unknown type.
  std::shared_ptr<Chart> create_chart(std::uint64_t key, int type);
  std::shared_ptr<Chart> find_chart(std::uint64_t key) const;
  // Adds the series to the chart; a chart never holds more than 20.
  void on_plot(std::shared_ptr<Chart> chart, std::shared_ptr<dco_t> series);
  // True when a chart with that key was removed.
  bool on_close(std::uint64_t key);
  // Drops the objects marked deleted from every chart.
  void gc();

  std::int32_t id = 0;
  std::uint64_t key = 0;
  std::string name;
  double columns = 1.0;
  bool follow = true;
  std::vector<std::shared_ptr<Chart>> charts;
};

// Texts written to the Python console by the charts, kept in order (the
// console itself only sees them while an interpreter runs).
std::vector<std::string>& console_record();

}  // namespace selkar::tb4::ch

namespace selkar::tb4 {

struct bookmark_t {
  std::int32_t id = 0;
  double tini = 0.0;
  double tend = 0.0;
};

// The global time axis: data limits, the shown window and the bookmarks.
class Cronos {
 public:
  void on_bookmark_create(double tini, double tend);
  // Moves the view within the data limits; a zoom out past both ends clamps.
  void zoom(double a, double b);
  void calculate_limits(bool known = true);
  void sync();

  double limits_min = 1e50;
  double limits_max = -1e50;
  double view_min = -1e50;
  double view_max = 1e50;
  std::vector<bookmark_t> bookmarks;  // ascending start times
  int calculations = 0;
  int syncs = 0;
};

// 0 plain number, 1 HH:MM:SS, 2 Unix time, 3 GPS time.
extern int time_format;
// The global cursor time.
extern double global_time;

}  // namespace selkar::tb4

namespace selkar::tb4::pn {

// What a print reported: success ("Saved to …") or failure.
struct report_t {
  bool done = false;
  std::string text;
};

class Printer {
 public:
  Printer(double width, double height) : width(width), height(height) {}
  virtual ~Printer() = default;

  void save_chart(const std::filesystem::path& path, ch::Chart* chart);
  void save_page(const std::filesystem::path& path, ch::Page* page);
  void save_all(const std::filesystem::path& path);

  double width = 0.0;
  double height = 0.0;

 protected:
  // False when the printer cannot print at all; the text says why.
  virtual bool print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) = 0;
  virtual bool print_chart(const std::filesystem::path& path, ch::Chart& chart) = 0;
};

class PrinterPDF : public Printer {
 public:
  using Printer::Printer;

 protected:
  bool print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) override;
  bool print_chart(const std::filesystem::path& path, ch::Chart& chart) override;
};

class PrinterPNG : public Printer {
 public:
  using Printer::Printer;

 protected:
  bool print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) override;
  bool print_chart(const std::filesystem::path& path, ch::Chart& chart) override;
};

// The workspace script: a header, the interpreter's data part and one block
// per page. With no page no file is written.
class PrinterPYC : public Printer {
 public:
  PrinterPYC(double width, double height, bool details, bool backup)
      : Printer(width, height), details(details), backup(backup) {}

  bool details = false;
  bool backup = false;

 protected:
  bool print_pages(const std::filesystem::path& path, const std::vector<ch::Page*>& pages) override;
  bool print_chart(const std::filesystem::path& path, ch::Chart& chart) override;
};

// The reports of every print, oldest first, in place of the status bar.
std::vector<report_t>& report_record();

}  // namespace selkar::tb4::pn
