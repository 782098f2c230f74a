#pragma once
// Shared by the painter tests: the export theme for one scope, the theme's
// colours as 8-bit pixels, and an attempt run where file permissions hold.
#include <cstdint>

#include "tests/support/page_readback.h"
#include "tests/support/unprivileged.h"
#include "ui/shell/theme.h"

namespace ombrix::test {

class ExportTheme {
 public:
  explicit ExportTheme(std::int32_t value) : saved_(selkar::theme::file) { selkar::theme::file = value; }
  ~ExportTheme() { selkar::theme::file = saved_; }
  ExportTheme(const ExportTheme&) = delete;
  ExportTheme& operator=(const ExportTheme&) = delete;

 private:
  std::int32_t saved_;
};

inline pixel_t pixel_of(const ImVec4& colour) { return pixel_of(colour.x, colour.y, colour.z, colour.w); }
inline pixel_t background_pixel(int theme) { return pixel_of(selkar::theme::background[theme]); }

}  // namespace ombrix::test
