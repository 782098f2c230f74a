#include "blocks/square_wave.h"

namespace trenka::exec {

namespace {

// How near a whole number of steps a time counts as that number.
constexpr double k_whole_steps = 1e-9;
// The share of ts by which a step before an edge still counts as at it.
constexpr double k_edge_share = 1e-9;
// Counts stay below 2^53, where every double is a whole number.
constexpr double k_most_steps = 9007199254740992.0;

bool whole_steps(double time, double ts, double& n) {
  const double ratio = time / ts;
  n = std::round(ratio);
  return std::fabs(ratio - n) <= k_whole_steps && n < k_most_steps;
}

}  // namespace

square_t square_plan(double time_on, double time_off, double ts) {
  square_t s;
  if (!(time_on + time_off > 0.0) || !(time_off > 0.0)) return s;
  if (!(time_on > 0.0)) {
    s.mode = square_t::mode_t::off;
    return s;
  }
  double n_on = 0.0;
  double n_off = 0.0;
  if (whole_steps(time_on, ts, n_on) && whole_steps(time_off, ts, n_off) && n_on >= 1.0 &&
      n_on + n_off < k_most_steps) {
    s.mode = square_t::mode_t::counts;
    s.n_on = static_cast<std::uint64_t>(n_on);
    s.n_period = static_cast<std::uint64_t>(n_on + n_off);
    return s;
  }
  s.mode = square_t::mode_t::edges;
  s.on = time_on;
  s.period = time_on + time_off;
  s.reach = k_edge_share * ts;
  return s;
}

}  // namespace trenka::exec
