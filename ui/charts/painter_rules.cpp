#include "ui/charts/painter_rules.h"

#include <algorithm>
#include <cmath>

#include "base/services/format.h"

namespace selkar::gfx {

namespace {

constexpr double margin_share = 0.01;
constexpr double margin_min = 1.0;
constexpr double margin_max = 10.0;
constexpr double font_share = 0.036;
constexpr double font_min = 7.2;
constexpr double font_max = 20.0;
constexpr const char* product_name = "ombrix";
// The stamp's second text is the version, padded so the stamp's width never
// depends on the version's length.
constexpr std::size_t stamp_version_width = 8;

}  // namespace

double margin_for(double width, double height) {
  return std::max(std::clamp(margin_share * width, margin_min, margin_max),
                  std::clamp(margin_share * height, margin_min, margin_max));
}

font_sizes_t font_sizes_for(double area_height) {
  const double share = font_share * area_height;
  const double s = std::isnan(share) ? font_min : std::clamp(share, font_min, font_max);
  return {std::round(3.0 * s), std::round(1.5 * s), std::round(s)};
}

bool has_stamp(double surface_height) { return surface_height >= stamp_min_height; }

std::string stamp_text() {
  std::string version(version_text);
  version.resize(std::max(version.size(), stamp_version_width), ' ');
  return trenka::format("{:s} {:s}", product_name, version);
}

std::vector<span_t> dash_spans(double from, double to, double length, double step, double visible_from,
                               double visible_to) {
  std::vector<span_t> spans;
  if (!(step > 0.0) || !std::isfinite(from) || !std::isfinite(to)) return spans;
  double x = from;
  // Skip the whole steps that end before the visible range; far from it the
  // phase is lost to rounding, so start no earlier than one step before it.
  if (x + length < visible_from) {
    x += std::ceil((visible_from - length - x) / step) * step;
    x = std::max(x, visible_from - length - step);
  }
  for (; x < to - length && x <= visible_to; x += step) spans.push_back({x, x + length});
  return spans;
}

std::filesystem::path png_page_path(const std::filesystem::path& base, std::uint64_t counter) {
  if (counter == 0) return base;
  std::filesystem::path name = base.stem();
  name += "_" + std::to_string(counter);
  name += base.extension();
  return base.parent_path() / name;
}

}  // namespace selkar::gfx
