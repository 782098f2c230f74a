#pragma once
// var_t values and floats in the library's JSON form (see properties.h).
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/services/var.h"

namespace trenka::json {

// A value as error texts show it: scalars as JSON text, arrays and objects
// by their size, cut to a few dozen characters, so that a text stays short
// whatever a file holds.
std::string shown(const nlohmann::json& value);

nlohmann::json from_var(const var_t& value);
// Throws std::runtime_error naming `where` when the object is not a kind and
// a value that fits it.
var_t to_var(const nlohmann::json& in, std::string_view where);

// Finite numbers as numbers, the others as "nan", "inf" or "-inf".
nlohmann::json from_double(double value);
double to_double(const nlohmann::json& in, std::string_view where);

// An unsigned integer member; throws naming `where` for anything else.
std::uint64_t to_u64(const nlohmann::json& in, std::string_view where);
// A signed integer in [lo, hi]; throws naming `where` for anything else.
std::int64_t to_int(const nlohmann::json& in, std::int64_t lo, std::int64_t hi,
                    std::string_view where);
const std::string& to_text(const nlohmann::json& in, std::string_view where);

}  // namespace trenka::json
