// "Export To PDF": the subsystem shown, on a page of its blocks' bounding box
// grown by 32, with the box's top-left corner at the page's origin.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "base/services/log.h"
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

box_t bounding_box(const ViewBlockSubSys& subsystem) {
  box_t box;
  for (const auto& child : subsystem.children) {
    const trenka::PropertiesBlock& p = *child->properties;
    box.min_x = std::min<double>(box.min_x, p.x);
    box.min_y = std::min<double>(box.min_y, p.y);
    box.max_x = std::max<double>(box.max_x, p.x + p.w);
    box.max_y = std::max<double>(box.max_y, p.y + p.h);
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
  gfx::PainterPDF pdf(path, box.max_x - box.min_x + Ground::pdf_extra, box.max_y - box.min_y + Ground::pdf_extra);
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
