#pragma once
// Numeric helpers: the process-wide object-identifier generator, angle
// differences, table interpolation and the merge of two time axes.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trenka::num {

// One xorshift state for the whole process, seeded from the clock in ms since
// 1970 when the library loads.
extern std::atomic<uint64_t> id_state;

// The next identifier (never 0); safe from any thread, takes no lock.
uint64_t create_id();
// `id` itself when it is not 0, else a fresh identifier.
uint64_t check_id(uint64_t id);

// Signed difference a - b wrapped into [-180, 180) degrees, respectively [-pi, pi).
double deg_dist(double a, double b);
double rad_dist(double a, double b);

// Straight-line interpolation in a table (xs ascending). `clip` holds the end
// values outside the table, `extend` continues the end segments. A NaN x gives NaN.
double interpolate1d_clip(double x, const double* xs, const double* ys, size_t n);
double interpolate1d_extend(double x, const double* xs, const double* ys, size_t n);

// The names of table axes in the texts of axis_fault.
inline constexpr std::string_view axis_breakpoints = "Breakpoints";
inline constexpr std::string_view axis_rows = "Breakpoints 1 (rows)";
inline constexpr std::string_view axis_columns = "Breakpoints 2 (columns)";

// Why the interpolation cannot bracket in the table axis `name` of n
// breakpoints: "NAME must be finite and strictly ascending (value I is V)" for
// the first one that is not finite or not above the one before it; empty when
// there is none.
std::string axis_fault(std::string_view name, const double* xs, size_t n);

// Bilinear interpolation; the table value at (i, j) is zs[i * ny + j].
double interpolate2d_clip(double x, double y, const double* xs, const double* ys, const double* zs,
                          size_t nx, size_t ny);
double interpolate2d_extend(double x, double y, const double* xs, const double* ys,
                            const double* zs, size_t nx, size_t ny);

// Ascending union of two ascending time axes, every value once.
std::vector<double> merge(const double* a, const double* b, size_t na, size_t nb);

}  // namespace trenka::num
