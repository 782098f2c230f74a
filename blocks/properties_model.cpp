/*
 * Keeps a model's named parameters and its list of links, and moves both to and from a JSON object
 * with "model" and "links" members. The constructor seeds ti, tf and ts, and set and get read and
 * write the parameter map. import_json merges the parsed parameters into a local copy and collects
 * the parsed links in a local list, then installs both together. export_json writes each parameter
 * through from_var and each link with its ids, ports, name and points. Links read from JSON start
 * hidden, while links added through insert_link start shown.
 */
#include <fmt/format.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "blocks/properties.h"
#include "blocks/var_json.h"

namespace trenka {

namespace {

constexpr double k_default_ti = 0.0;
constexpr double k_default_tf = 10.0;
constexpr double k_default_ts = 1.0;

// A single static value of kind none, built on first use, so get can return a reference for an
// absent key without adding anything to the map.
const var_t& no_value() {
  static const var_t none = [] {
    var_t v;
    v.kind = var_t::k_none;
    return v;
  }();
  return none;
}

// Reads a two-element array as a point, with each coordinate an integer within int32 range so the
// casts never narrow; [3, -7] gives (3, -7), while [1.5, 2] or [1] throws.
point_t read_point(const nlohmann::json& in, std::string_view where) {
  if (!in.is_array() || in.size() != 2) {
    throw std::runtime_error(fmt::format("{:s}: expected [x, y], found {:s}", where, json::shown(in)));
  }
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  return {static_cast<std::int32_t>(json::to_int(in[0], lo, hi, where)),
          static_cast<std::int32_t>(json::to_int(in[1], lo, hi, where))};
}

// Parses one element of links. srcId and dstId are required non-negative integers; srcPort,
// dstPort, name and points are optional, and an absent member keeps the value link_t starts with.
// Errors name the element by index, as in links[3].srcPort.
link_t read_link(const nlohmann::json& in, std::size_t index, bool in_reference) {
  const std::string where = fmt::format("links[{}]", index);
  if (!in.is_object())
    throw std::runtime_error(fmt::format("{:s}: expected an object, found {:s}", where, json::shown(in)));
  constexpr std::int64_t port_lo = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t port_hi = std::numeric_limits<std::int16_t>::max();
  // Looks up a required member, or throws naming the missing key.
  auto member = [&](const char* key) -> const nlohmann::json& {
    const auto found = in.find(key);
    if (found == in.end())
      throw std::runtime_error(fmt::format("{:s}: missing \"{:s}\"", where, key));
    return *found;
  };
  link_t link;
  link.from_id = json::to_u64(member("srcId"), where + ".srcId");
  link.to_id = json::to_u64(member("dstId"), where + ".dstId");
  if (auto found = in.find("srcPort"); found != in.end()) {
    link.from_port =
        static_cast<std::int16_t>(json::to_int(*found, port_lo, port_hi, where + ".srcPort"));
  }
  if (auto found = in.find("dstPort"); found != in.end()) {
    link.to_port =
        static_cast<std::int16_t>(json::to_int(*found, port_lo, port_hi, where + ".dstPort"));
  }
  if (auto found = in.find("name"); found != in.end())
    link.name = json::to_text(*found, where + ".name");
  if (auto found = in.find("points"); found != in.end()) {
    if (!found->is_array()) {
      throw std::runtime_error(
          fmt::format("{:s}.points: expected a list, found {:s}", where, json::shown(*found)));
    }
    for (std::size_t i = 0; i < found->size(); ++i) {
      link.points.push_back(read_point((*found)[i], fmt::format("{:s}.points[{}]", where, i)));
    }
  }
  bool marked = false;
  if (auto found = in.find("inReference"); found != in.end()) {
    if (!found->is_boolean()) {
      throw std::runtime_error(fmt::format("{:s}.inReference: expected true or false, found {:s}",
                                           where, json::shown(*found)));
    }
    marked = found->get<bool>();
  }
  // The link counts as in the reference when the caller imports it as such or the entry marks
  // itself, so a false argument never clears a file's own true.
  link.in_reference = in_reference || marked;
  // Imported links start hidden, unlike those added through insert_link.
  link.shown = false;
  return link;
}

}  // namespace

// A fresh model has the time range 0 to 10 with step 1; import_json may overwrite any of these.
PropertiesModel::PropertiesModel() {
  parameters_.emplace("ti", var_t(k_default_ti));
  parameters_.emplace("tf", var_t(k_default_tf));
  parameters_.emplace("ts", var_t(k_default_ts));
}

// Replaces the value of an existing key or adds the key; the lookup takes the string_view
// directly, so a string is only built when a new key is added.
void PropertiesModel::set(std::string_view key, var_t value) {
  const auto found = parameters_.find(key);
  if (found != parameters_.end()) {
    found->second = std::move(value);
  } else {
    parameters_.emplace(std::string(key), std::move(value));
  }
}

// An unknown key gives the shared none value, never an insertion, so get stays const.
const var_t& PropertiesModel::get(std::string_view key) const {
  const auto found = parameters_.find(key);
  return found == parameters_.end() ? no_value() : found->second;
}

void PropertiesModel::insert_link(std::uint64_t from_id, std::uint64_t to_id,
                                  std::int16_t from_port, std::int16_t to_port, std::string name,
                                  std::vector<point_t>&& points, bool in_reference) {
  link_t link;
  link.from_id = from_id;
  link.to_id = to_id;
  link.from_port = from_port;
  link.to_port = to_port;
  link.name = std::move(name);
  link.points = std::move(points);
  link.shown = true;
  link.in_reference = in_reference;
  links.push_back(std::move(link));
}

// Replaces only the model and links members and keeps any other members of an existing object; a
// non-object out is reset to an empty object first. inReference is written only when true, and
// read_link reads an absent member as false.
void PropertiesModel::export_json(nlohmann::json& out) const {
  if (!out.is_object()) out = nlohmann::json::object();
  auto& model = out["model"] = nlohmann::json::object();
  for (const auto& [key, value] : parameters_) model[key] = json::from_var(value);
  auto& list = out["links"] = nlohmann::json::array();
  for (const auto& link : links) {
    nlohmann::json item = {{"srcId", link.from_id},
                           {"dstId", link.to_id},
                           {"srcPort", link.from_port},
                           {"dstPort", link.to_port},
                           {"name", link.name}};
    auto& points = item["points"] = nlohmann::json::array();
    for (const auto& p : link.points) points.push_back({p.x, p.y});
    if (link.in_reference) item["inReference"] = true;
    list.push_back(std::move(item));
  }
}

// Parameters named in the input overwrite or add to the current ones, and keys absent from it keep
// their values. Parsed links are appended after the existing ones and never replace them.
void PropertiesModel::import_json(const nlohmann::json& in, bool in_reference) {
  if (!in.is_object())
    throw std::runtime_error(fmt::format("model: expected an object, found {:s}", json::shown(in)));
  // Everything is read before anything changes.
  std::map<std::string, var_t, std::less<>> parameters = parameters_;
  if (auto found = in.find("model"); found != in.end()) {
    if (!found->is_object()) {
      throw std::runtime_error(fmt::format("model: expected an object, found {:s}", json::shown(*found)));
    }
    for (const auto& [key, value] : found->items())
      parameters[key] = json::to_var(value, "model." + key);
  }
  std::vector<link_t> added;
  if (auto found = in.find("links"); found != in.end()) {
    if (!found->is_array()) {
      throw std::runtime_error(fmt::format("links: expected a list, found {:s}", json::shown(*found)));
    }
    for (std::size_t i = 0; i < found->size(); ++i)
      added.push_back(read_link((*found)[i], i, in_reference));
  }
  parameters_ = std::move(parameters);
  links.insert(links.end(), std::make_move_iterator(added.begin()),
               std::make_move_iterator(added.end()));
}

}  // namespace trenka
