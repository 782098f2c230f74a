#pragma once
// The block library's property records: what one block is (PropertiesBlock)
// and what the whole model is (PropertiesModel: the times and the links).
// Both are plain data that the editor and the module read and write directly,
// and both travel as JSON (model files, clipboard, referenced models).
//
// JSON form of a value: {"kind": <var_t kind>, "value": <value>}, the value a
// string for text (null for a missing text), an integer for the integer kinds,
// a number for float and double ("nan", "inf", "-inf" as strings), a bool for
// bool and null for no value.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/services/var.h"

namespace trenka {

// A point of a link's path, in whole canvas units.
struct point_t {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const point_t&) const = default;
};

// One entry of a block's property table: the unit suffix the editor shows
// after the key (static text, never owned) and the value.
struct prop_t {
  const char* unit = "";
  var_t value;
};

class PropertiesBlock {
 public:
  PropertiesBlock() = default;
  PropertiesBlock(const PropertiesBlock&) = default;
  PropertiesBlock& operator=(const PropertiesBlock&) = default;
  ~PropertiesBlock() = default;

  // Writes the block into `out`, which becomes an object. The referenced-model
  // mark is not written: it belongs to the session that loaded the reference.
  void export_json(nlohmann::json& out) const;
  // Reads what export_json wrote. Members that are absent keep their value;
  // properties merge into the table (a known key keeps its unit, a new key
  // gets ""). Throws std::runtime_error naming the member on a mistyped value.
  void import_json(const nlohmann::json& in);

  std::string name;
  std::uint64_t id = 0;
  std::uint64_t parent = 0;  // 0: the root
  // Top-left corner and size in canvas units, then one word copied with them
  // (the editor's style bits), then the colour; alpha > 0 means filled.
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  std::uint32_t style = 0;
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  std::uint8_t reference = 0;  // 1: the block belongs to a referenced model
  std::uint64_t n_in = 0;
  std::uint64_t n_out = 0;
  std::unordered_map<std::string, prop_t> properties;
};

static_assert(
    offsetof(PropertiesBlock, y) == offsetof(PropertiesBlock, x) + sizeof(float) &&
        offsetof(PropertiesBlock, w) == offsetof(PropertiesBlock, x) + 2 * sizeof(float) &&
        offsetof(PropertiesBlock, h) == offsetof(PropertiesBlock, x) + 3 * sizeof(float) &&
        offsetof(PropertiesBlock, style) == offsetof(PropertiesBlock, x) + 4 * sizeof(float),
    "x, y, w, h and style are read as one array");
static_assert(offsetof(PropertiesBlock, g) == offsetof(PropertiesBlock, r) + sizeof(float) &&
                  offsetof(PropertiesBlock, b) ==
                      offsetof(PropertiesBlock, r) + 2 * sizeof(float) &&
                  offsetof(PropertiesBlock, a) == offsetof(PropertiesBlock, r) + 3 * sizeof(float),
              "r, g, b, a are read as one array");

// One link: source block and port to destination block and port; port -1 is
// a subsystem's enable input.
struct link_t {
  std::uint64_t from_id = 0;
  std::uint64_t to_id = 0;
  std::int16_t from_port = 0;
  std::int16_t to_port = 0;
  std::string name;
  std::vector<point_t> points;
  bool shown = false;         // the editor has a view of this link
  bool in_reference = false;  // the link lies inside a referenced model
};

class PropertiesModel {
 public:
  // ti 0, tf 10, ts 1 (doubles), no links.
  PropertiesModel();

  void set(std::string_view key, var_t value);
  // The value under `key`; a value of kind none when there is none.
  const var_t& get(std::string_view key) const;

  // Records a link made from the editor's or the module's blocks; it counts
  // as shown, since whoever made it already has it.
  void insert_link(std::uint64_t from_id, std::uint64_t to_id, std::int16_t from_port,
                   std::int16_t to_port, std::string name, std::vector<point_t>&& points = {},
                   bool in_reference = false);

  // Adds "model" (the parameters) and "links" to the object `out`.
  void export_json(nlohmann::json& out) const;
  // Reads "model" when present (other parameters stay) and appends the entries
  // of "links", not shown, marked in_reference when `in_reference` is set.
  // Throws std::runtime_error naming the member on a mistyped value; nothing
  // is changed then.
  void import_json(const nlohmann::json& in, bool in_reference);

  std::vector<link_t> links;

 private:
  std::map<std::string, var_t, std::less<>> parameters_;
};

}  // namespace trenka
