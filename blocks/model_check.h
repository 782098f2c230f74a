#pragma once
// The checks a model JSON text must pass before anything is made of it, the
// same for the editor and the module: a JSON object whose "blocks" and
// "links" are lists, each block {type: block}, every block of a known kind
// with an id of its own (not 0, not repeated), and no subsystem inside itself
// through the "parent" members. Blocks whose parent is missing pass: the
// readers drop them.
#include <nlohmann/json_fwd.hpp>

namespace trenka::json {

// Throws std::runtime_error saying what the text breaks first.
void check_model(const nlohmann::json& doc);

}  // namespace trenka::json
