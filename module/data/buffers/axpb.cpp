#include "module/data/buffers/axpb.h"

#include <cstdint>

namespace morvit {

namespace {
constexpr std::uint64_t step = 8;
}

// The build uses -ffp-contract=off, so a*v + b stays a rounded product followed
// by a rounded sum, bit for bit the same as one element at a time.
void apply_axpb(trenka::shared_vector<double>& v, double a, double b) {
  // A sample index not built yet is the shared one: v gets an index of its own.
  if (v.deferred()) v = trenka::shared_vector<double>::own_index(v.size());
  double* p = v.data();
  const std::uint64_t n = v.size();
  std::uint64_t i = 0;
  for (; i + step <= n; i += step) {
    for (std::uint64_t k = 0; k < step; ++k) p[i + k] = a * p[i + k] + b;
  }
  for (; i < n; ++i) p[i] = a * p[i] + b;
}

}  // namespace morvit
