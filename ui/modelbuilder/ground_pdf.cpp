// "Export To PDF": the subsystem shown, on a page of its blocks' bounding box
// grown by 32, with the box's top-left corner at the page's origin. The page
// draws in the screen's font sizes and fits every text with the screen's
// measures, so it prints the texts the canvas shows, where the canvas shows
// them; the box holds the names drawn under the blocks too.
#include <imgui.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "base/services/log.h"
#include "ui/charts/painter_cairo.h"
#include "ui/charts/painter_imgui.h"
#include "ui/charts/painter_pdf.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/view_block.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/dialogs.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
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

void include(box_t& box, double x0, double y0, double x1, double y1) {
  box.min_x = std::min(box.min_x, x0);
  box.min_y = std::min(box.min_y, y0);
  box.max_x = std::max(box.max_x, x1);
  box.max_y = std::max(box.max_y, y1);
}

// Measures texts on a surface of its own that is never written anywhere:
// in the fonts of the page when the screen's are not there.
class MeasuringPainter final : public gfx::PainterCairo {
 public:
  explicit MeasuringPainter(const gfx::font_sizes_t& sizes) : PainterCairo(1, 1) {
    attach(image_surface(1, 1, {}), 1.0, {});
    set_font_sizes(sizes);
  }
  void new_page() override {}
  void finish() override {}
};

// The screen's painter, when the window's text font is in the atlas.
std::unique_ptr<gfx::Painter> screen_measure() {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  const Fonts::map_t& text = Fonts::maps.at(Fonts::text);
  const auto small = std::find_if(text.begin(), text.end(), [](const auto& entry) { return entry.second != nullptr; });
  if (small == text.end()) return nullptr;
  auto painter = std::make_unique<gfx::PainterImGui>(0.0, 0.0, 1.0, 1.0);
  painter->use_font_small();
  return painter;
}

// The font sizes of the screen's canvas, in canvas units.
gfx::font_sizes_t screen_font_sizes() { return {metrics::font_heading, metrics::font_large, metrics::font_text}; }

// The page's sizes for the screen's fonts. The screen's font fills its pixel
// size with its ascent and descent, so its letters are smaller than cairo's
// at the same nominal size: the page takes the size at which a sample of the
// characters blocks show is as wide as on the screen.
gfx::font_sizes_t page_font_sizes(gfx::Painter& screen) {
  constexpr std::string_view sample = "0123456789.-+e abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const gfx::font_sizes_t nominal = screen_font_sizes();
  MeasuringPainter page(nominal);
  screen.use_font_small();
  page.use_font_small();
  const double on_screen = screen.measure_text(sample).width;
  const double on_page = page.measure_text(sample).width;
  if (!(on_screen > 0.0) || !(on_page > 0.0)) return nominal;
  const double k = on_screen / on_page;
  return {nominal.large * k, nominal.medium * k, nominal.small * k};
}

double page_width(const box_t& box) { return box.max_x - box.min_x + Ground::pdf_extra; }
double page_height(const box_t& box) { return box.max_y - box.min_y + Ground::pdf_extra; }

// Draws on another painter with every coordinate moved by (dx, dy), texts
// measured by `measure`: the page's fonts and clip stay those of its whole
// area wherever the blocks sit.
class MovedPainter final : public gfx::Painter {
 public:
  MovedPainter(gfx::Painter& page, gfx::Painter& measure, double dx, double dy)
      : page_(page), measure_(measure), dx_(dx), dy_(dy) {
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
  void use_font_mono() override {
    page_.use_font_mono();
    measure_.use_font_mono();
  }
  void use_font_large() override {
    page_.use_font_large();
    measure_.use_font_large();
  }
  void use_font_medium() override {
    page_.use_font_medium();
    measure_.use_font_medium();
  }
  void use_font_small() override {
    page_.use_font_small();
    measure_.use_font_small();
  }
  void set_area(double x, double y, double w, double h) override { page_.set_area(x + dx_, y + dy_, w, h); }
  void new_page() override { page_.new_page(); }
  void finish() override { page_.finish(); }
  gfx::extent_t measure_text(std::string_view text) override { return measure_.measure_text(text); }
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
  gfx::Painter& measure_;
  double dx_;
  double dy_;
};

// The blocks and the names under them, as ViewBlock::draw places the names.
box_t bounding_box(const ViewBlockSubSys& subsystem, gfx::Painter& measure) {
  box_t box;
  measure.use_font_small();
  for (const auto& child : subsystem.children) {
    const trenka::PropertiesBlock& p = *child->properties;
    include(box, p.x, p.y, p.x + p.w, p.y + p.h);
    if (p.name.empty()) continue;
    const gfx::extent_t size = measure.measure_text(p.name);
    const double x = p.x + (p.w - size.width) / 2.0;
    include(box, x, p.y + p.h, x + size.width, p.y + p.h + size.height);
  }
  return box;
}

void write_pdf(const ViewBlockSubSys& subsystem, const std::filesystem::path& path) {
  std::unique_ptr<gfx::Painter> measure = screen_measure();
  // Without the window's fonts: the sizes the screen would have, and cairo's measures.
  const gfx::font_sizes_t sizes = measure ? page_font_sizes(*measure) : screen_font_sizes();
  if (!measure) measure = std::make_unique<MeasuringPainter>(sizes);
  const box_t box = bounding_box(subsystem, *measure);
  gfx::PainterPDF pdf(path, page_width(box), page_height(box));
  try {
    pdf.set_font_sizes(sizes);
    MovedPainter page(pdf, *measure, -box.min_x, -box.min_y);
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
