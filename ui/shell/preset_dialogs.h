#pragma once
// A dialog back end with preset answers, for tests and scripted sessions of
// the real program (OMBRIX_TEST_DIALOG_ANSWERS names an answers file). Each
// dialog takes the next answer in order; with none left it is cancelled.
//
// Answers file: one answer a line; "cancel" cancels, any other line lists the
// chosen paths separated by tab characters.
#include <deque>
#include <filesystem>
#include <string>

#include "ui/shell/dialogs.h"

namespace selkar::dialogs {

class PresetBackend : public backend_t {
 public:
  struct request_t {
    std::string kind;  // "open", "folder", "save"
    std::vector<filter_t> filter;
    int filter_index = 0;
    std::filesystem::path path;  // initial folder, title or default name
  };

  std::deque<std::optional<paths_t>> answers;
  std::vector<request_t> requests;

  // Throws std::runtime_error "Cannot read dialog answers '<file>'".
  static std::unique_ptr<PresetBackend> from_file(const std::filesystem::path &file);

  std::optional<paths_t> open(const std::vector<filter_t> &filter, int filter_index,
                              const std::filesystem::path &initial_folder) override;
  std::optional<std::filesystem::path> folder(std::string_view title) override;
  std::optional<std::filesystem::path> save(const std::vector<filter_t> &filter, int filter_index,
                                            const std::filesystem::path &default_name) override;

 private:
  std::optional<paths_t> next();
};

}  // namespace selkar::dialogs
