#pragma once
// Reads the signal-processing oracles that tests/fixtures/writers/dsp.py
// writes with numpy/scipy, and compares arrays with a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/services/dsp_types.h"
#include "tests/support/temp_home.h"

namespace ombrix::test::dsp {

using json = nlohmann::json;

// One case of an oracle file; fails the test when the file or case is missing.
inline json oracle_case(const std::string& file, const std::string& name) {
  const auto path = fixtures_dir() / "dsp" / (file + ".json");
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "no oracle file " << path;
    return json::object();
  }
  const json all = json::parse(in);
  if (!all.contains(name)) {
    ADD_FAILURE() << "no case '" << name << "' in " << path;
    return json::object();
  }
  return all.at(name);
}

// Non-finite numbers come as the strings "nan", "inf" and "-inf".
inline double number(const json& v) {
  return v.is_string() ? std::stod(v.get<std::string>()) : v.get<double>();
}

inline std::vector<double> numbers(const json& v) {
  std::vector<double> out;
  for (const auto& e : v) out.push_back(number(e));
  return out;
}

// A signal's arrays, kept alive beside the view made on them.
struct signal_t {
  std::vector<double> x;
  std::vector<double> y;
  trenka::dsp::arg_t arg;
};

inline signal_t signal(const json& v) {
  signal_t s{numbers(v.at("x")), numbers(v.at("y")), {}};
  s.arg = {s.x.data(), s.y.data(), v.at("first").get<uint64_t>(), v.at("end").get<uint64_t>()};
  return s;
}

// |got - want| ≤ atol + rtol·|want|; NaN matches NaN, infinities match exactly.
inline ::testing::AssertionResult near(double got, double want, double atol, double rtol) {
  if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
  if (std::isinf(want) && got == want) return ::testing::AssertionSuccess();
  if (std::fabs(got - want) <= atol + rtol * std::fabs(want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got << ", want " << want << " (atol " << atol << ", rtol " << rtol << ")";
}

inline void expect_array(const double* got, const std::vector<double>& want, size_t count, double atol,
                         double rtol, const char* what) {
  ASSERT_EQ(count, want.size()) << what;
  if (count > 0) {
    ASSERT_NE(got, nullptr) << what;
  }
  for (size_t i = 0; i < count; ++i)
    EXPECT_TRUE(near(got[i], want[i], atol, rtol)) << what << "[" << i << "]";
}

inline double largest_magnitude(const std::vector<double>& v) {
  double m = 0.0;
  for (double e : v) {
    if (std::isfinite(e)) m = std::max(m, std::fabs(e));
  }
  return m;
}

}  // namespace ombrix::test::dsp
