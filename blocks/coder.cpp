/*
 * Shared groundwork of the C and Python code generators. prepare builds the meta model into an
 * ExecModel, rejects a missing target folder, and fills model_t with the flattened plan, the "ts"
 * property and the indices of the input and output nodes. The generators read only that model_t;
 * write then stores their texts.
 */
#include "blocks/coder.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "blocks/evaluate.h"
#include "blocks/exec_model.h"
#include "blocks/result_text.h"
#include "platform/os/replace_file.h"

namespace trenka::coder {

namespace {

// Nodes with this parent sit at the model's top level; only there do inports and outports become
// ports.
constexpr std::uint64_t k_root = 0;

bool is_folder(std::string_view folder) {
  if (folder.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(folder), error);
}

}  // namespace

result_t prepare(std::string_view folder, IMetaModel* meta, model_t& out) {
  if (meta == nullptr) return result::unknown;
  ExecModel exec;
  // The build runs before the folder check, so a model that fails to process reports its own code
  // first.
  if (const result_t code = meta->build(&exec); code != result::ok) return code;
  if (!is_folder(folder)) return result::unknown;
  out = model_t{};
  out.plan = exec.plan();
  out.ts = eval::number(meta->properties()->get("ts"));
  std::vector<std::size_t> workspace;
  for (std::size_t i = 0; i < out.plan.nodes.size(); ++i) {
    const exec::node_t& n = out.plan.nodes[i];
    if (n.type == "inport" && n.parent == k_root) out.inputs.push_back(i);
    if (n.type == "from_workspace") workspace.push_back(i);
    if ((n.type == "outport" && n.parent == k_root) || n.type == "to_workspace" ||
        n.type == "display") {
      out.outputs.push_back(i);
    }
  }
  // Workspace sources go after every root inport, each group in plan order: nodes inport 0,
  // from_workspace 1, inport 2 give inputs {0, 2, 1}.
  out.inputs.insert(out.inputs.end(), workspace.begin(), workspace.end());
  return result::ok;
}

result_t write(std::string_view folder,
               const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [name, text] : files) {
    if (ombrix::os::replace_file(std::filesystem::path(folder) / name, text) != 0) {
      return result::unknown;
    }
  }
  return result::ok;
}

std::string comment_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    out += u >= 0x20 && u < 0x7f ? c : '?';
  }
  return out;
}

}  // namespace trenka::coder
