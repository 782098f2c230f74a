/*
 * Turns a preset-answer file into a queue of answers and hands them out one per dialog call,
 * keeping each call's arguments in requests. Each of open, folder and save records its request
 * first and then takes one answer through next, so requests and answers stay matched one to one.
 */
#include "ui/shell/preset_dialogs.h"

#include <fstream>
#include <stdexcept>

#include "base/services/log.h"

namespace selkar::dialogs {
namespace {

// Compared with the whole line once any trailing carriage return is removed, so " cancel" or
// "Cancel" is read as a path.
constexpr std::string_view cancel_line = "cancel";

// Empty fields are skipped: "a\t\tb\t" gives {"a", "b"}, and an empty line gives an empty list,
// which folder and save treat as cancelled.
paths_t split_tabs(const std::string &line) {
  paths_t out;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find('\t', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) out.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::unique_ptr<PresetBackend> PresetBackend::from_file(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read dialog answers '" + file.string() + "'");
  auto backend = std::make_unique<PresetBackend>();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == cancel_line) {
      backend->answers.emplace_back(std::nullopt);
    } else {
      backend->answers.emplace_back(split_tabs(line));
    }
  }
  return backend;
}

// Once the queue is empty, every further dialog is answered as cancelled.
std::optional<paths_t> PresetBackend::next() {
  if (answers.empty()) return std::nullopt;
  std::optional<paths_t> answer;
  answer.swap(answers.front());
  answers.pop_front();
  return answer;
}

std::optional<paths_t> PresetBackend::open(const std::vector<filter_t> &filter, int filter_index,
                                           const std::filesystem::path &initial_folder) {
  requests.push_back({"open", filter, filter_index, initial_folder});
  return next();
}

std::optional<std::filesystem::path> PresetBackend::folder(std::string_view title) {
  requests.push_back({"folder", {}, 0, std::filesystem::path(std::string(title))});
  auto answer = next();
  // A cancel line and an empty line both give nothing; of several paths, only the first is used.
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

std::optional<std::filesystem::path> PresetBackend::save(const std::vector<filter_t> &filter, int filter_index,
                                                         const std::filesystem::path &default_name) {
  // A window test reads which name each save dialog proposed.
  trenka::log::write_format(trenka::log::debug, "Save dialog (preset answer) proposing '{:s}'", default_name.string());
  requests.push_back({"save", filter, filter_index, default_name});
  auto answer = next();
  if (!answer || answer->empty()) return std::nullopt;
  return answer->front();
}

}  // namespace selkar::dialogs
