#pragma once
// The page rules of the cairo painters as free functions: margins, font sizes
// from the area height, the stamp, dash spans and the names of PNG pages.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace selkar::gfx {

// The build's version text: the PDF creator and the stamp.
inline constexpr std::string_view version_text = "24.12.0";

// Surfaces lower than this carry no stamp.
inline constexpr double stamp_min_height = 350.0;

struct font_sizes_t {
  double large = 24.0;
  double medium = 12.0;
  double small = 8.0;
};

// The margin on every side of a surface: the larger of 1 % of each side,
// each clamped to 1..10.
double margin_for(double width, double height);

// s = 3.6 % of the area height clamped to 7.2..20 (7.2 when not a number);
// large, medium and small are 3s, 1.5s and s rounded half away from zero.
font_sizes_t font_sizes_for(double area_height);

bool has_stamp(double surface_height);

// "ombrix" and the build's version text padded to 8 characters.
std::string stamp_text();

// One dash from `from` to `to`.
struct span_t {
  double from = 0.0;
  double to = 0.0;
};

// Dashes of `length` every `step` from `from` while a dash starts below
// `to - length`. Only dashes touching [visible_from, visible_to] are returned;
// the others lie off the surface.
std::vector<span_t> dash_spans(double from, double to, double length, double step, double visible_from,
                               double visible_to);

// Page `counter` of a PNG export: page 0 is the base path itself, page n is
// parent / (stem + "_" + n + extension).
std::filesystem::path png_page_path(const std::filesystem::path& base, std::uint64_t counter);

}  // namespace selkar::gfx
