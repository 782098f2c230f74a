#pragma once
// The identity every chart, chart object and page carries.
#include <cstdint>
#include <string>

namespace selkar {

// Base-62 digits of `value`, least significant first ("0" for 0).
std::string to_base62(std::uint64_t value);

class Item {
 public:
  explicit Item(std::uint64_t key);
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  virtual ~Item() = default;

  std::int32_t id = 0;  // the low 32 bits of a fresh process-wide id
  std::uint64_t key = 0;
  std::string name;  // to_base62(key) unless the owner renames it
};

}  // namespace selkar
