/*
 * Tests the least-squares fits for lines, exponentials and polynomials, and the correlation r that
 * each reports. FitOracle replays numpy.polyfit references by name with per-case tolerances.
 * FitFar feeds Unix-time abscissas and values far from 0; when the case has a nonzero x0, it
 * refits the same data shifted to start near 0 and expects the same curve. The plain tests fix the
 * coefficient layout: slope then intercept for lines, A then B for y = A·e^(Bx), and constant
 * first for polynomials. They also fix the NaN results for too few or no samples, and that r is
 * the Pearson correlation of the data with the fitted values.
 */
#include "base/services/dsp_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/dsp_internal.h"
#include "tests/base/services/dsp_oracle.h"

namespace {

namespace dsp = trenka::dsp;
namespace oracle = ombrix::test::dsp;

struct FitCase {
  const char* name;
  double coef_rtol;  // the normal equations lose digits with the order
};

std::ostream& operator<<(std::ostream& os, const FitCase& c) { return os << c.name; }

class FitOracle : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitOracle, MatchesNumpyPolyfit) {
  const auto c = oracle::oracle_case("fit", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto x = oracle::numbers(c.at("x"));
  const auto y = oracle::numbers(c.at("y"));
  const auto kind = c.at("kind").get<std::string>();
  const auto& e = c.at("expect");
  // Any kind other than lin or exp is a polynomial, and only then is order read from the case.
  const dsp::fit_t r = kind == "lin"   ? dsp::fit_lin(x.data(), y.data(), x.size())
                       : kind == "exp" ? dsp::fit_exp(x.data(), y.data(), x.size())
                                       : dsp::fit_pol(x.data(), y.data(), x.size(), c.at("order").get<size_t>());
  const auto coef = oracle::numbers(e.at("coef"));
  const auto fitted = oracle::numbers(e.at("fitted"));
  const double tol = GetParam().coef_rtol;
  const double scale = oracle::largest_magnitude(coef);
  // tol is scaled by the largest expected coefficient for the absolute slack, so a tiny
  // coefficient beside a large one is judged against the large one's size.
  oracle::expect_array(r.coef.get(), coef, coef.size(), tol * scale, tol, "coef");
  // count is the number of samples, one fitted value each, not the number of coefficients.
  EXPECT_EQ(r.count, x.size());
  oracle::expect_array(r.fitted.get(), fitted, r.count, tol * oracle::largest_magnitude(fitted), tol, "fitted");
  // A null r in the case skips the correlation check.
  if (!e.at("r").is_null()) {
    EXPECT_TRUE(oracle::near(r.r, oracle::number(e.at("r")), 1e-9, 0.0)) << "r";
  }
}

INSTANTIATE_TEST_SUITE_P(Dsp, FitOracle,
                         ::testing::Values(FitCase{"lin_noisy", 1e-11}, FitCase{"lin_exact", 1e-11},
                                           FitCase{"exp_negative_exact", 1e-11}, FitCase{"exp_noisy", 1e-11},
                                           FitCase{"pol_order0", 1e-12}, FitCase{"pol_order2", 1e-9},
                                           FitCase{"pol_order3_exact", 1e-9}, FitCase{"pol_order5", 1e-7},
                                           FitCase{"pol_negative_x", 1e-7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FarCase {
  const char* name;
};

std::ostream& operator<<(std::ostream& os, const FarCase& c) { return os << c.name; }

class FitFar : public ::testing::TestWithParam<FarCase> {};

// Same dispatch as in FitOracle; order matters only for polynomials.
dsp::fit_t run_fit(const std::string& kind, size_t order, const std::vector<double>& x, const std::vector<double>& y) {
  if (kind == "lin") return dsp::fit_lin(x.data(), y.data(), x.size());
  if (kind == "exp") return dsp::fit_exp(x.data(), y.data(), x.size());
  return dsp::fit_pol(x.data(), y.data(), x.size(), order);
}

// Samples at Unix time (seconds or milliseconds) and values far from 0: the
// fitted values are the exact least-squares curve of the doubles given, r is
// numpy's correlation of the data with it, and the same row taken from 0
// gives the same fit.
TEST_P(FitFar, FitsTheExactCurve) {
  const auto c = oracle::oracle_case("fit_far", GetParam().name);
  ASSERT_FALSE(c.empty());
  const auto x = oracle::numbers(c.at("x"));
  const auto y = oracle::numbers(c.at("y"));
  const auto kind = c.at("kind").get<std::string>();
  const auto order = c.at("order").get<size_t>();
  const double x0 = c.at("x0").get<double>();
  const auto& e = c.at("expect");
  const auto fitted = oracle::numbers(e.at("fitted"));
  const double largest = oracle::largest_magnitude(y);
  // Fitted values may differ from the reference by a billionth of the largest |y|, the scale at
  // which rounding works for values far from 0.
  constexpr double fitted_share = 1e-9;

  const dsp::fit_t r = run_fit(kind, order, x, y);
  oracle::expect_array(r.fitted.get(), fitted, r.count, fitted_share * largest, 0.0, "fitted");
  if (c.at("exact").get<bool>()) {
    EXPECT_NEAR(r.r, 1.0, 1e-12) << "r";
  } else {
    EXPECT_NEAR(r.r, oracle::number(e.at("r")), 1e-9) << "r";
  }
  const auto& coef = e.at("coef");
  // Line cases may carry no coefficients. When they do, the slope is held to 1e-12 relative, while
  // the intercept, the line's value at x = 0 far outside Unix-time data, gets an absolute 1e-6.
  if (kind == "lin" && !coef.empty()) {
    const double slope = oracle::number(coef.at(0));
    EXPECT_NEAR(r.coef[0], slope, 1e-12 * std::fabs(slope)) << "slope";
    EXPECT_NEAR(r.coef[1], oracle::number(coef.at(1)), 1e-6) << "intercept";
  }
  // For exponentials only the rate B is compared; A is not checked.
  if (kind == "exp") {
    const double rate = oracle::number(coef.at(1));
    EXPECT_NEAR(r.coef[1], rate, 1e-9 * std::fabs(rate)) << "B";
  }

  // Cases that start at zero have nothing to shift and end here.
  if (x0 == 0.0) return;
  std::vector<double> from_zero;
  for (double v : x) from_zero.push_back(v - x0);  // exact: x lies within a factor 2 of x0
  const dsp::fit_t z = run_fit(kind, order, from_zero, y);
  // The shifted fit must give the same curve and the same r; coefficients are not compared, since
  // a shift of x changes them.
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(r.fitted[i], z.fitted[i], fitted_share * largest) << "fitted from 0 [" << i << "]";
  EXPECT_NEAR(r.r, z.r, 1e-12) << "r from 0";
}

std::vector<FarCase> far_cases() {
  // The names live in a function-local static because each FarCase keeps only a c_str() pointer
  // into them, which must stay valid after far_cases returns. 3 starts × 3 spans × 6 kinds give 54
  // names such as pol3_unix_ms_day, plus three extras, for 57 cases.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const char* start : {"zero", "unix_s", "unix_ms"}) {
      for (const char* span : {"minute", "ten_minutes", "day"}) {
        const std::string tail = std::string("_") + start + "_" + span;
        for (const char* kind : {"lin", "pol2", "pol3", "pol4", "pol5", "exp"}) out.push_back(kind + tail);
      }
    }
    for (const char* extra : {"lin_noisy_near_1e6", "pol3_noisy_near_1e8", "lin_exact_near_1e10"})
      out.emplace_back(extra);
    return out;
  }();
  std::vector<FarCase> cases;
  for (const auto& n : names) cases.push_back(FarCase{n.c_str()});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Dsp, FitFar, ::testing::ValuesIn(far_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Points on y = 2x + 1: coef[0] is the slope and coef[1] the intercept.
TEST(DspFit, ExactLineHasCorrelationOne) {
  std::vector<double> x{0, 1, 2, 3, 4}, y{1, 3, 5, 7, 9};
  const dsp::fit_t r = dsp::fit_lin(x.data(), y.data(), 5);
  EXPECT_NEAR(r.coef[0], 2.0, 1e-14);
  EXPECT_NEAR(r.coef[1], 1.0, 1e-14);
  EXPECT_NEAR(r.r, 1.0, 1e-14);
}

// Every y is -2·e^(0.5x), all negative; the fit must still recover A = -2 and B = 0.5 with r = 1.
TEST(DspFit, NegativeExponentialTakesSignOfFirstSample) {
  std::vector<double> x, y;
  for (int i = 0; i < 12; ++i) {
    x.push_back(i * 0.25);
    y.push_back(-2.0 * std::exp(0.5 * x.back()));
  }
  const dsp::fit_t r = dsp::fit_exp(x.data(), y.data(), x.size());
  EXPECT_NEAR(r.coef[0], -2.0, 1e-12);
  EXPECT_NEAR(r.coef[1], 0.5, 1e-12);
  EXPECT_NEAR(r.r, 1.0, 1e-12);
}

TEST(DspFit, ExponentialCorrelationIsThatOfDataAndFit) {
  // Fitted values that do not sum to the data's sum: r must still be the
  // correlation of y with them.
  std::vector<double> x{0, 1, 2, 3, 4, 5}, y{1.0, 2.9, 7.0, 21.0, 52.0, 160.0};
  const dsp::fit_t r = dsp::fit_exp(x.data(), y.data(), x.size());
  // Each series is centred on its own mean, its sum over the 6 samples, before the square and
  // cross sums are formed.
  double sy = 0, sf = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sy += y[i];
    sf += r.fitted[i];
  }
  double syy = 0, sff = 0, syf = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double dy = y[i] - sy / 6, df = r.fitted[i] - sf / 6;
    syy += dy * dy;
    sff += df * df;
    syf += dy * df;
  }
  EXPECT_NEAR(r.r, syf / std::sqrt(syy * sff), 1e-12);
  // Rounding may push r just past 1, but by no more than 1e-12.
  EXPECT_LE(r.r, 1.0 + 1e-12);
}

// Eleven points from -2.5 to 2.5 on 1.5 - 0.5x + 0.25x², so the coefficients come back constant
// first.
TEST(DspFit, PolynomialRecoversItsCoefficients) {
  std::vector<double> x, y;
  for (int i = -5; i <= 5; ++i) {
    x.push_back(i * 0.5);
    y.push_back(1.5 - 0.5 * x.back() + 0.25 * x.back() * x.back());
  }
  const dsp::fit_t r = dsp::fit_pol(x.data(), y.data(), x.size(), 2);
  EXPECT_NEAR(r.coef[0], 1.5, 1e-12);
  EXPECT_NEAR(r.coef[1], -0.5, 1e-12);
  EXPECT_NEAR(r.coef[2], 0.25, 1e-12);
  EXPECT_NEAR(r.r, 1.0, 1e-12);
}

struct PivotCase {
  const char* name;
  std::vector<double> x;
  std::vector<double> coef;  // constant first
};

std::ostream& operator<<(std::ostream& os, const PivotCase& c) { return os << c.name; }

class FitPivot : public ::testing::TestWithParam<PivotCase> {};

// Regular systems on which exchanging rows by signed value, before the
// elimination, leaves an exact zero pivot; pivoting by magnitude solves them.
TEST_P(FitPivot, RecoversExactPolynomial) {
  const PivotCase& c = GetParam();
  std::vector<double> y;
  for (double x : c.x) {
    double v = 0.0;
    // Horner evaluation from the highest coefficient down, since coef lists the constant first;
    // k-- > 0 runs k from size-1 to 0 without wrapping the unsigned counter.
    for (size_t k = c.coef.size(); k-- > 0;) v = v * x + c.coef[k];
    y.push_back(v);
  }
  // The order is one less than the coefficient count, so each case fits a parabola through 4 or 5
  // points.
  const size_t order = c.coef.size() - 1;
  const dsp::fit_t r = dsp::fit_pol(c.x.data(), y.data(), c.x.size(), order);
  for (size_t k = 0; k <= order; ++k) EXPECT_NEAR(r.coef[k], c.coef[k], 1e-9) << k;
  EXPECT_NEAR(r.r, 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Dsp, FitPivot,
                         ::testing::Values(PivotCase{"zero_pivot_by_sign", {1.0, 3.0, 1.5, -0.5}, {2.0, 0.0, -2.0}},
                                           PivotCase{
                                               "zero_pivot_five_points", {0.0, 0.5, 2.5, 4.0, -0.5}, {-1.0, 0.0, -3.0}},
                                           PivotCase{"zero_pivot_unsorted", {1.0, -0.5, 3.0, 4.0}, {2.0, -2.0, -3.0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DspFit, TooFewSamplesForTheOrderGiveNaN) {
  std::vector<double> x{0, 1, 2}, y{1, 2, 0};
  // Order 3 needs four coefficients but there are only three samples: count still reports 3, while
  // all four coefficients, every fitted value and r are NaN.
  const dsp::fit_t r = dsp::fit_pol(x.data(), y.data(), 3, 3);
  EXPECT_EQ(r.count, 3u);
  for (size_t k = 0; k < 4; ++k) EXPECT_TRUE(std::isnan(r.coef[k])) << k;
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(r.fitted[i])) << i;
  EXPECT_TRUE(std::isnan(r.r));
}

TEST(DspFit, EmptyInputReadsNothing) {
  // With zero samples, null pointers are passed; count is 0 and the coefficients are NaN.
  const dsp::fit_t lin = dsp::fit_lin(nullptr, nullptr, 0);
  const dsp::fit_t exp = dsp::fit_exp(nullptr, nullptr, 0);
  const dsp::fit_t pol = dsp::fit_pol(nullptr, nullptr, 0, 1);
  EXPECT_EQ(lin.count, 0u);
  EXPECT_EQ(exp.count, 0u);
  EXPECT_EQ(pol.count, 0u);
  EXPECT_TRUE(std::isnan(lin.coef[0]));
  EXPECT_TRUE(std::isnan(exp.coef[1]));
  EXPECT_TRUE(std::isnan(pol.coef[0]));
}

TEST(DspFitCorrelation, PearsonOfDataAndFit) {
  std::vector<double> d{1, 2, 3, 4}, f{2, 4, 6, 8}, g{4, 3, 2, 1};
  // f is d doubled and g is d reversed, giving exactly +1 and -1.
  EXPECT_NEAR(dsp::fit_correlation(d.data(), f.data(), 4), 1.0, 1e-15);
  EXPECT_NEAR(dsp::fit_correlation(d.data(), g.data(), 4), -1.0, 1e-15);
}

}  // namespace
