#pragma once
// Fresh ids for blocks read from a model JSON text (a referenced model, a
// paste): one map from the old ids to new ones, applied to the blocks' "id"
// and "parent" and to the links' "srcId" and "dstId" as numbers, nowhere else.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <unordered_set>

namespace trenka::json {

// Renews the ids of every "blocks" element ({type: block}) whose block has an
// "id"; a block whose parent is not among the renewed ids gets `outside` as
// parent. Link ends outside the map stay as they are. Returns the new ids.
// Throws std::runtime_error naming the member on a mistyped id.
std::unordered_set<std::uint64_t> renew_ids(nlohmann::json& doc, std::uint64_t outside);

// Removes the "links" entries whose "srcId" or "dstId" is not in `ids`.
void keep_links_within(nlohmann::json& doc, const std::unordered_set<std::uint64_t>& ids);

}  // namespace trenka::json
