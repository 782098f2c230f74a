#pragma once
// Stand-in for the block-diagram editor: the model tab, with the names and
// signatures the shell calls. The canvas (ground.h), the model processing
// (view_model.h), the model file and the clipboard (model_json.h,
// model_clipboard.h) are the real ones. The real model builder replaces this
// file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/charts/gfx.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/model_clipboard.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/modelbuilder/view_model.h"
#include "ui/modelbuilder/view_model_run.h"

namespace selkar::tb3 {

// The model tab.
class TB3 {
 public:
  void initialize();
  // A placeholder panel naming the model file.
  void draw(const gfx::gto_t& region);
  // "Run Simulation": starts a background run (view_model_run.h). A press while a
  // run is under way is logged and ignored; std::system_error when no thread
  // can be started.
  void on_run();
  // The body of the run's thread.
  void run_job(run_job_t job);

  Ground ground;
  bool initialized = false;
  int draws = 0;
  time_texts_t times;
  // Set by on_run, cleared on the main thread once the run's results are shown.
  std::atomic<bool> running{false};
  // Main thread, after a run that passed processing.
  std::function<void()> show_badge = show_data_badge;
};

// The one model tab of the process.
extern TB3 model_builder;

// Loads a model file into a fresh root and makes it the current model, with
// the canvas reset and the file as the current path, only when the load
// succeeded: true then. On failure the current model stays as it was.
bool replace_model_from_file(const std::filesystem::path& path);

}  // namespace selkar::tb3
