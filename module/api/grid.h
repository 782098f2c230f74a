#pragma once
// The regular time grid of the generators: n = trunc((xmax - xmin) / xdiff) + 1
// samples, x[i] = i * xdiff + xmin.
#include <cstdint>

namespace morvit::fn {

// The most samples a generated grid (or mesh) may hold.
inline constexpr std::uint64_t max_grid_samples = std::uint64_t{1} << 28;

// The sample count, or throws python_error_t with a ValueError (values that
// are not finite, a step that is not positive, a maximum below the minimum)
// or a MemoryError (more than max_grid_samples).
std::uint64_t grid_count(double xmin, double xmax, double xdiff);

// Refuses a product of counts above max_grid_samples with a MemoryError.
void check_grid_size(std::uint64_t count);

}  // namespace morvit::fn
