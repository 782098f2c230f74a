/*
 * Builds zenity file-selection command lines and runs one, turning its result into an answer_t.
 * Each filter row becomes a --file-filter argument whose globs match ASCII letters in either case,
 * and a preselected row is moved to the front. The open, folder and save builders add their own
 * flags. run goes through os::run_and_collect_split and splits stdout into paths, one per line.
 */
#include "platform/dialogs/zenity.h"

#include <cctype>

#include "platform/os/child_process.h"

namespace ombrix::dialogs {
namespace {

// A row with exactly "*.dll" is swapped for the shared-library row below.
constexpr std::string_view dll_pattern = "*.dll";
constexpr std::string_view so_description = "Shared libraries (*.so)";
constexpr std::string_view so_pattern = "*.so*";
// One path a line: the separator of --multiple.
constexpr std::string_view line_break = "\n";

// "*.7z, *.zip" -> "*.7z", "*.zip"; a glob holds no comma, semicolon or
// space of its own.
std::vector<std::string> split_globs(std::string_view pattern) {
  std::vector<std::string> out;
  std::string glob;
  for (const char c : pattern) {
    if (c == ',' || c == ';' || c == ' ') {
      // Runs of separators, as in ", ", yield no empty glob.
      if (!glob.empty()) out.push_back(std::move(glob));
      glob.clear();
    } else {
      glob += c;
    }
  }
  if (!glob.empty()) out.push_back(std::move(glob));
  return out;
}

std::string filter_arg(const filter_t &row) {
  std::string description = row.description;
  std::string pattern = row.pattern;
  if (pattern == dll_pattern) {
    description = so_description;
    pattern = so_pattern;
  }
  // zenity splits the argument at '|'.
  for (char &c : description) {
    if (c == '|') c = '/';
  }
  // Example: "Archives" with "*.7z, *.zip" gives "--file-filter=Archives | *.7[zZ]
  // *.[zZ][iI][pP]".
  std::string arg = "--file-filter=" + description + " |";
  for (const auto &glob : split_globs(pattern)) arg += " " + case_insensitive(glob);
  return arg;
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(line_break, start);
    if (end == std::string::npos) end = text.size();
    // Empty lines are skipped, so "a\nb\n" gives {"a", "b"}.
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + line_break.size();
  }
  return out;
}

}  // namespace

std::string case_insensitive(std::string_view glob) {
  std::string out;
  for (const char c : glob) {
    const auto u = static_cast<unsigned char>(c);
    // Only ASCII letters are bracketed; the u < 0x80 check keeps out high bytes that a locale may
    // call letters. "*.Txt" becomes "*.[tT][xX][tT]".
    if (std::isalpha(u) != 0 && u < 0x80) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> filter_args(const std::vector<filter_t> &filters, int filter_index) {
  std::vector<std::string> out;
  // filter_index is one-based; 0 or any value past the end keeps the given order. With three rows
  // and index 2, the order is 2, 1, 3.
  const bool preselect = filter_index >= 1 && static_cast<std::size_t>(filter_index) <= filters.size();
  if (preselect) out.push_back(filter_arg(filters[static_cast<std::size_t>(filter_index - 1)]));
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (!preselect || i + 1 != static_cast<std::size_t>(filter_index)) out.push_back(filter_arg(filters[i]));
  }
  return out;
}

std::vector<std::string> open_args(const std::vector<filter_t> &filters, int filter_index,
                                   const std::filesystem::path &initial_folder) {
  std::vector<std::string> args = {"--file-selection", "--multiple", "--separator=" + std::string(line_break)};
  if (!initial_folder.empty()) {
    std::string folder = initial_folder.string();
    // back() is safe here because the empty case was handled above.
    if (folder.back() != '/') folder += '/';
    args.push_back("--filename=" + folder);
  }
  for (auto &f : filter_args(filters, filter_index)) args.push_back(std::move(f));
  return args;
}

std::vector<std::string> folder_args(std::string_view title) {
  return {"--file-selection", "--directory", "--title=" + std::string(title)};
}

std::vector<std::string> save_args(const std::vector<filter_t> &filters, int filter_index,
                                   const std::filesystem::path &default_name) {
  std::vector<std::string> args = {"--file-selection", "--save", "--confirm-overwrite"};
  if (!default_name.empty()) args.push_back("--filename=" + default_name.string());
  for (auto &f : filter_args(filters, filter_index)) args.push_back(std::move(f));
  return args;
}

answer_t run(const std::vector<std::string> &args, const std::filesystem::path &program,
             const std::function<bool()> &stop) {
  answer_t answer;
  const auto result = os::run_and_collect_split(program, args, stop);
  // A set failed_step means the program could not be run, which is reported as missing together
  // with its error.
  if (result.failed_step != nullptr) {
    answer.status = answer_t::missing;
    answer.error = result.error;
    return answer;
  }
  // A stop or a non-zero exit, such as a cancelled dialog, leaves the answer at its defaults with
  // no paths.
  if (result.stopped || result.status != 0) return answer;
  answer.status = answer_t::confirmed;
  answer.paths = split_lines(result.out);
  return answer;
}

}  // namespace ombrix::dialogs
