/*
 * Returns `name` if `taken` rejects it, else tries "<name>_2", "<name>_3" and so on until one is
 * free.
 */
#include "module/data/unique_names.h"

#include <cstdint>

namespace morvit::rd {

std::string unique_name(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  for (std::uint64_t n = 2; taken(candidate); ++n) {
    candidate.assign(name);
    candidate += '_';
    candidate += std::to_string(n);
  }
  return candidate;
}

}  // namespace morvit::rd
