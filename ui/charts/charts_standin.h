#pragma once
// Stand-in for the rest of the charts and printing subsystem: the chart kinds
// not built yet and the printers, with the names and signatures the shell
// calls.
// Bodies keep the state those calls change and record what was asked; they
// draw nothing, keep no undo entries and raise no redraws. The remaining
// chart kinds and the printers replace this file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/shared_vector.h"
#include "ui/charts/chart.h"
#include "ui/charts/gfx.h"
#include "ui/charts/page.h"
#include "ui/workspace/tb4.h"

namespace selkar::tb4::ch {

// Stands in for the twelve chart kinds: keeps the series and the flag word
// (the line kind's own bits, the 2D exclusive groups), draws nothing and
// writes no script. The kinds replace it.
class StandinChart : public Chart {
 public:
  StandinChart(std::uint64_t key, int type);

  bool has_side(int side) override;
  bool all_right() override;
  bool any_left() override;
  std::uint64_t set_flag(std::uint64_t bits) override;
  void clear_flag(std::uint64_t bits) override;
  void add_series(std::shared_ptr<dco_t> item) override;
  void remove_series_at(std::size_t index) override;
  void write_script(trenka::sys::File&, bool, bool) override {}
  void set_view_x(double, double) override {}
  void zoom_x(double, double) override {}
  void reset_view_x() override {}
  void draw_series(gfx::Painter&) override {}
  void draw_axis_x(gfx::Painter&) override {}
  void draw_axis_y(gfx::Painter&) override {}
  void draw_axis_z(gfx::Painter&) override {}
  void draw_labels_x(gfx::Painter&) override {}
  void draw_labels_y(gfx::Painter&) override {}
  void draw_labels_z(gfx::Painter&) override {}
  void calc_range_x() override {}
  void calc_range_y() override {}
  void calc_range_z() override {}

  int type = 0;
};

// Texts written to the Python console by the charts, kept in order (the
// console itself only sees them while an interpreter runs).
std::vector<std::string>& console_record();

}  // namespace selkar::tb4::ch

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
