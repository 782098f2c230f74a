#include "ui/modelbuilder/modelbuilder_standin.h"

#include <imgui.h>

#include "ui/shell/trace.h"

namespace selkar::tb3 {

TB3 model_builder;

void TB3::initialize() {
  trace_method_t trace("TB3", "initialize");
  ground.reset();
  initialized = true;
}

void TB3::draw(const gfx::gto_t& region) {
  ++draws;
  ImGui::SetCursorPos(ImVec2(region.x, region.y));
  ImGui::BeginChild("TB3", ImVec2(region.width, region.height), true);
  ImGui::TextUnformatted(current_file_path.c_str());
  ImGui::EndChild();
}

bool replace_model_from_file(const std::filesystem::path& path) {
  trace_t trace("replace_model_from_file");
  auto current = root_subsystem;
  setup_as_main();
  if (json::load(path)) {
    root_subsystem = std::move(current);
    return false;
  }
  model_builder.ground.reset();
  current_file_path = path.string();
  return true;
}

}  // namespace selkar::tb3
