/*
 * check_model takes one pass over "blocks", checking each element's shape, skipping unknown kinds
 * and recording each remaining block's id and parent in document order. It then checks that
 * "links" is a list, and last hands the parent map to first_in_cycle. The first broken rule throws
 * std::runtime_error with its message; a document that passes is left unchanged.
 */
#include "blocks/model_check.h"

#include <fmt/format.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "blocks/kinds.h"
#include "blocks/var_json.h"

namespace trenka::json {

namespace {

std::uint64_t member_u64(const nlohmann::json& block, const char* key) {
  const auto found = block.find(key);
  // A missing member reads as 0, which the caller refuses for "id" and treats as the root for
  // "parent".
  return found == block.end() ? 0 : to_u64(*found, key);
}

// The first block found inside itself by following parents, each block
// settled once; 0 when there is none.
std::uint64_t first_in_cycle(const std::unordered_map<std::uint64_t, std::uint64_t>& parent_of,
                             const std::vector<std::uint64_t>& order) {
  // on_path marks blocks on the current walk; settled marks blocks from earlier walks, which
  // reached no cycle, since a cycle returns at once.
  enum class state_t : std::uint8_t { on_path, settled };
  std::unordered_map<std::uint64_t, state_t> state;
  state.reserve(parent_of.size());
  std::vector<std::uint64_t> path;
  for (const std::uint64_t start : order) {
    std::uint64_t found = 0;
    // The walk climbs parents until it meets a block already seen (on the path means a cycle) or
    // an id with no entry, such as the root 0. With 1 under 2 and 2 under 1, starting at 1 it
    // marks 1 and 2 and then meets 1 on the path, giving 1.
    for (std::uint64_t id = start;;) {
      const auto seen = state.find(id);
      if (seen != state.end()) {
        if (seen->second == state_t::on_path) found = id;
        break;
      }
      const auto parent = parent_of.find(id);
      if (parent == parent_of.end()) break;
      state.emplace(id, state_t::on_path);
      path.push_back(id);
      id = parent->second;
    }
    // Settling the walked blocks lets later walks stop at them, so each block is climbed only once
    // overall.
    for (const std::uint64_t id : path) state[id] = state_t::settled;
    path.clear();
    // 0 can serve as "none" because check_model never admits id 0.
    if (found != 0) return found;
  }
  return 0;
}

}  // namespace

void check_model(const nlohmann::json& doc) {
  if (!doc.is_object()) throw std::runtime_error("expected a JSON object");
  std::unordered_map<std::uint64_t, std::uint64_t> parent_of;
  std::vector<std::uint64_t> order;
  if (const auto blocks = doc.find("blocks"); blocks != doc.end()) {
    if (!blocks->is_array()) throw std::runtime_error("\"blocks\" is not a list");
    parent_of.reserve(blocks->size());
    order.reserve(blocks->size());
    for (const auto& element : *blocks) {
      // The shape is checked before the kind lookup, so a malformed element of an unknown kind
      // still throws.
      if (!element.is_object() || element.size() != 1) {
        throw std::runtime_error("a block is not an object with one member");
      }
      if (kinds::find(element.begin().key()) == nullptr) continue;  // skipped by the readers
      const nlohmann::json& block = element.begin().value();
      if (!block.is_object()) {
        throw std::runtime_error(fmt::format("block: expected an object, found {:s}", shown(block)));
      }
      const std::uint64_t id = member_u64(block, "id");
      // Id 0 and a repeated id both throw; emplace fails for the repeat and keeps the first
      // parent.
      if (id == 0 || !parent_of.emplace(id, member_u64(block, "parent")).second) {
        throw std::runtime_error(fmt::format("block id {} is already in the model", id));
      }
      order.push_back(id);
    }
  }
  if (const auto links = doc.find("links"); links != doc.end() && !links->is_array()) {
    throw std::runtime_error("\"links\" is not a list");
  }
  if (const std::uint64_t looped = first_in_cycle(parent_of, order); looped != 0) {
    throw std::runtime_error(fmt::format("block id {} is inside itself through its parents", looped));
  }
}

}  // namespace trenka::json
