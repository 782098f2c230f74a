#pragma once
// A PDF document of one or more pages. Sizes are page units of 0.25 mm
// (A4 = 840 x 1188): the page is made that size in millimetres and the
// context scaled to match, so every layout and font rule works in page units.
//
//   new_page    stamp, emit the page, clear with the background
//   finish      stamp, emit the page, end the document (throws when it
//               cannot be written); later pages and the destructor add nothing
//   destructor  as finish unless finish ran; a failure is logged, not thrown
#include <filesystem>
#include <memory>

#include "ui/charts/painter_cairo.h"

namespace selkar::gfx {

class OutputFile;

// PDF points per page unit.
inline constexpr double pdf_points_per_unit = 72.0 / 101.6;

class PainterPDF final : public PainterCairo {
 public:
  // Starts the file (written beside it, put in place by finish); throws
  // output_error_t naming the path when it cannot be written.
  PainterPDF(const std::filesystem::path& path, double width, double height);
  ~PainterPDF() override;

  void new_page() override;
  void finish() override;

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  // Throws output_error_t, and removes the file, when the document broke.
  void check_output();

  std::filesystem::path path_;
  std::unique_ptr<OutputFile> file_;
  bool finished_ = false;
};

}  // namespace selkar::gfx
