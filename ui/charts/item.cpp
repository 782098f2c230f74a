/*
 * to_base62 builds digits by repeated division, least significant first. Item takes its id from
 * the low 32 bits of create_id and its name from its key. Example: 62 gives "01".
 */
#include "ui/charts/item.h"

#include <string_view>

#include "base/services/num.h"

namespace selkar {
namespace {

constexpr std::string_view base62_digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::uint64_t low_32_bits = 0xffffffffu;

}  // namespace

std::string to_base62(std::uint64_t value) {
  std::string text;
  do {
    text.push_back(base62_digits[value % base62_digits.size()]);
    value /= base62_digits.size();
  } while (value != 0);
  return text;
}

Item::Item(std::uint64_t key)
    : id(static_cast<std::int32_t>(trenka::num::create_id() & low_32_bits)), key(key), name(to_base62(key)) {}

}  // namespace selkar
