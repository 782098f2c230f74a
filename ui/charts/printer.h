#pragma once
// Printers: one chart, one page or every page of the data workspace to a PDF
// document, PNG images or the workspace script that rebuilds them. A printer
// is made for one occasion; the save operations fill in an unset size and
// grid and keep them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/charts/chart.h"
#include "ui/charts/page.h"
#include "ui/charts/painter.h"

namespace selkar::tb4::pn {

// What a print reported: success ("Saved to …") or failure.
struct report_t {
  bool done = false;
  std::string text;
};

// The size a single chart is saved at from its menu (PDF in page units of a
// quarter millimetre, images in pixels): an A4 page across.
inline constexpr double chart_save_width = 1188.0;
inline constexpr double chart_save_height = 840.0;

class Printer {
 public:
  Printer(double width, double height) : width(width), height(height) {}
  virtual ~Printer() = default;

  // Failures are reported, exceptions included.
  void save_chart(const std::filesystem::path& path, ch::Chart* chart);
  // Exceptions pass to the caller.
  void save_page(const std::filesystem::path& path, ch::Page* page);
  void save_all(const std::filesystem::path& path);

  // The page's charts in a grid of cells, a new painter page when the grid is
  // full.
  void draw_page(ch::Page* page, gfx::Painter& painter);

  double width = 0.0;
  double height = 0.0;
  std::uint64_t columns = 0;
  std::uint64_t rows = 0;

 protected:
  // Every page of the workspace in order (possibly none); false when nothing
  // was printed.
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

// One page or one chart as an image on the clipboard, `width` x `height`
// pixels. Every page of the workspace is nothing to copy: only a workspace
// of one page is copied (save_all passes it to save_page).
class PrinterClip : public Printer {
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

// The reports of every print, oldest first, as also shown on the status bar.
std::vector<report_t>& report_record();

}  // namespace selkar::tb4::pn
