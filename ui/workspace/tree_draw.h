#pragma once
// How a row of the data tree looks and what it hands to a drop target.
#include <imgui.h>

#include <cstdint>
#include <optional>

namespace selkar::tb4 {

// The payload type of a dragged row: its Python name with the terminating zero.
inline constexpr const char* node_payload = "NODE";

// 1 for a row that matches the filter, 0.4 for one shown only as context.
float row_alpha(std::int32_t flags);
// The class colour of a row (BINARY blue, CONSTANT the theme's resize-grip
// colour with its alpha times `alpha`); none for the normal text colour.
std::optional<ImVec4> row_colour(std::int32_t flags, float alpha);

}  // namespace selkar::tb4
