/*
 * Converts between JSON and var_t and reads checked scalars for the model loader, throwing
 * runtime_error texts of the form "where: expected X, found Y". read_integer merges nlohmann's
 * signed and unsigned integer kinds into one reading, so range checks cover the full int64 and
 * uint64 ranges, and floats never count as integers. Non-finite doubles travel as the strings
 * "nan", "inf" and "-inf". A var_t is written as an object with a numeric kind and a value, and is
 * read back with the value checked against its kind.
 */
#include "blocks/var_json.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace trenka::json {

namespace {

constexpr std::size_t k_shown_length = 40;

[[noreturn]] void fail(std::string_view where, std::string_view expected,
                       const nlohmann::json& found) {
  throw std::runtime_error(
      fmt::format("{:s}: expected {:s}, found {:s}", where, expected, shown(found)));
}

// The integer a JSON number holds, when it holds one; `negative` tells which
// of the two results is meant.
bool read_integer(const nlohmann::json& in, std::int64_t& signed_value,
                  std::uint64_t& unsigned_value, bool& negative) {
  // Tested first because nlohmann also reports unsigned values as integers; values above the int64
  // maximum can only be read correctly here.
  if (in.is_number_unsigned()) {
    unsigned_value = in.get<std::uint64_t>();
    negative = false;
    return true;
  }
  if (in.is_number_integer()) {
    signed_value = in.get<std::int64_t>();
    negative = signed_value < 0;
    unsigned_value = negative ? 0 : static_cast<std::uint64_t>(signed_value);
    return true;
  }
  return false;
}

template <typename T>
var_t integer_var(const nlohmann::json& in, std::string_view where) {
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool negative = false;
  if (!read_integer(in, s, u, negative)) fail(where, "an integer", in);
  // A negative value fails for an unsigned T or below a signed T's minimum, as -200 does for
  // signed char. A non-negative value is compared as uint64 against T's maximum, so 300 fails for
  // unsigned char.
  if (negative) {
    if (!std::numeric_limits<T>::is_signed ||
        s < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
      fail(where,
           fmt::format("an integer from {} to {}", std::numeric_limits<T>::min(),
                       std::numeric_limits<T>::max()),
           in);
    }
    return var_t(static_cast<T>(s));
  }
  if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    fail(where,
         fmt::format("an integer from {} to {}", std::numeric_limits<T>::min(),
                     std::numeric_limits<T>::max()),
         in);
  }
  return var_t(static_cast<T>(u));
}

}  // namespace

std::string shown(const nlohmann::json& value) {
  if (value.is_array()) return fmt::format("a list of {:d} elements", value.size());
  if (value.is_object()) return fmt::format("an object of {:d} members", value.size());
  // The replace handler keeps invalid UTF-8 in a string from throwing during the dump.
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > k_shown_length) {
    text.resize(k_shown_length);
    // Not inside a UTF-8 sequence.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // After the continuation bytes are dropped, their lead byte is dropped too, so a multibyte
    // character at the cut is removed whole rather than left partly in the text.
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    text += "...";
  }
  return text;
}

nlohmann::json from_double(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return value;
}

double to_double(const nlohmann::json& in, std::string_view where) {
  // Accepts any JSON number, integer or float; among strings only the three exact spellings count,
  // so "Infinity" fails.
  if (in.is_number()) return in.get<double>();
  if (in.is_string()) {
    const auto& text = in.get_ref<const std::string&>();
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
  }
  fail(where, "a number", in);
}

std::uint64_t to_u64(const nlohmann::json& in, std::string_view where) {
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool negative = false;
  if (!read_integer(in, s, u, negative) || negative) fail(where, "an unsigned integer", in);
  return u;
}

std::int64_t to_int(const nlohmann::json& in, std::int64_t lo, std::int64_t hi,
                    std::string_view where) {
  std::int64_t s = 0;
  std::uint64_t u = 0;
  bool negative = false;
  const bool integer = read_integer(in, s, u, negative);
  // A non-negative value is compared as uint64 against hi before the signed cast, so a value above
  // the int64 maximum cannot wrap into range.
  const bool too_big = integer && !negative && hi >= 0 && u > static_cast<std::uint64_t>(hi);
  if (integer && !negative && !too_big) s = static_cast<std::int64_t>(u);
  if (!integer || too_big || s < lo || s > hi)
    fail(where, fmt::format("an integer from {} to {}", lo, hi), in);
  return s;
}

const std::string& to_text(const nlohmann::json& in, std::string_view where) {
  if (!in.is_string()) fail(where, "a text", in);
  return in.get_ref<const std::string&>();
}

nlohmann::json from_var(const var_t& value) {
  nlohmann::json out = nlohmann::json::object();
  // The kind is stored as its number, which to_var reads back within 0 to 255.
  out["kind"] = value.kind;
  auto& v = out["value"];
  switch (value.kind) {
    case var_t::k_bool:
      v = value.value.b != 0;
      break;
    case var_t::k_int8:
      v = value.value.i8;
      break;
    case var_t::k_uint8:
      v = value.value.u8;
      break;
    case var_t::k_int16:
      v = value.value.i16;
      break;
    case var_t::k_uint16:
      v = value.value.u16;
      break;
    case var_t::k_int32:
      v = value.value.i32;
      break;
    case var_t::k_uint32:
      v = value.value.u32;
      break;
    case var_t::k_int64:
      v = value.value.i64;
      break;
    case var_t::k_uint64:
      v = value.value.u64;
      break;
    case var_t::k_float:
      v = from_double(value.value.f32);
      break;
    case var_t::k_double:
      v = from_double(value.value.f64);
      break;
    case var_t::k_text:
      // A null text leaves value as JSON null, which to_var reads back as a null text.
      if (value.value.text != nullptr) v = value.value.text;
      break;
    default:  // no value
      break;
  }
  return out;
}

var_t to_var(const nlohmann::json& in, std::string_view where) {
  if (!in.is_object() || !in.contains("kind"))
    fail(where, "an object with \"kind\" and \"value\"", in);
  const auto kind = to_int(in["kind"], 0, 255, fmt::format("{:s}.kind", where));
  const std::string value_where = fmt::format("{:s}.value", where);
  static const nlohmann::json null_value;
  const auto found = in.find("value");
  // A missing value reads as null, so the none kind and a null text need no value member.
  const nlohmann::json& v = found == in.end() ? null_value : *found;
  switch (kind) {
    case var_t::k_none: {
      var_t out;
      out.kind = var_t::k_none;
      return out;
    }
    case var_t::k_bool:
      if (!v.is_boolean()) fail(value_where, "true or false", v);
      return var_t(v.get<bool>());
    case var_t::k_int8:
      return integer_var<signed char>(v, value_where);
    case var_t::k_uint8:
      return integer_var<unsigned char>(v, value_where);
    case var_t::k_int16:
      return integer_var<short>(v, value_where);
    case var_t::k_uint16:
      return integer_var<unsigned short>(v, value_where);
    case var_t::k_int32:
      return integer_var<int>(v, value_where);
    case var_t::k_uint32:
      return integer_var<unsigned int>(v, value_where);
    case var_t::k_int64:
      return integer_var<long long>(v, value_where);
    case var_t::k_uint64:
      return integer_var<unsigned long long>(v, value_where);
    case var_t::k_float:
      return var_t(static_cast<float>(to_double(v, value_where)));
    case var_t::k_double:
      return var_t(to_double(v, value_where));
    case var_t::k_text: {
      if (v.is_null()) {
        var_t out;
        out.kind = var_t::k_text;
        out.value.text = nullptr;
        return out;
      }
      return var_t(to_text(v, value_where).c_str());
    }
    default:
      // Any other kind number from 0 to 255 lands here, and the error shows the kind member.
      fail(fmt::format("{:s}.kind", where), "a value kind (0, 1, 3 to 12 or 14)", in["kind"]);
  }
}

}  // namespace trenka::json
