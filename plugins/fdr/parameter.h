#pragma once
// One recorded variable of a flight-data file: where its bits sit in the
// ARINC 717 subframes (up to three components, component 0 the most
// significant), how they are scaled, and its samples once decoded.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace fdrdeck {

// Bit positions are 0-based inside the 12-bit word; a component exists when
// its mask is not 0.
struct Component {
  std::vector<uint32_t> subframes;  // 0-based
  std::vector<uint32_t> words;      // 0-based
  int32_t low_bit = 0;
  int32_t high_bit = 0;
  uint32_t mask = 0;

  int32_t bits() const { return mask == 0 ? 0 : high_bit - low_bit + 1; }
};

constexpr std::size_t kMaxComponents = 3;

// Sign modes.
constexpr int32_t kUnsigned = 0;
constexpr int32_t kTwosComplement = 1;
constexpr int32_t kBnrUnsigned = 2;

struct Parameter {
  std::string name;
  std::array<Component, kMaxComponents> components;
  int32_t total_bits = 0;  // every line read for the parameter, merged ones included
  int32_t sign_mode = kUnsigned;
  double scale = std::numeric_limits<double>::max();
  double rate = 0.0;  // samples per block
  double interval = 0.0;
  std::vector<double> times;
  std::vector<double> values;
};

// Table checks hold 0-based numbers: words above 2048 and subframes above 3
// are too large.
constexpr uint32_t kWordLimit = 2048;
constexpr uint32_t kSubframeLimit = 3;

// Empty when the parameter passes, else the first finding: a word number of
// components 0, 1, 2, then a subframe number of components 0, 1, 2.
std::string validate(const Parameter& parameter);

}  // namespace fdrdeck
