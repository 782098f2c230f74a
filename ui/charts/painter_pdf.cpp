/*
 * Streams a PDF from cairo into an OutputFile, page by page. Each page is stamped and shown, then
 * check_output looks for a failure in the file or in cairo. On a failure it marks the painter
 * finished, releases cairo, discards the file and throws. Calls after that, and the destructor, do
 * nothing.
 */
#include "ui/charts/painter_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

#include "ui/charts/output_file.h"
#include "ui/charts/painter_rules.h"

namespace selkar::gfx {

namespace {

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
  // A failed write returns a write error, which puts the cairo surface into an error state that
  // check_output then finds.
  return static_cast<OutputFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

PainterPDF::PainterPDF(const std::filesystem::path& path, double width, double height)
    : PainterCairo(width, height), path_(path), file_(std::make_unique<OutputFile>(path)) {
  // Page units become points: an A4 width of 840 units is 840 × 72 / 101.6 ≈ 595.3 points.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      write_to_file, file_.get(), width * pdf_points_per_unit, height * pdf_points_per_unit);
  cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_5);
  const std::string creator(version_text);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  try {
    attach(surface, pdf_points_per_unit, path_);
  } catch (...) {
    finished_ = true;
    release();
    file_->discard();
    throw;
  }
}

PainterPDF::~PainterPDF() {
  if (finished_) return;
  try {
    finish();
  } catch (const std::exception&) {
    // Logged when the error was made; a destructor cannot report it further.
  }
}

void PainterPDF::check_output() {
  // The file's own failure reason comes before cairo's.
  std::string reason = file_->failure();
  if (reason.empty()) reason = failure();
  if (reason.empty()) return;
  finished_ = true;
  release();
  file_->discard();
  throw output_error_t(path_, reason);
}

void PainterPDF::new_page() {
  if (finished_) return;
  stamp();
  cairo_show_page(context_);
  check_output();
  clear(background());
}

void PainterPDF::finish() {
  if (finished_) return;
  stamp();
  cairo_show_page(context_);
  check_output();
  // Finishing the surface flushes the last bytes through write_to_file, so the output is checked
  // again.
  cairo_surface_finish(surface_);
  check_output();
  finished_ = true;
  release();
  file_->close();
}

}  // namespace selkar::gfx
