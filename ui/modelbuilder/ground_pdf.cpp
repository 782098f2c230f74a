// "Export To PDF": the subsystem shown, on a page of its blocks' bounding box
// grown by 32, with the box's top-left corner at the page's origin. The box
// holds the names drawn under the blocks too, measured in the font the page
// will have (its size follows the page's height, so the box is found again
// until it stays the same).
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "base/services/log.h"
#include "ui/charts/painter_cairo.h"
#include "ui/charts/painter_pdf.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {
namespace {

constexpr const char* nothing_to_export = "Nothing to export.";

struct box_t {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();
};

constexpr int most_fittings = 4;

bool operator==(const box_t& a, const box_t& b) {
  return a.min_x == b.min_x && a.min_y == b.min_y && a.max_x == b.max_x && a.max_y == b.max_y;
}

void include(box_t& box, double x0, double y0, double x1, double y1) {
  box.min_x = std::min(box.min_x, x0);
  box.min_y = std::min(box.min_y, y0);
  box.max_x = std::max(box.max_x, x1);
  box.max_y = std::max(box.max_y, y1);
}

box_t blocks_box(const ViewBlockSubSys& subsystem) {
  box_t box;
  for (const auto& child : subsystem.children) {
    const trenka::PropertiesBlock& p = *child->properties;
    include(box, p.x, p.y, p.x + p.w, p.y + p.h);
  }
  return box;
}

// Measures texts as a page of the given size would draw them, on a surface
// of its own that is never written anywhere.
class MeasuringPainter final : public gfx::PainterCairo {
 public:
  MeasuringPainter(double width, double height) : PainterCairo(width, height) {
    attach(image_surface(1, 1, {}), 1.0, {});
  }
  void new_page() override {}
  void finish() override {}
};

double page_width(const box_t& box) { return box.max_x - box.min_x + Ground::pdf_extra; }
double page_height(const box_t& box) { return box.max_y - box.min_y + Ground::pdf_extra; }

// The blocks and the names under them, as ViewBlock::draw places the names.
box_t bounding_box(const ViewBlockSubSys& subsystem) {
  const box_t blocks = blocks_box(subsystem);
  box_t box = blocks;
  for (int round = 0; round < most_fittings; ++round) {
    MeasuringPainter page(page_width(box), page_height(box));
    page.use_font_small();
    box_t grown = blocks;
    for (const auto& child : subsystem.children) {
      const trenka::PropertiesBlock& p = *child->properties;
      if (p.name.empty()) continue;
      const gfx::extent_t size = page.measure_text(p.name);
      const double x = p.x + (p.w - size.width) / 2.0;
      include(grown, x, p.y + p.h, x + size.width, p.y + p.h + size.height);
    }
    if (grown == box) break;
    box = grown;
  }
  return box;
}

// Draws on another painter with every coordinate moved by (dx, dy): the page's
// fonts and clip stay those of its whole area wherever the blocks sit.
class MovedPainter final : public gfx::Painter {
 public:
  MovedPainter(gfx::Painter& page, double dx, double dy) : page_(page), dx_(dx), dy_(dy) {
    theme_ = page.theme();
    surface_width_ = page.surface_width();
    surface_height_ = page.surface_height();
    margin_x_ = page.margin_x();
    margin_y_ = page.margin_y();
    area_width_ = page.area_width();
    area_height_ = page.area_height();
    origin_x_ = page.origin_x() - dx;
    origin_y_ = page.origin_y() - dy;
  }

  double font_size_large() override { return page_.font_size_large(); }
  double font_size_medium() override { return page_.font_size_medium(); }
  double font_size_small() override { return page_.font_size_small(); }
  void use_font_mono() override { page_.use_font_mono(); }
  void use_font_large() override { page_.use_font_large(); }
  void use_font_medium() override { page_.use_font_medium(); }
  void use_font_small() override { page_.use_font_small(); }
  void set_area(double x, double y, double w, double h) override { page_.set_area(x + dx_, y + dy_, w, h); }
  void new_page() override { page_.new_page(); }
  void finish() override { page_.finish(); }
  gfx::extent_t measure_text(std::string_view text) override { return page_.measure_text(text); }
  void circle(const gfx::rgba_t& c, double x, double y, double radius, double line_width) override {
    page_.circle(c, x + dx_, y + dy_, radius, line_width);
  }
  void dashed_line(const gfx::rgba_t& c, double x1, double y1, double x2, double y2, double line_width) override {
    page_.dashed_line(c, x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_, line_width);
  }
  void line(const gfx::rgba_t& c, double x1, double y1, double x2, double y2, double line_width) override {
    page_.line(c, x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_, line_width);
  }
  void arc(const gfx::rgba_t& c, double x, double y, double radius, double from, double to,
           double line_width) override {
    page_.arc(c, x + dx_, y + dy_, radius, from, to, line_width);
  }
  void square(const gfx::rgba_t& c, double x, double y, double size) override {
    page_.square(c, x + dx_, y + dy_, size);
  }
  void rectangle(const gfx::rgba_t& c, double x, double y, double w, double h, double line_width) override {
    page_.rectangle(c, x + dx_, y + dy_, w, h, line_width);
  }
  void text(const gfx::rgba_t& c, double x, double y, std::string_view text) override {
    page_.text(c, x + dx_, y + dy_, text);
  }
  void clear(const gfx::rgba_t& c) override { page_.clear(c); }
  void fill_pie(const gfx::rgba_t& c, double x, double y, double radius, double from, double to) override {
    page_.fill_pie(c, x + dx_, y + dy_, radius, from, to);
  }
  void fill_rectangle(const gfx::rgba_t& c, double x, double y, double w, double h) override {
    page_.fill_rectangle(c, x + dx_, y + dy_, w, h);
  }
  void fill_triangle(const gfx::rgba_t& c, double x1, double y1, double x2, double y2, double x3, double y3) override {
    page_.fill_triangle(c, x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_, x3 + dx_, y3 + dy_);
  }

 private:
  gfx::Painter& page_;
  double dx_;
  double dy_;
};

void write_pdf(const ViewBlockSubSys& subsystem, const std::filesystem::path& path) {
  const box_t box = bounding_box(subsystem);
  gfx::PainterPDF pdf(path, page_width(box), page_height(box));
  try {
    MovedPainter page(pdf, -box.min_x, -box.min_y);
    for (const auto& child : subsystem.children) child->draw(page);
    subsystem.links.draw(page);
    pdf.finish();
  } catch (...) {
    // The painter would complete the page on its way out: no half-drawn file stays.
    try {
      pdf.finish();
    } catch (const std::exception&) {
      // The file is removed below either way.
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw;
  }
}

}  // namespace

void Ground::on_pdf() {
  trace_t trace("on_pdf");
  try {
    if (navigation.empty() || navigation.back()->children.empty()) {
      Status::show_text_fail(nothing_to_export);
      return;
    }
    dialogs::file_dialog_t dialog;
    dialog.filter = {{"All Files (*)", "*"}, {"Portable Document Format (*.pdf)", "*.pdf"}};
    dialog.filter_index = 2;
    if (!dialogs::save_file(dialog)) return;
    std::filesystem::path path = dialog.path;
    path.replace_extension(".pdf");
    write_pdf(*navigation.back(), path);
    Status::show_text_done("Saved to " + path.string() + ".");
  } catch (const std::exception& e) {
    trenka::log::write(trenka::log::error, e.what());
    Status::show_text_fail(e.what());
  }
}

}  // namespace selkar::tb3
