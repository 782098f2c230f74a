#pragma once
// The square wave by step index: the simulator and both code generators
// switch it from the step counter k, never from the step's time, so that its
// pulses do not depend on where the run starts.
//
// When timeOn / ts and timeOff / ts are whole numbers nOn >= 1 and nOff
// (within 1e-9), step k is on when k mod (nOn + nOff) < nOn. Otherwise step k
// is on when k * ts lies in [m P, m P + timeOn) for some m (P = timeOn +
// timeOff), each edge moved to the first step at or after it (k * ts >=
// edge - 1e-9 ts); an on interval that holds no step gives no on step.
// timeOn 0 gives valueOff throughout, timeOff 0 (or no positive period)
// valueOn.
#include <cmath>
#include <cstdint>

namespace trenka::exec {

struct square_t {
  enum class mode_t : std::uint8_t { on, off, counts, edges };
  mode_t mode = mode_t::on;
  std::uint64_t n_on = 0;      // counts: on steps of a period
  std::uint64_t n_period = 1;  // counts: steps of a period
  double on = 0.0;             // edges: timeOn
  double period = 0.0;         // edges: timeOn + timeOff, infinite for one pulse
  double reach = 0.0;          // edges: how far before an edge a step still counts as at it
};

square_t square_plan(double time_on, double time_off, double ts);

// Whether offset x = k * ts is on, in mode edges.
inline bool square_edges_on(const square_t& s, double x) {
  if (!std::isfinite(s.period)) return x < s.on - s.reach;
  double m = std::floor((x + s.reach) / s.period);
  if ((m + 1.0) * s.period - s.reach <= x) {
    m += 1.0;
  } else if (m * s.period - s.reach > x) {
    m -= 1.0;
  }
  return x < m * s.period + s.on - s.reach;
}

// Whether step k is on.
inline bool square_on(const square_t& s, std::uint64_t k, double ts) {
  switch (s.mode) {
    case square_t::mode_t::on:
      return true;
    case square_t::mode_t::off:
      return false;
    case square_t::mode_t::counts:
      return k % s.n_period < s.n_on;
    case square_t::mode_t::edges:
      return square_edges_on(s, static_cast<double>(k) * ts);
  }
  return false;
}

}  // namespace trenka::exec
