#pragma once
// PNG images, one file per page: out/pages.png, then out/pages_1.png,
// out/pages_2.png, ... Sizes are pixels, truncated to whole pixels.
//
//   new_page    finish the page, a fresh surface with margins and background,
//               the next file name
//   finish      stamp, write the current file (throws when it cannot be
//               written); once per page
//   destructor  finish unless it ran; a failure is logged, not thrown
#include <cstdint>
#include <filesystem>

#include "ui/charts/painter_cairo.h"

namespace selkar::gfx {

class PainterPNG final : public PainterCairo {
 public:
  // Throws output_error_t naming the path for a side outside 1..32767 pixels.
  PainterPNG(const std::filesystem::path& path, double width, double height);
  ~PainterPNG() override;

  void new_page() override;
  void finish() override;

  const std::filesystem::path& current_path() const noexcept { return path_; }
  const std::filesystem::path& base_path() const noexcept { return base_; }
  // Pages started after the first.
  std::uint64_t counter() const noexcept { return counter_; }

 private:
  void start_page();

  std::filesystem::path path_;
  std::filesystem::path base_;
  std::uint64_t counter_ = 0;
  bool finished_ = false;
  bool failed_ = false;
};

}  // namespace selkar::gfx
