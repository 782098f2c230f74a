#pragma once
#include <cstdint>

// Result code of the block library: 0 is success, anything else a failure
// whose text the library's result table gives.
using result_t = std::int8_t;
