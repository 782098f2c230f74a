#pragma once
// Random values on a 32-bit Mersenne Twister, drawn by hand so that a seed
// gives the same values with every standard library.
#include <cstdint>
#include <random>

namespace morvit::fn::rnd {

using engine_t = std::mt19937;

// Uniform in [0, 1) with 53 bits, from two draws.
double uniform(engine_t& e);

// Integers uniformly in [lo, hi] (lo <= hi), one draw per accepted value,
// by multiplying onto the range and rejecting the biased low part.
std::int64_t bounded(engine_t& e, std::int32_t lo, std::int32_t hi);

// Standard normal values by the polar method; each accepted pair gives two
// values, the second kept for the next call.
class Normal {
 public:
  double operator()(engine_t& e);

 private:
  double saved_ = 0.0;
  bool has_saved_ = false;
};

}  // namespace morvit::fn::rnd
