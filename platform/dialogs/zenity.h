#pragma once
// File dialogs through zenity (GTK), run as a child with an argument vector,
// never through a shell: open (several files), choose a folder, save (asks
// before overwriting). Each call blocks until the dialog closes.
//
// Filters are (description, pattern) rows; a pattern may list several globs
// split by ", " or ";". Globs are made case-insensitive ("*.csv" matches
// "A.CSV"), and a "*.dll" row becomes the shared-library row. zenity cannot
// preselect a filter, so the preselected row goes first.
//
// Only zenity's standard output is read (GTK writes warnings on standard
// error). Results are split at line breaks and kept byte for byte.
// The dialog runs in a process group of its own when it can be stopped.
// Leaves out: an owner window, reporting which filter was in use.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::dialogs {

struct filter_t {
  std::string description;
  std::string pattern;
};

// Every letter of a glob as a bracket of both cases: "*.csv" ->
// "*.[cC][sS][vV]".
std::string case_insensitive(std::string_view glob);

// The --file-filter arguments, the row `filter_index` (1-based) first.
std::vector<std::string> filter_args(const std::vector<filter_t> &filters, int filter_index);

std::vector<std::string> open_args(const std::vector<filter_t> &filters, int filter_index,
                                   const std::filesystem::path &initial_folder);
std::vector<std::string> folder_args(std::string_view title);
std::vector<std::string> save_args(const std::vector<filter_t> &filters, int filter_index,
                                   const std::filesystem::path &default_name);

struct answer_t {
  enum status_t { confirmed, cancelled, missing };
  status_t status = cancelled;
  std::vector<std::string> paths;  // confirmed only, in the dialog's order
  int error = 0;                   // missing: errno of the failed start
};

// Runs `program` (looked up in PATH) with `args` and reads its answer: exit
// status 0 confirms, anything else cancels; a program that cannot be started
// is `missing`. While the dialog is open `stop` (when given) is asked now and
// then: once it says true the dialog's process is ended and the answer is a
// cancel.
answer_t run(const std::vector<std::string> &args, const std::filesystem::path &program = "zenity",
             const std::function<bool()> &stop = {});

}  // namespace ombrix::dialogs
