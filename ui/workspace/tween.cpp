/*
 * Eases value from start to target with widgets::tween over tween_ms. set_target restarts the
 * animation and jump ends it.
 */
#include "ui/workspace/tween.h"

#include "ui/shell/easing.h"

namespace selkar::tb4 {

void tween_t::set_target(float x) {
  if (x == target) return;
  start = value;
  target = x;
  elapsed = 0;
}

void tween_t::advance(std::int64_t d) {
  elapsed += d;
  value = widgets::tween(start, target, tween_ms, elapsed);
}

void tween_t::jump(float x) {
  value = start = target = x;
  elapsed = tween_ms;
}

}  // namespace selkar::tb4
