/*
 * Each dialog call first checks close_requested, then asks backend() and filters its answer. Open
 * and folder results drop paths that do not exist, while save takes the name as given. backend()
 * builds the back end on first use: a preset file when the environment variable is set and
 * non-empty, zenity otherwise. set_backend replaces it. ZenityBackend builds zenity's arguments
 * with the platform helpers and runs it; a failed start or a cancel becomes nullopt.
 */
#include "ui/shell/dialogs.h"

#include <cstdlib>
#include <cstring>

#include "base/services/log.h"
#include "ui/shell/main_loop.h"
#include "ui/shell/preset_dialogs.h"

namespace selkar::dialogs {
namespace {

namespace zenity = ombrix::dialogs;

// A non-empty value is taken as the path of a preset-answer file.
constexpr const char *answers_variable = "OMBRIX_TEST_DIALOG_ANSWERS";

// A function-local static: nothing is built until the first call, and the back end it holds lives
// on across calls.
std::unique_ptr<backend_t> &installed() {
  static std::unique_ptr<backend_t> backend;
  return backend;
}

class ZenityBackend : public backend_t {
 public:
  std::optional<paths_t> open(const std::vector<filter_t> &filter, int filter_index,
                              const std::filesystem::path &initial_folder) override {
    return run(zenity::open_args(filter, filter_index, initial_folder));
  }
  std::optional<std::filesystem::path> folder(std::string_view title) override {
    // The folder and save dialogs keep only the first path of the answer.
    return first(run(zenity::folder_args(title)));
  }
  std::optional<std::filesystem::path> save(const std::vector<filter_t> &filter, int filter_index,
                                            const std::filesystem::path &default_name) override {
    return first(run(zenity::save_args(filter, filter_index, default_name)));
  }

 private:
  static std::optional<paths_t> run(const std::vector<std::string> &args) {
    // A close asked for by a signal ends the dialog: it reads as cancelled.
    const auto answer = zenity::run(args, "zenity", [] { return close_requested.load(); });
    // `missing` means zenity could not be started; the errno text goes to the log. Any other
    // status short of confirmed is a silent cancel.
    if (answer.status == zenity::answer_t::missing) {
      trenka::log::write_format(trenka::log::error, "File dialog: cannot run zenity ({:s})",
                                std::string(std::strerror(answer.error)));
      return std::nullopt;
    }
    if (answer.status != zenity::answer_t::confirmed) return std::nullopt;
    paths_t paths;
    // Each answer string becomes a path unchanged.
    for (const auto &p : answer.paths) paths.emplace_back(p);
    return paths;
  }
  static std::optional<std::filesystem::path> first(std::optional<paths_t> paths) {
    // An empty list counts as a cancel.
    if (!paths || paths->empty()) return std::nullopt;
    return paths->front();
  }
};

bool kept(const std::filesystem::path &path) {
  std::error_code ec;
  // The error_code overload is used, so a failed check counts as a missing path instead of
  // throwing.
  if (std::filesystem::exists(path, ec)) return true;
  trenka::log::write_format(trenka::log::warn, "File dialog: '{:s}' does not exist, dropped", path.string());
  return false;
}

// The window is closing on a signal: no dialog opens any more.
bool closing() {
  if (!close_requested.load()) return false;
  trenka::log::write(trenka::log::debug, "File dialog: the window is closing, not opened");
  return true;
}

}  // namespace

std::unique_ptr<backend_t> make_zenity_backend() { return std::make_unique<ZenityBackend>(); }

backend_t &backend() {
  auto &b = installed();
  // The default is built again whenever none is installed, for example after set_backend(nullptr),
  // and the environment variable is read again then.
  if (!b) {
    const char *answers = std::getenv(answers_variable);
    if (answers != nullptr && *answers != '\0') {
      b = PresetBackend::from_file(answers);
    } else {
      b = make_zenity_backend();
    }
  }
  return *b;
}

void set_backend(std::unique_ptr<backend_t> backend) { installed() = std::move(backend); }

bool open_files(open_dialog_t &dialog, const std::filesystem::path &initial_folder) {
  if (closing()) return false;
  const auto chosen = backend().open(dialog.filter, dialog.filter_index, initial_folder);
  if (!chosen) return false;
  // For example, if three files are chosen and one is missing, two are appended and the call
  // returns true. If all are missing, it returns false and `results` is unchanged.
  bool any = false;
  for (const auto &path : *chosen) {
    if (!kept(path)) continue;
    dialog.results.push_back(path);
    any = true;
  }
  return any;
}

bool choose_folder(std::filesystem::path &result) {
  if (closing()) return false;
  const auto chosen = backend().folder(folder_title);
  if (!chosen || !kept(*chosen)) return false;
  result = *chosen;
  return true;
}

bool save_file(file_dialog_t &dialog) {
  if (closing()) return false;
  const auto chosen = backend().save(dialog.filter, dialog.filter_index, dialog.buffer);
  // An empty name counts as a cancel. There is no existence check, since the file to save may be
  // new.
  if (!chosen || chosen->empty()) return false;
  dialog.path = *chosen;
  return true;
}

}  // namespace selkar::dialogs
