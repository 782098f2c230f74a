// The fit and statistics panels against numpy over a window of noisy data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/python/script_text.h"
#include "tests/support/mock_chart.h"
#include "tests/support/temp_home.h"
#include "ui/charts/chart.h"
#include "ui/workspace/tb4_class.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::MockChart;

namespace {

// Checks the linear, exponential and cubic fits and the window statistics of ObjectFit and
// ObjectStatistics against numpy. Both sides compute over the same samples. numpy_answer writes
// the samples to files, runs a Python script on them, and reads 13 numbers back; the test then
// points the fit at one series, switches fit_kind, calls recompute, and compares coefficients. The
// window is the half-open range first..end, which matches numpy's x[2:27].
constexpr std::uint64_t first = 2;
constexpr std::uint64_t end = 27;
// 30 samples, of which the window keeps 25: indices 2 through 26.
constexpr int samples = 30;

// numpy's answer, one number a line: linear slope, intercept, r; exponential
// a, b; cubic c0..c3 (over the window less its last sample); max, min, mean,
// population standard deviation.
const char* const oracle =
    "import sys, numpy as np\n"
    "x, y = (np.array([float(v) for v in open(sys.argv[i]).read().split()]) for i in (1, 2))\n"
    "x, y = x[2:27], y[2:27]\n"
    "s, i = np.polyfit(x, y, 1)\n"
    "r = np.corrcoef(y, s * x + i)[0, 1]\n"
    "b, la = np.polyfit(x, np.log(np.abs(y)), 1)\n"
    "c = np.polyfit(x[:-1], y[:-1], 3)[::-1]\n"
    "out = [s, i, r, np.exp(la), b, *c, y.max(), y.min(), y.mean(), y.std()]\n"
    "open(sys.argv[3], 'w').write('\\n'.join(repr(float(v)) for v in out))\n";

// Returns numpy's numbers in the order the script writes them. It returns an empty vector if
// Python fails, which the size check of 13 in the test turns into a failure.
std::vector<double> numpy_answer(const std::vector<double>& x, const std::vector<double>& y) {
  const auto dir = ombrix::test::scratch_dir("objects_oracle");
  const auto write = [&](const char* name, const std::vector<double>& v) {
    std::string text;
    // Written with python_number, so Python reads the same doubles the chart fits.
    for (double d : v) text += python::python_number(d) + "\n";
    ombrix::test::write_file(dir / name, text);
  };
  write("x.txt", x);
  write("y.txt", y);
  ombrix::test::write_file(dir / "oracle.py", oracle);
  const std::string command = std::string(OMBRIX_PYTHON) + " '" + (dir / "oracle.py").string() + "' '" +
                              (dir / "x.txt").string() + "' '" + (dir / "y.txt").string() + "' '" +
                              (dir / "out.txt").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::istringstream in(ombrix::test::read_file(dir / "out.txt"));
  std::vector<double> out;
  // Reads until the first token that does not parse, so a short or broken file yields fewer than
  // 13 values.
  for (double v; in >> v;) out.push_back(v);
  return out;
}

void expect_close(double got, double want, const char* what) {
  // The tolerance is relative above magnitude 1 and absolute below it: for a want of 300 it allows
  // 3e-6; for 0.2 it allows 1e-8.
  EXPECT_NEAR(got, want, 1e-8 * std::max(1.0, std::fabs(want))) << what;
}

TEST(ObjectOracle, FitsAndStatisticsMatchNumpyOverTheWindow) {
  std::vector<double> x, y;
  for (int i = 0; i < samples; ++i) {
    const double v = 1.0 + 0.37 * i;
    x.push_back(v);
    // Sample values stay positive, since at v = 1 the value is about 3 * 1.22 * 0.95 - 0.3,
    // roughly 3.2, so the log of the absolute value in the exponential fit sees the same numbers
    // as a log of y.
    y.push_back(3.0 * std::exp(0.2 * v) * (1.0 + 0.05 * std::sin(5.0 * v)) + 0.3 * std::sin(7.0 * v));
  }
  const std::vector<double> want = numpy_answer(x, y);
  // 13 values: three from the line, two from the exponential, four cubic coefficients and four
  // statistics.
  ASSERT_EQ(want.size(), 13u);

  MockChart chart(1);
  auto s = std::make_shared<ch::dco_t>();
  for (int i = 0; i < samples; ++i) {
    s->x.push_back(x[i]);
    s->y.push_back(y[i]);
  }
  // first and end set the window on the series; the fit and the statistics are compared over it.
  s->first = first;
  s->end = end;
  chart.series.push_back(s);
  ch::ObjectFit& fit = chart.fit;

  fit.fit_kind = ch::flag_fit_linear;
  fit.recompute();
  expect_close(fit.fits[0].coef[0], want[0], "slope");
  expect_close(fit.fits[0].coef[1], want[1], "intercept");
  expect_close(fit.fits[0].r, want[2], "r");

  fit.fit_kind = ch::flag_fit_exponential;
  fit.recompute();
  // numpy fits log|y| = b x + log a, so the script's exp of the intercept is compared with
  // coef[0].
  expect_close(fit.fits[0].coef[0], want[3], "a");
  expect_close(fit.fits[0].coef[1], want[4], "b");

  fit.fit_kind = ch::flag_fit_polynomial;
  fit.recompute();
  // Expects the cubic to use one sample fewer than the window: 27 - 2 - 1 = 24, the same x[:-1]
  // the script takes.
  ASSERT_EQ(fit.fits[0].count, end - first - 1);
  for (int k = 0; k < 4; ++k) expect_close(fit.fits[0].coef[k], want[5 + k], "cubic");

  selkar::tb4::workspace.cronos.view_max += 1;  // a new global window
  chart.statistics.recompute();
  // at(0) fails cleanly if recompute produced no entry for the one series.
  const auto& st = chart.statistics.stats.at(0);
  expect_close(st.max, want[9], "max");
  expect_close(st.min, want[10], "min");
  expect_close(st.mean, want[11], "mean");
  expect_close(st.stdev, want[12], "stdev");
}

}  // namespace
