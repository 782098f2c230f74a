#pragma once
// Stand-in for the model file and the clipboard of the block-diagram editor,
// with the names and signatures the shell calls. A saved model is an empty
// model file and loading checks the file and records it as a recent model.
// The real model file and clipboard replace this file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/blocks/result.h"
#include "ui/modelbuilder/ground.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3 {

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
