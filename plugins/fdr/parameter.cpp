/*
 * Checks a parameter's table-derived numbers against the limits and returns, as a message, the
 * first word number or else the first subframe number that is too large.
 */
#include "plugins/fdr/parameter.h"

namespace fdrdeck {

std::string validate(const Parameter& parameter) {
  for (const Component& c : parameter.components)
    for (uint32_t w : c.words)
      if (w > kWordLimit)
        return "Word value " + std::to_string(w) + " for " + parameter.name + " is too large.";
  // Subframe numbers are looked at only once every component's words passed, so a bad word hides a
  // bad subframe.
  for (const Component& c : parameter.components)
    for (uint32_t s : c.subframes)
      if (s > kSubframeLimit)
        return "Subframe value " + std::to_string(s) + " for " + parameter.name + " is too large.";
  return {};
}

}  // namespace fdrdeck
