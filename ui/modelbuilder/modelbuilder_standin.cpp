/*
 * Reports each save or load outcome to the log and to last_report, and provides the clipboard and
 * model-file entry points the shell calls. clipboard::save collects every block's exported entries
 * into one JSON object on the clipboard. json::save writes a fixed model with empty block and link
 * lists and an empty model object. json::load reads the whole file, accepts it only if it parses
 * as JSON, and then records it as a recent model. The paste and reference loaders return at once.
 */
#include "ui/modelbuilder/modelbuilder_standin.h"

#include <imgui.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/services/config.h"
#include "base/services/log.h"
#include "platform/os/replace_file.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {

report_t last_report;

namespace {

constexpr result_t result_ok = 0;
constexpr result_t result_failed = static_cast<result_t>(255);

// Logs at info level on success and at error level otherwise, then replaces last_report, so only
// the latest outcome is kept.
void report(bool done, std::string text) {
  trenka::log::write(done ? trenka::log::info : trenka::log::error, text);
  last_report = {done, std::move(text)};
}

}  // namespace

}  // namespace selkar::tb3

namespace selkar::tb3::clipboard {

void save(ViewBlock* view) {
  // Only the blocks' entries: links and model parameters come with the model file.
  if (view == nullptr || ImGui::GetCurrentContext() == nullptr) return;
  nlohmann::json model;
  // for_each walks from the view the caller passed, and each visited block adds its entries to the
  // one shared object.
  view->for_each([&model](ViewBlock* block) { block->export_json(model); });
  ImGui::SetClipboardText(model.dump().c_str());
}

void load(float, float) {}

}  // namespace selkar::tb3::clipboard

namespace selkar::tb3::json {

result_t save(const std::filesystem::path& path) {
  trace_t trace("save");
  // The root holds no blocks, so the model file has empty lists.
  const nlohmann::json model = {
      {"blocks", nlohmann::json::array()}, {"links", nlohmann::json::array()}, {"model", nlohmann::json::object()}};
  // The nonzero error code from replace_file is turned into text with strerror for the report.
  if (const int error = ombrix::os::replace_file(path, model.dump(2)); error != 0) {
    report(false, "Error saving '" + path.string() + "': " + std::strerror(error));
    return result_failed;
  }
  report(true, "Saved to " + path.string() + ".");
  return result_ok;
}

bool load(const std::filesystem::path& path) {
  trace_t trace("load");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report(false, "Cannot open '" + path.string() + "'.");
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (!nlohmann::json::accept(text.str())) {
    report(false, "'" + path.string() + "' is not a model file.");
    return true;
  }
  trenka::config::push_recent(path.string(), recent_t::model);
  report(true, "Loaded '" + path.string() + "'.");
  return false;
}

bool load_reference(const std::filesystem::path&, std::uint64_t) { return false; }

}  // namespace selkar::tb3::json
