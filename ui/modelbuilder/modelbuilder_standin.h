#pragma once
// Stand-in for the block-diagram editor: the model tab, with the names and
// signatures the shell calls. The canvas (ground.h), the model file and the
// clipboard (model_json.h, model_clipboard.h) are the real ones. The real
// model builder replaces this file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/charts/gfx.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/model_clipboard.h"
#include "ui/modelbuilder/model_json.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3 {

// The model tab.
class TB3 {
 public:
  void initialize();
  // A placeholder panel naming the model file.
  void draw(const gfx::gto_t& region);

  Ground ground;
  bool initialized = false;
  int draws = 0;
};

// The one model tab of the process.
extern TB3 model_builder;

// Loads a model file into a fresh root and makes it the current model, with
// the canvas reset and the file as the current path, only when the load
// succeeded: true then. On failure the current model stays as it was.
bool replace_model_from_file(const std::filesystem::path& path);

}  // namespace selkar::tb3
