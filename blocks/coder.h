#pragma once
// What both code generators share: the model as the simulator runs it (the
// flattened plan in dependency order), its inputs and outputs, and the
// writing of the files.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "blocks/blocks.h"
#include "blocks/exec_plan.h"

namespace trenka::coder {

struct model_t {
  exec::plan_t plan;
  std::vector<std::size_t> inputs;   // nodes: root inports, then from_workspace blocks
  std::vector<std::size_t> outputs;  // nodes: root outports, to_workspace and display blocks
  double ts = 1.0;                   // the model's sampling period, which square waves count in
};

// The helper functions that open the generated C and Python: the
// simulator's own steps written out, and C's results where Python's math
// raises.
extern const std::string_view c_helpers;
extern const std::string_view py_helpers;

// The fixed stem of the generated files.
inline constexpr std::string_view k_stem = "mainsys";

// Processes and flattens `meta`; 0, or the processing code. `folder` must be
// an existing folder, else result::unknown.
result_t prepare(std::string_view folder, IMetaModel* meta, model_t& out);

// Writes each (file name, text) into `folder`, each file whole or not at
// all; 0, or result::unknown when a write failed.
result_t write(std::string_view folder,
               const std::vector<std::pair<std::string, std::string>>& files);

// A text for a comment: printable ASCII only (anything else becomes '?'),
// so no name can end a comment or the line it stands on.
std::string comment_text(std::string_view text);

// The value that a node reading `input` sees: a node's output, or 0.
inline bool has_input(const exec::node_t& n, std::size_t i) {
  return i < n.inputs.size() && n.inputs[i] != exec::k_no_input;
}

}  // namespace trenka::coder
