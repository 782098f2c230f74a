#pragma once
// The three file dialogs (open several files, choose a folder, save), all
// synchronous, through one replaceable back end: zenity by default, preset
// answers when OMBRIX_TEST_DIALOG_ANSWERS names a file (see preset_dialogs.h)
// or when a test installs its own. Paths come back byte for byte.
//
// Open and folder results that name nothing on disk are dropped with a log
// line. A back end that cannot run reads as a cancel. SIGTERM or Ctrl+C
// (close_requested) ends an open zenity dialog as a cancel, and no dialog
// opens after them.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/zenity.h"

namespace selkar::dialogs {

// (description, pattern); a pattern may list several globs ("*.csv, *.tsv").
using filter_t = ombrix::dialogs::filter_t;
using paths_t = std::vector<std::filesystem::path>;

struct open_dialog_t {
  paths_t results;  // appended to, never cleared
  std::vector<filter_t> filter;
  int filter_index = 1;  // 1-based, the row shown first
};

struct file_dialog_t {
  std::filesystem::path path;  // the result
  std::string buffer;          // the default file name
  std::vector<filter_t> filter;
  int filter_index = 1;
};

inline constexpr std::string_view folder_title = "Select a folder";

// The seam between the dialogs and what shows them; nothing means cancelled.
class backend_t {
 public:
  virtual ~backend_t() = default;
  virtual std::optional<paths_t> open(const std::vector<filter_t> &filter, int filter_index,
                                      const std::filesystem::path &initial_folder) = 0;
  virtual std::optional<std::filesystem::path> folder(std::string_view title) = 0;
  virtual std::optional<std::filesystem::path> save(const std::vector<filter_t> &filter, int filter_index,
                                                    const std::filesystem::path &default_name) = 0;
};

// zenity run from PATH (tests put a stand-in first on PATH).
std::unique_ptr<backend_t> make_zenity_backend();

// The back end in use, made on first use.
backend_t &backend();
// Installs a back end; null goes back to the default on next use.
void set_backend(std::unique_ptr<backend_t> backend);

// True when the user confirmed and at least one chosen file exists.
bool open_files(open_dialog_t &dialog, const std::filesystem::path &initial_folder);
// True when the user chose an existing folder.
bool choose_folder(std::filesystem::path &result);
// True when the user confirmed a file name; `path` is then that name.
bool save_file(file_dialog_t &dialog);

}  // namespace selkar::dialogs
