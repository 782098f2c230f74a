#pragma once
// Stand-in for the block-diagram editor: the model tab and the model file, with the names and signatures the shell calls. A
// saved model is an empty model file and loading checks the file and records it as a recent model. The
// real model builder replaces this file.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/blocks/result.h"
#include "ui/charts/gfx.h"
#include "ui/modelbuilder/ground.h"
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

// What a save or load reported: success or failure, and the text.
struct report_t {
  bool done = false;
  std::string text;
};
// The last report, in place of the status bar.
extern report_t last_report;

class ViewBlock;

}  // namespace selkar::tb3

namespace selkar::tb3::clipboard {

// Puts one block with its descendants on the clipboard as model JSON. Stands
// in for the clipboard of model files: it copies the blocks' entries only.
void save(ViewBlock* view);
// Pastes the clipboard's blocks at (x, y) in canvas units. Stands in for the
// clipboard of model files: it pastes nothing yet.
void load(float x, float y);

}  // namespace selkar::tb3::clipboard

namespace selkar::tb3::json {

// Writes the model as JSON: 0 on success, 255 on failure (the text reported).
result_t save(const std::filesystem::path& path);
// Reads a model file and records it as a recent model. False when the model
// was loaded, true when loading failed (the text reported).
bool load(const std::filesystem::path& path);
// Reads the model file `path` into the referenced-model block `id`. Stands in
// for the reader of model files: it loads nothing yet. False on success.
bool load_reference(const std::filesystem::path& path, std::uint64_t id);

}  // namespace selkar::tb3::json
