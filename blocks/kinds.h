#pragma once
// The block kinds the library knows: each type name with its port shape.
#include <cstdint>
#include <span>
#include <string_view>

namespace trenka::kinds {

enum class shape_t : std::uint8_t {
  fixed,      // always `inputs` inports
  variadic,   // min_inputs .. max_inputs inports, `inputs` by default
  container,  // subsystems: ports come from the inport and outport blocks inside
};

struct kind_t {
  std::string_view name;  // as written in model files and given to the factory
  std::string_view type;  // the kind's own name ("subsys" for "subsystem")
  shape_t shape;
  std::uint8_t inputs;  // the default inport count
  std::uint8_t min_inputs;
  std::uint8_t max_inputs;
  std::uint8_t outputs;
};

inline constexpr std::uint8_t k_max_inputs = 8;

// How a parameter's value is read: one number, a list, a list of lists, or a
// source of samples (a workspace series or one number).
enum class form_t : std::uint8_t { scalar, list, table, source };

struct parameter_t {
  std::string_view key;
  form_t form;
};

// The properties a kind evaluates, in the order its computation uses them;
// empty for kinds without any.
std::span<const parameter_t> parameters(std::string_view type);

// Null for an unknown name; names match exactly.
const kind_t* find(std::string_view name);
// Every name, "subsys" and "subsystem" included.
std::span<const kind_t> all();

}  // namespace trenka::kinds
