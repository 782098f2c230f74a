#pragma once
// The model tab: the canvas, the file and code panel, the block palette, the
// START, END and PERIOD fields and the run button. The main window calls
// initialize once and refresh every frame while the tab is shown. Main thread
// only.
//
//   refresh(area)   Escape: unselect all, Select armed
//                   run bar at (265, 60/2 - 30/2): START END PERIOD, run
//                   Ground at (265, 60), Panel1 at (8, 60), Panel2 below it
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "ui/charts/gfx.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/model_clipboard.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/panels.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/modelbuilder/view_model_run.h"
#include "ui/shell/button.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/text_fields.h"

namespace trenka {
class IMetaModel;
}

namespace selkar::tb3 {

class TB3 {
 public:
  // The side panels' width and Panel1's height, at 96 DPI.
  static constexpr float side_width = 265;
  static constexpr float panel1_height = 194;

  // Captions, tooltips, actions and the fields' first texts; the canvas shows the root.
  void initialize();
  // The tab in `area` (its window's region below nothing: the whole workspace).
  void refresh(const gfx::gto_t& area);
  // "Run Simulation": starts a background run (view_model_run.h). A press while a
  // run is under way is logged and ignored; std::system_error when no thread
  // can be started.
  void on_run();
  // The body of the run's thread.
  void run_job(run_job_t job);
  // Processes the views into `meta` with this tab's times: 0 when the model
  // can be built, else the library's code after its message was shown.
  int process(trenka::IMetaModel& meta);
  // Loads a model file in place of the one being edited (replace_model_from_file).
  bool open_model(const std::filesystem::path& path);

  Ground ground;
  Panel1 panel1;
  Panel2 panel2;
  widgets::InputText start;
  widgets::InputText end;
  widgets::InputText period;
  widgets::Button run;
  compat::chord_t escape;
  // The texts of START, END and PERIOD: the fields edit them, a loaded model sets them.
  time_texts_t times;
  // Set by on_run, cleared on the main thread once the run's results are shown.
  std::atomic<bool> running{false};
  // Main thread, after a run that passed processing.
  std::function<void()> show_badge = show_data_badge;

 private:
  void run_bar();
};

// The one model tab of the process.
extern TB3 model_builder;

// Loads a model file into a fresh root and makes it the current model, with
// the canvas reset and the file as the current path, only when the load
// succeeded: true then. On failure the current model stays as it was.
bool replace_model_from_file(const std::filesystem::path& path);

}  // namespace selkar::tb3
