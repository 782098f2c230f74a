#pragma once
// The project's one spelling of text formatting: std::format where the standard
// library has it, {fmt} otherwise (same format strings, same output).
#if __has_include(<format>) && defined(__cpp_lib_format)
#include <format>
namespace trenka::fmt_ns {
using std::format;
using std::format_string;
using std::format_to;
using std::vformat;
using std::make_format_args;
}  // namespace trenka::fmt_ns
#else
#include <fmt/format.h>
#include <fmt/chrono.h>
namespace trenka::fmt_ns {
using fmt::format;
using fmt::format_string;
using fmt::format_to;
using fmt::vformat;
using fmt::make_format_args;
}  // namespace trenka::fmt_ns
#endif

namespace trenka {
using fmt_ns::format;
}  // namespace trenka
