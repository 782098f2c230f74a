#pragma once
// The model file: one JSON text with the block views' properties, the model
// parameters and the links, written with an indent of 2 and keys in order:
//
//   {"blocks": [{type: block}, ...],   depth first, nesting by "parent";
//    "links":  [{"srcId", "dstId", ...}],  the root (id 0) is never written
//    "model":  {"ti", "tf", "ts", ...}}
//
//   save            global model from the views -> blocks (no referenced-model
//                   blocks) -> text the readers take back (indented when it
//                   fits) -> a temporary file that replaces the target
//   load            text -> the block library's checks (what the module
//                   refuses is refused here, before any view is made)
//                   -> fresh root and global model, installed on success
//                   -> every view refreshed (references read) -> links shown
//   load_reference  text -> checks -> ids renewed -> the blocks into the referenced-model
//                   block, each refreshing itself (nested references recurse);
//                   its links shown by the outermost load only
//
// While a text is read, blocks are found by id through a block index
// (block_index.h), so a load stays linear in its blocks and links.
//
// The clipboard (model_clipboard.h) uses the same text and the helpers below.
// Main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "blocks/result.h"

namespace selkar::tb3 {

class ViewBlock;
class ViewBlockSubSys;

namespace json {

// Writes the model being edited to `path`: 0 on success ("Saved to {path}."),
// 255 after a failure (its text shown), the previous file then unchanged. The
// text is model_text's within the readers' size limit; a model too large even
// without indentation is refused before anything is written.
result_t save(const std::filesystem::path& path);
// Reads a model file into a fresh root and a fresh global model, recording
// the path as a recent model once its text is JSON. False when the model was
// loaded and installed; true when loading failed (the text shown), the model
// being edited then unchanged.
bool load(const std::filesystem::path& path);
// Reads the model file `path` into the referenced-model block `id`: its blocks
// under new ids, marked as referenced, and its links. False when done or when
// there is nothing to load; true after a failure (shown), including a file
// that includes itself directly or through other files. The block keeps the
// failure's reason (ViewBlockRefSys::failure) for RUN.
bool load_reference(const std::filesystem::path& path, std::uint64_t id);

// The model file being read, innermost first; empty while none is.
std::filesystem::path file_being_read();

// The text of a model file that a reader taking at most `limit` bytes reads
// back: indented by 2, else without indentation when the indented text would
// be larger; none when even that is larger. Sizes are counted before any text
// is made.
std::optional<std::string> model_text(const nlohmann::json& doc, std::uintmax_t limit);

// The text a model file or the clipboard holds: the parse error of a text
// that is not JSON is thrown.
nlohmann::json parse(std::string_view text);
// Appends every block of the tree under `top` (`top` included) with a non-zero
// id to doc["blocks"]; blocks of referenced models only with `references`.
void append_blocks(ViewBlock& top, nlohmann::json& doc, bool references);
// The views of the "blocks" elements, in order: a view per known type with
// the element's properties; unknown types and elements that are not
// {type: block} are skipped. Throws on a mistyped member.
std::vector<std::shared_ptr<ViewBlock>> make_views(const nlohmann::json& doc);

// Where make_views' views go: a view whose parent is `top_id` into `top`
// (after `prepare`, port blocks numbered anew unless `keep_top_numbers`); any
// other into the view with its parent id when that is a subsystem, keeping
// its port numbers. A parent id that names none of the views, or a chain of
// parents that never reaches `top_id`, shows `parent_missing` (nothing when
// empty) and leaves the view out; a parent that is not a subsystem leaves it
// out silently. Views placed go into the block index while one lives.
// `refresh`: once all are placed, each placed view refreshes itself, in order.
// Returns the views placed, in order.
struct placement_t {
  ViewBlockSubSys* top = nullptr;
  std::uint64_t top_id = 0;
  bool keep_top_numbers = false;
  std::function<void(ViewBlock&)> prepare;
  std::string_view parent_missing;
  bool refresh = false;
};
std::vector<ViewBlock*> place_views(const std::vector<std::shared_ptr<ViewBlock>>& views, const placement_t& how);

}  // namespace json
}  // namespace selkar::tb3
