/*
 * Defines each metric as a global holding its 96 DPI base until update runs, and a table of
 * pointers to them that update walks to rescale each one.
 */
#include "ui/shell/metrics.h"

#include <cmath>

#include "ui/shell/platform.h"

namespace selkar::metrics {

#define SELKAR_METRIC_DEFINE(name, base) float name = base;
SELKAR_METRICS(SELKAR_METRIC_DEFINE)
#undef SELKAR_METRIC_DEFINE

const std::array<metric_t, count>& all() {
#define SELKAR_METRIC_ROW(name, base) metric_t{#name, base, &name},
  static const std::array<metric_t, count> table = {SELKAR_METRICS(SELKAR_METRIC_ROW)};
#undef SELKAR_METRIC_ROW
  return table;
}

// With scale 1.25 and base 19, the product 23.75 rounds to 24.
float scaled(double scale, float base) { return std::roundf(static_cast<float>(scale * base)); }

void update() {
  for (const auto& m : all()) *m.value = scaled(Platform::dpi_scale, m.base);
}

}  // namespace selkar::metrics
