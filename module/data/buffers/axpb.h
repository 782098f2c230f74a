#pragma once
#include "base/services/shared_vector.h"

namespace morvit {

// In place: every element v becomes a*v + b (a product, then a sum: never fused).
void apply_axpb(trenka::shared_vector<double>& v, double a, double b);

}  // namespace morvit
