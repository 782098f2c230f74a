/*
 * renew_ids gives each block of a model JSON document a fresh id from num::create_id and rewrites
 * ids, parents and link ends through one map. keep_links_within then drops links whose ends fall
 * outside a given id set. Both edit the document in place, and both do nothing when it is not an
 * object.
 */
#include "blocks/model_ids.h"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "base/services/num.h"
#include "blocks/var_json.h"

namespace trenka::json {

namespace {

// The block object of a "blocks" element, or null when the element has none.
nlohmann::json* block_of(nlohmann::json& element) {
  // Only a one-member object whose value is an object with an "id" counts as a block.
  if (!element.is_object() || element.size() != 1) return nullptr;
  nlohmann::json& block = element.begin().value();
  return block.is_object() && block.contains("id") ? &block : nullptr;
}

bool end_within(const nlohmann::json& link, const char* end,
                const std::unordered_set<std::uint64_t>& ids) {
  const auto found = link.find(end);
  if (found == link.end() || !found->is_number_integer()) return false;
  // A negative signed value is refused before the unsigned read, so -1 does not become 2^64-1 and
  // match an id.
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return false;
  return ids.count(found->get<std::uint64_t>()) != 0;
}

}  // namespace

std::unordered_set<std::uint64_t> renew_ids(nlohmann::json& doc, std::uint64_t outside) {
  std::unordered_map<std::uint64_t, std::uint64_t> renewed;
  std::unordered_set<std::uint64_t> fresh;
  if (!doc.is_object()) return fresh;
  auto blocks = doc.find("blocks");
  if (blocks != doc.end() && blocks->is_array()) {
    for (auto& element : *blocks) {
      if (nlohmann::json* block = block_of(element)) {
        // With a repeated old id, emplace keeps the first fresh id, so both blocks end up with the
        // same new id.
        renewed.emplace(to_u64((*block)["id"], "id"), num::create_id());
      }
    }
    // The map is complete before this pass, so a parent listed after its child is still renewed.
    for (auto& element : *blocks) {
      nlohmann::json* block = block_of(element);
      if (block == nullptr) continue;
      (*block)["id"] = renewed.at(to_u64((*block)["id"], "id"));
      fresh.insert((*block)["id"].get<std::uint64_t>());
      // A missing parent reads as 0. It maps to `outside` unless some block had id 0: a parent 7
      // held in the file is renewed, while a parent 9 not in it becomes `outside`.
      const std::uint64_t parent =
          block->contains("parent") ? to_u64((*block)["parent"], "parent") : 0;
      const auto found = renewed.find(parent);
      (*block)["parent"] = found != renewed.end() ? found->second : outside;
    }
  }
  auto links = doc.find("links");
  if (links != doc.end() && links->is_array()) {
    for (auto& link : *links) {
      if (!link.is_object()) continue;
      for (const char* end : {"srcId", "dstId"}) {
        if (!link.contains(end)) continue;
        const auto found = renewed.find(to_u64(link[end], end));
        // Ends missing from the map keep their old value; keep_links_within can then drop them,
        // since they are not among the fresh ids.
        if (found != renewed.end()) link[end] = found->second;
      }
    }
  }
  return fresh;
}

void keep_links_within(nlohmann::json& doc, const std::unordered_set<std::uint64_t>& ids) {
  if (!doc.is_object()) return;
  auto links = doc.find("links");
  if (links == doc.end() || !links->is_array()) return;
  // Kept links are moved into a new array, and the new array replaces the old one.
  nlohmann::json kept = nlohmann::json::array();
  for (auto& link : *links) {
    if (link.is_object() && end_within(link, "srcId", ids) && end_within(link, "dstId", ids)) {
      kept.push_back(std::move(link));
    }
  }
  *links = std::move(kept);
}

}  // namespace trenka::json
