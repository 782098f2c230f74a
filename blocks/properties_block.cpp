/*
 * Converts a PropertiesBlock to and from the JSON object form the header describes. export_json
 * replaces its target with a fresh object holding every member but the reference mark, with the
 * colour as a four-number array and properties written through the var JSON helpers. import_json
 * checks and reads each member it finds into a copy of the block, and moves that copy over the
 * block only once every member has parsed, so a throw leaves the block as it was.
 */
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "blocks/properties.h"
#include "blocks/var_json.h"

namespace trenka {

namespace {

// Length of the "color" array: r, g, b, a in that order.
constexpr std::size_t k_color_size = 4;

// An absent key leaves `out` unchanged; the key is passed on so an error for a mistyped value can
// name it.
void read_float(const nlohmann::json& in, const char* key, float& out) {
  const auto found = in.find(key);
  if (found != in.end()) out = static_cast<float>(json::to_double(*found, key));
}

}  // namespace

void PropertiesBlock::export_json(nlohmann::json& out) const {
  // Assigning a fresh object drops whatever `out` held before.
  out = nlohmann::json::object();
  out["id"] = id;
  out["parent"] = parent;
  out["name"] = name;
  out["x"] = json::from_double(x);
  out["y"] = json::from_double(y);
  out["w"] = json::from_double(w);
  out["h"] = json::from_double(h);
  out["style"] = style;
  out["color"] = {json::from_double(r), json::from_double(g), json::from_double(b),
                  json::from_double(a)};
  out["nIn"] = n_in;
  out["nOut"] = n_out;
  auto& table = out["properties"] = nlohmann::json::object();
  // Only values are written; the units stay static text in the table and never reach the JSON.
  for (const auto& [key, entry] : properties) table[key] = json::from_var(entry.value);
}

void PropertiesBlock::import_json(const nlohmann::json& in) {
  if (!in.is_object())
    throw std::runtime_error(fmt::format("block: expected an object, found {:s}", json::shown(in)));
  // Read into a copy so that a mistyped member changes nothing.
  PropertiesBlock next(*this);
  if (auto found = in.find("id"); found != in.end()) next.id = json::to_u64(*found, "id");
  if (auto found = in.find("parent"); found != in.end())
    next.parent = json::to_u64(*found, "parent");
  if (auto found = in.find("name"); found != in.end()) next.name = json::to_text(*found, "name");
  read_float(in, "x", next.x);
  read_float(in, "y", next.y);
  read_float(in, "w", next.w);
  read_float(in, "h", next.h);
  if (auto found = in.find("style"); found != in.end()) {
    // The 0 to UINT32_MAX range keeps the cast to uint32 lossless.
    next.style = static_cast<std::uint32_t>(json::to_int(*found, 0, UINT32_MAX, "style"));
  }
  if (auto found = in.find("color"); found != in.end()) {
    // Any other length throws, so three numbers never leave alpha silently unchanged.
    if (!found->is_array() || found->size() != k_color_size) {
      throw std::runtime_error(
          fmt::format("color: expected four numbers, found {:s}", json::shown(*found)));
    }
    float* rgba[k_color_size] = {&next.r, &next.g, &next.b, &next.a};
    for (std::size_t i = 0; i < k_color_size; ++i) {
      *rgba[i] = static_cast<float>(json::to_double((*found)[i], fmt::format("color[{}]", i)));
    }
  }
  if (auto found = in.find("nIn"); found != in.end()) next.n_in = json::to_u64(*found, "nIn");
  if (auto found = in.find("nOut"); found != in.end()) next.n_out = json::to_u64(*found, "nOut");
  if (auto found = in.find("properties"); found != in.end()) {
    if (!found->is_object()) {
      throw std::runtime_error(
          fmt::format("properties: expected an object, found {:s}", json::shown(*found)));
    }
    // Keys missing from the JSON stay in the table untouched.
    for (const auto& [key, value] : found->items()) {
      // A new key gets the empty unit; a known one keeps its static unit text.
      next.properties[key].value = json::to_var(value, fmt::format("properties.{:s}", key));
    }
  }
  *this = std::move(next);
}

}  // namespace trenka
