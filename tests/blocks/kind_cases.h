/*
 * Holds the table of cases, one per block kind or operator. Each case gives the factory type, its
 * properties, one input sequence per port and the output expected at each step. A case runs at
 * times 0, 1, 2 and so on, one sample per step. Most expected values are worked out by hand. The
 * rest come from the same standard library calls, so an exact comparison (isnan for NaN) can hold.
 * The random case expects exactly the sequence random_oracle gives for seed 42.
 */
#pragma once
// One case per block kind (and per operator): properties, input sequences
// and the expected output, shared by the simulation's and the code
// generators' tests.
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/services/var.h"

namespace blocks_test {

using prop_list = std::vector<std::pair<const char*, var_t>>;

// Stands for a NaN output. The tests match it with isnan, not with ==.
inline constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf_value = std::numeric_limits<double>::infinity();

// At least two samples each: a run needs ti < tf.
struct KindCase {
  // Also serves as the test's name, so it must be unique and fit for gtest.
  std::string label;
  // The factory name, which differs from the label where one kind has several operators or types.
  const char* type;
  prop_list props;
  std::vector<std::vector<double>> inputs;  // one sequence per input, one sample per step
  // One value per step; its length sets the number of steps in a run.
  std::vector<double> expected;
};

inline void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

// Gives a property as text, as the editor stores it.
inline var_t t(const char* text) { return var_t(text); }

inline std::vector<double> random_oracle(std::uint64_t seed, double lo, double hi, std::size_t n) {
  std::mt19937_64 engine(seed);
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    // Keeps the top 53 bits of each 64-bit draw and scales them by 2^-53, giving u in [0, 1) with
    // every value an exact double.
    const double u = static_cast<double>(engine() >> 11) * 0x1.0p-53;
    // Maps u onto [lo, hi): with lo = -2 and hi = 3, u = 0.5 gives 0.5.
    out.push_back(lo + u * (hi - lo));
  }
  return out;
}

// Some traces: squarewave with timeOn 2 and timeOff 1 repeats 1, 1, -1. Subtract takes the rest
// from the first input: 100 - 1 - 10 = 89. Mod keeps the sign of the dividend (-7 mod 3 = -1), and
// mod by 0 is NaN. Memory delays by one step from 0. Delta differences from 0, so 1, 4, 9 gives 1,
// 3, 5. Acc resets to input 1 when input 2 is set. Hysteresis holds its last state between off 0
// and on 1.
inline std::vector<KindCase> kind_cases() {
  // The sinewave cases compute sin(2 * pi * f * t + phase * pi / 180) with this same pi.
  const double pi = std::numbers::pi;
  // Casts truncate toward zero and wrap: int8 turns 200 into 200 - 256 = -56, and uint8 turns -1
  // into 255. Unpack of 0xAB with bits 7 to 4 takes 0xA = 10, and 2 * 10 + 1 = 21. Switch sends
  // control 0 to the second data input, 1 and 1.7 to the third, and 2 and -1 to the first. Lut1d
  // interpolates 0.5 to 5 and clamps outside its breakpoints. Lut2d at (0.5, 1) averages 1 and 11
  // to give 6.
  return {
      {"constant", "constant", {{"expression", t("2.5")}}, {}, {2.5, 2.5, 2.5}},
      {"time", "time", {}, {}, {0, 1, 2, 3}},
      {"sinewave",
       "sinewave",
       {{"frequency", t("0.25")}, {"phase", t("90")}},
       {},
       {std::sin(2.0 * pi * 0.25 * 0.0 + 90.0 * pi / 180.0),
        std::sin(2.0 * pi * 0.25 * 1.0 + 90.0 * pi / 180.0),
        std::sin(2.0 * pi * 0.25 * 2.0 + 90.0 * pi / 180.0)}},
      {"squarewave",
       "squarewave",
       {{"timeOn", t("2")}, {"timeOff", t("1")}, {"valueOn", t("1")}, {"valueOff", t("-1")}},
       {},
       {1, 1, -1, 1, 1, -1}},
      {"step",
       "step",
       {{"initialValue", t("0")}, {"finalValue", t("1")}, {"stepTime", t("2")}},
       {},
       {0, 0, 1, 1}},
      {"random",
       "random",
       {{"min", t("-2")}, {"max", t("3")}, {"seed", var_t(42u)}},
       {},
       random_oracle(42, -2, 3, 5)},
      {"abs", "abs", {}, {{-1.5, 2, -0.0}}, {1.5, 2, 0}},
      {"sin", "sin", {}, {{0, 0.5, 1}}, {std::sin(0.0), std::sin(0.5), std::sin(1.0)}},
      {"cos", "cos", {}, {{0, 0.5, 1}}, {std::cos(0.0), std::cos(0.5), std::cos(1.0)}},
      {"tan", "tan", {}, {{0, 0.5, 1}}, {std::tan(0.0), std::tan(0.5), std::tan(1.0)}},
      {"asin", "asin", {}, {{0, 0.5, 2}}, {std::asin(0.0), std::asin(0.5), nan_value}},
      {"acos", "acos", {}, {{0, 0.5, 1}}, {std::acos(0.0), std::acos(0.5), 0.0}},
      {"atan", "atan", {}, {{0, 0.5, 1}}, {std::atan(0.0), std::atan(0.5), std::atan(1.0)}},
      {"sqrt", "sqrt", {}, {{4, 2, -1}}, {2, std::sqrt(2.0), nan_value}},
      {"log", "log", {}, {{1, std::exp(2.0), 0}}, {0, std::log(std::exp(2.0)), -inf_value}},
      {"pow", "pow", {}, {{2, 3, 4}, {3, 2, 0.5}}, {8, 9, 2}},
      {"mod", "mod", {}, {{7, -7, 1}, {3, 3, 0}}, {1, -1, nan_value}},
      {"divide", "divide", {}, {{1, 1, -1}, {4, 0, 0}}, {0.25, inf_value, -inf_value}},
      {"add", "add", {}, {{1, 2}, {10, 20}, {100, 200}}, {111, 222}},
      {"add_one_input", "add", {}, {{1, 2}}, {1, 2}},
      {"subtract", "subtract", {}, {{100, 200}, {1, 2}, {10, 20}}, {89, 178}},
      {"multiply", "multiply", {}, {{2, 3}, {4, 5}, {0.5, 2}}, {4, 30}},
      {"max", "max", {}, {{1, 3, 2, 5, 4}}, {1, 3, 3, 5, 5}},
      {"min", "min", {}, {{3, 1, 2, 0, 4}}, {3, 1, 1, 0, 0}},
      {"poly1st", "poly1st", {{"coeffA", t("2")}, {"coeffB", t("1")}}, {{0, 1, 2}}, {1, 3, 5}},
      {"lerp", "lerp", {{"coeffA", t("0")}, {"coeffB", t("2")}}, {{0, 0.5, 1}}, {0, 1, 2}},
      {"not", "not", {}, {{0, 2, nan_value}}, {1, 0, 0}},
      {"and", "logical", {{"operator", t("and")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {0, 0, 1, 0}},
      {"or", "logical", {{"operator", t("or")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {0, 1, 1, 1}},
      {"nand", "logical", {{"operator", t("nand")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {1, 1, 0, 1}},
      {"nor", "logical", {{"operator", t("nor")}}, {{0, 1, 1, 0}, {0, 0, 1, 1}}, {1, 0, 0, 0}},
      {"eq", "relational", {{"operator", t("eq")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 1, 0}},
      {"ge", "relational", {{"operator", t("ge")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 1, 1}},
      {"gt", "relational", {{"operator", t("gt")}}, {{1, 2, 3}, {2, 2, 2}}, {0, 0, 1}},
      {"le", "relational", {{"operator", t("le")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 1, 0}},
      {"lt", "relational", {{"operator", t("lt")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 0, 0}},
      {"ne", "relational", {{"operator", t("ne")}}, {{1, 2, 3}, {2, 2, 2}}, {1, 0, 1}},
      {"if", "if", {}, {{1, 0, 0.5}, {5, 5, 5}, {7, 7, 7}}, {5, 7, 5}},
      {"switch",
       "switch",
       {},
       {{0, 1, 2, -1, 1.7}, {9, 9, 9, 9, 9}, {10, 10, 10, 10, 10}, {11, 11, 11, 11, 11}},
       {10, 11, 9, 9, 11}},
      {"clamp", "clamp", {}, {{-5, 0.5, 5}, {0, 0, 0}, {1, 1, 1}}, {0, 0.5, 1}},
      {"cast_bool", "cast", {{"type", t("bool")}}, {{0, 0.1, -3}}, {0, 1, 1}},
      {"cast_int8", "cast", {{"type", t("int8")}}, {{200, -129, 3.9, -3.9}}, {-56, 127, 3, -3}},
      {"cast_uint8", "cast", {{"type", t("uint8")}}, {{-1, 256.5, 255}}, {255, 0, 255}},
      {"cast_int16", "cast", {{"type", t("int16")}}, {{40000, nan_value}}, {40000 - 65536, 0}},
      {"cast_uint16", "cast", {{"type", t("uint16")}}, {{-2, 70000}}, {65534, 70000 - 65536}},
      {"cast_int32", "cast", {{"type", t("int32")}}, {{4294967295.0, -1.5}}, {-1, -1}},
      {"cast_uint32", "cast", {{"type", t("uint32")}}, {{-1, 4294967296.0}}, {4294967295.0, 0}},
      {"cast_int64", "cast", {{"type", t("int64")}}, {{-7.9, 0x1p63}}, {-7, -0x1p63}},
      {"cast_uint64", "cast", {{"type", t("uint64")}}, {{-1, 0x1p64}}, {18446744073709551615.0, 0}},
      {"cast_flt32",
       "cast",
       {{"type", t("flt32")}},
       {{0.1, -2.5}},
       {static_cast<double>(0.1f), -2.5}},
      {"cast_flt64", "cast", {{"type", t("flt64")}}, {{0.1, 1e300}}, {0.1, 1e300}},
      {"unpack",
       "unpack",
       {{"msb", t("7")}, {"lsb", t("4")}, {"coeffA", t("2")}, {"coeffB", t("1")}},
       {{0xAB, -1, nan_value, 0x1p64}},
       {21, 31, nan_value, nan_value}},
      {"unpack_whole_word",
       "unpack",
       {{"msb", t("63")}, {"lsb", t("0")}, {"coeffA", t("1")}, {"coeffB", t("0")}},
       {{-1, 5}},
       {18446744073709551615.0, 5}},
      {"memory", "memory", {}, {{1, 2, 3}}, {0, 1, 2}},
      {"delta", "delta", {}, {{1, 4, 9}}, {1, 3, 5}},
      {"acc", "acc", {}, {{1, 2, 3, 4}, {10, 10, 10, 10}, {0, 0, 1, 0}}, {11, 13, 10, 14}},
      {"debounce",
       "debounce",
       {{"rise", t("2")}, {"fall", t("1")}},
       {{0, 1, 1, 1, 0, 0, 1, 0}},
       {0, 0, 0, 1, 1, 0, 0, 1}},
      {"hysteresis",
       "hysteresis",
       {{"valueOn", t("1")}, {"valueOff", t("0")}},
       {{0.5, 1.5, 0.5, -0.5, 0.5}},
       {0, 1, 1, 0, 0}},
      {"lut1d",
       "lut1d",
       {{"bp1", t("[0, 1, 2]")}, {"out", t("[0, 10, 20]")}},
       {{0.5, 3, -1}},
       {5, 20, 0}},
      {"lut2d",
       "lut2d",
       {{"bp1", t("[0, 1]")}, {"bp2", t("[0, 1, 2]")}, {"out", t("[[0, 1, 2], [10, 11, 12]]")}},
       {{0.5, 1, -1}, {1, 2, 0.5}},
       {6, 12, 0.5}},
  };
}

}  // namespace blocks_test
