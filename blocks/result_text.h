#pragma once
// The block library's result codes by name, and the text of each.
#include "blocks/result.h"

namespace trenka::result {

inline constexpr result_t ok = 0;
inline constexpr result_t algebraic_loop = 1;
inline constexpr result_t disconnected_cast = 2;
inline constexpr result_t disconnected_from = 3;
inline constexpr result_t disconnected_goto = 4;
inline constexpr result_t unknown = 5;  // never produced by the checks
inline constexpr result_t disconnected_port = 6;
inline constexpr result_t target_in_use = 7;
inline constexpr result_t dimensions_mismatch = 9;
inline constexpr result_t too_many_inports = 10;
inline constexpr result_t invalid_properties = 11;
inline constexpr result_t expression_type_cast = 12;
inline constexpr result_t expression_evaluation = 13;
inline constexpr result_t bad_sampling_period = 14;
inline constexpr result_t bad_time_range = 15;

// The code's text without a final period; codes without a meaning give
// "Unknown error".
const char* text(result_t code);

}  // namespace trenka::result
