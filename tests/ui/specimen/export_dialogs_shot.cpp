// The data workspace's export and real-time dialogs drawn through the real
// platform window, fonts and themes, for a person to look at:
//
//   selkar_export_dialogs OUT_PREFIX   writes OUT_PREFIX_image_pdf, _image_custom,
//                                      _script and _realtime, each _dark.png
//                                      and _light.png
//
// OMBRIX_SHOT_PLUGIN names a real-time reader plug-in that is copied into the
// picture's plug-ins folder, so the real-time dialog lists it. Needs an X
// server (DISPLAY).
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/services/sys.h"
#include "tests/ui/specimen/shot_window.h"
#include "ui/shell/metrics.h"
#include "ui/workspace/export_dialogs.h"
#include "ui/workspace/popup_realtime.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace fs = std::filesystem;
namespace tb4 = selkar::tb4;
namespace metrics = selkar::metrics;

// The workspace's window behind the dialog: the ribbon's region along its top.
void behind(const std::function<void(const selkar::gfx::gto_t&)>& draw) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::Begin("workspace", nullptr, ImGuiWindowFlags_NoDecoration);
  draw({0, 0, 0, 0, size.x, metrics::header_height, 1});
  ImGui::End();
}

bool shoot_both(const std::string& prefix, const std::function<void(const selkar::gfx::gto_t&)>& draw) {
  const auto frame = [&](int) { behind(draw); };
  return ombrix::test::shoot(0, frame, prefix + "_dark.png") && ombrix::test::shoot(1, frame, prefix + "_light.png");
}

void install_plugin() {
  const char* plugin = std::getenv("OMBRIX_SHOT_PLUGIN");
  if (plugin == nullptr || *plugin == '\0') return;
  const fs::path folder = trenka::sys::plugin_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::copy_file(plugin, folder / fs::path(plugin).filename(), fs::copy_options::overwrite_existing, ec);
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::test::run_shot_program(argc, argv, "export_dialogs", [](const std::string& prefix) {
    tb4::PopUpImage image;
    image.show(2, 3, 1480, 860);
    image.path.text = "/home/user/flight 20241201 101010.pdf";
    const auto draw_image = [&](const selkar::gfx::gto_t& region) { image.draw(region); };
    bool ok = shoot_both(prefix + "_image_pdf", draw_image);
    image.paper.selected = tb4::paper_custom;
    image.grid.selected = tb4::grid_manual;
    ok = ok && shoot_both(prefix + "_image_custom", draw_image);

    tb4::PopUpScript script;
    script.show();
    script.details.value = false;
    script.details.knob = script.details.knob_from = script.details.knob_to = 0.0f;
    script.path.text = "/home/user/template 20241201 101010.py";
    ok = ok && shoot_both(prefix + "_script", [&](const selkar::gfx::gto_t& region) { script.on_export(region); });

    install_plugin();
    tb4::PopUpRealTime realtime;
    realtime.show();
    // The dialog hangs off the workspace's own tree-toggle anchor.
    ok = ok && shoot_both(prefix + "_realtime", [&](const selkar::gfx::gto_t&) {
           const ImVec2 size = ImGui::GetIO().DisplaySize;
           tb4::workspace.place_panels({0, 0, 0, 0, size.x, size.y - metrics::status_height, 1});
           realtime.draw(tb4::workspace.regions.tree_toggle);
         });
    return ok;
  });
}
