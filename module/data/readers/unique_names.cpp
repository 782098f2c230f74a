/*
 * Returns the name when `taken` rejects it, otherwise the name followed by _2, _3 and so on, the
 * first free one.
 */
#include "module/data/readers/unique_names.h"

#include <cstdint>

namespace morvit::rd {

std::string unique_name(const std::string& name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(name)) return name;
  for (std::uint64_t n = 2;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace morvit::rd
