/*
 * Maps chart values to pixels and back on a linear or a base-10 logarithmic axis, chooses an
 * axis's view range and tick step, and walks its ticks. Ranges are set through set_data_range and
 * set_view_range (the log scaler raising values to its minimum). autoscale derives the view and
 * step from the data range, and set_transform fixes the scale and offset that to_screen uses.
 * first_tick and then next_tick walk the ticks through the cursor kept in the base class; a walk
 * ends with infinity once it has given max_ticks values or stops advancing.
 */
#include "ui/charts/scaler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace selkar::tb4::ch {

namespace {

// Returned once a walk is over; no finite tick exceeds it.
constexpr double past_every_view = std::numeric_limits<double>::infinity();
constexpr double min_wanted_ticks = 1.0;
constexpr double max_wanted_ticks = 20.0;
constexpr double ticks_per_pixel = 0.01;
constexpr double fallback_step_fraction = 0.1;
constexpr double fallback_step = 0.1;
constexpr double log_first_tick = 0.009;
constexpr double log_first_step = 0.001;
constexpr double log_decade_tolerance = 1e-4;

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

// The step for a view whose span cannot be divided.
double fallback_tick_step(double view_max) {
  // For example, view_max -50 gives a step of 5; view_max 0 gives 0, so the step falls back to
  // 0.1.
  const double s = std::abs(fallback_step_fraction * view_max);
  return std::isfinite(s) && s != 0.0 ? s : fallback_step;
}

// The smallest positive multiple of `unit` not below the whole number t, in
// doubles so that no value is ever converted to an integer type (for t >= 1
// this is e - e % unit + unit with e = t - 1, but exact at any magnitude).
double multiple_at_least(double t, double unit) { return std::max(std::ceil(t / unit), 1.0) * unit; }

// NaN is not above the minimum, so it becomes min_value as well.
double at_least_log_min(double v) { return v > ScalerLog10::min_value ? v : ScalerLog10::min_value; }

}  // namespace

// Rounds `a` down to a multiple of the power of ten below `span`: a = -3.7 with span 10 gives -10,
// and a = 123 with span 450 gives 100. A span that is not finite and positive leaves `a`
// unchanged.
double floor_to_decade(double a, double span) {
  if (!finite_positive(span) || !std::isfinite(a)) return a;
  const double c = std::pow(10.0, std::floor(std::log10(span)));
  if (!finite_positive(c)) return a;
  const double r = std::floor(a / c) * c;
  return std::isfinite(r) ? r : a;
}

// ---- Scaler ---------------------------------------------------------------

bool Scaler::valid() const { return std::isfinite(data_min) && std::isfinite(data_max); }

double Scaler::start_walk(double start) {
  cursor = start;
  walk_count_ = 1;
  return cursor;
}

double Scaler::advance_walk(double by) {
  // A step that cannot move the cursor (zero, negative, NaN, or lost to rounding at large
  // magnitudes) would repeat forever. Such a step ends the walk and pins the count, so later calls
  // end it too.
  if (walk_count_ >= max_ticks) return past_every_view;
  const double next = cursor + by;
  if (!(next > cursor)) {
    walk_count_ = max_ticks;
    return past_every_view;
  }
  cursor = next;
  ++walk_count_;
  return cursor;
}

// ---- ScalerLinear ---------------------------------------------------------

void ScalerLinear::set_data_range(double min, double max) {
  data_min = min;
  data_max = max;
}

void ScalerLinear::set_view_range(double min, double max) {
  view_min = min;
  view_max = max;
}

double ScalerLinear::first_tick() {
  // The first tick is view_min rounded down to the span's decade, so it can lie below view_min.
  const double start = floor_to_decade(view_min, view_max - view_min);
  walk_step_ = step;
  const double distance = view_max - start;
  if (finite_positive(step) && finite_positive(distance)) {
    constexpr double steps = max_ticks - 1;
    const double ratio = distance / step;
    // The step is multiplied by ceil(ratio / steps) so that the walk reaches view_max within
    // max_ticks values: a ratio 2.5 times steps triples the step. Where that overflows, it falls
    // back to distance / steps.
    if (ratio > steps) {
      const double widened = step * std::ceil(ratio / steps);
      walk_step_ = std::isfinite(widened) ? widened : distance / steps;
    }
  }
  return start_walk(start);
}

double ScalerLinear::next_tick() { return advance_walk(walk_step_); }

double ScalerLinear::set_transform(double pixels, double factor, double offset_px) {
  const double span = view_max - view_min;
  // Gives pixels per value unit; a zero span gives an infinite scale.
  scale = pixels * factor / span;
  offset = offset_px;
  return span;
}

double ScalerLinear::to_pixel(double v, double pixels, double k, double o) const {
  return ((v - view_min) * k / (view_max - view_min) + o) * pixels;
}

double ScalerLinear::to_screen(double v) const { return (v - view_min) * scale + offset; }

double ScalerLinear::length_to_pixel(double length, double pixels) const {
  return length * pixels / (view_max - view_min);
}

double ScalerLinear::to_value(double px, double pixels, double k, double o) const {
  return (px * k / pixels + o) * (view_max - view_min) + view_min;
}

double ScalerLinear::pixel_to_length(double px, double pixels) const { return (view_max - view_min) * (px / pixels); }

double ScalerLinear::tick_step(double pixels) const {
  const double span = view_max - view_min;
  if (!finite_positive(span)) return fallback_tick_step(view_max);

  // Worked example: span 10 at 500 pixels gives n 5, q 2, b c m 1, t 2 and g 5. s1 is 5, which
  // leaves only 2 ticks, so the step becomes the multiple of 2 at least 2, which is 2.
  const double wanted = ticks_per_pixel * pixels;
  const double n = std::isnan(wanted) ? min_wanted_ticks : std::clamp(wanted, min_wanted_ticks, max_wanted_ticks);
  const double q = span / n;
  const double b = std::pow(10.0, std::floor(std::log10(q)));
  const double c = std::min(b, 1.0);
  const double m = std::max(b, 1.0);
  const double t = std::trunc(q / c);
  const double g = std::trunc(5.0 * m);

  double result;
  const double s1 = multiple_at_least(t, g) * c;
  if (!(s1 >= 0.0)) {
    result = 5.0 * b;
  } else if (span / s1 >= n) {
    result = s1;
  } else {
    result = multiple_at_least(t, std::trunc(2.0 * m)) * c;
  }
  // Spans near the limits of doubles can round the step to 0 or infinity.
  return finite_positive(result) ? result : fallback_tick_step(view_max);
}

void ScalerLinear::autoscale(double pixels, bool auto_tick, bool auto_limits) {
  const double lo = data_min;
  const double hi = data_max;
  const double range = hi - lo;
  const bool flat = range == 0.0 || std::isnan(range);

  if (auto_limits) {
    // A flat or NaN range gets a view of hi ± 1 and a step of 1.
    if (flat) {
      view_min = hi - 1.0;
      view_max = hi + 1.0;
    } else {
      view_min = floor_to_decade(lo, range);
      view_max = hi;
    }
  }
  const double unshifted_min = view_min;
  if (auto_tick) step = flat ? 1.0 : tick_step(pixels);
  if (!auto_limits) return;

  // Example: data -3.7..6.3 at 500 pixels gives a view of -10..6.3 and a step of 4. Widening makes
  // it -14..10.3. With k 3 and h 2, the view becomes -16..8.3, so the grid point 2 lands on zero.
  view_max += step;
  view_min -= step;
  if (view_min * view_max < 0.0 && finite_positive(step)) {
    // The grid point unshifted_min + k * step nearest zero (ties towards the
    // larger k, k >= -1), found directly rather than by walking the grid.
    const double k = std::max(-1.0, std::floor(-unshifted_min / step + 0.5));
    // The widened view_min is the grid point at k = -1, which is why k never goes below -1.
    const double h = unshifted_min + k * step;
    if (std::isfinite(h)) {
      view_min -= h;
      view_max -= h;
    }
  }
}

// ---- ScalerLog10 ----------------------------------------------------------

void ScalerLog10::set_data_range(double min, double max) {
  data_min = at_least_log_min(min);
  data_max = at_least_log_min(max);
}

void ScalerLog10::set_view_range(double min, double max) {
  view_min = at_least_log_min(min);
  view_max = at_least_log_min(max);
}

double ScalerLog10::first_tick() {
  step = log_first_step;
  return start_walk(log_first_tick);
}

double ScalerLog10::next_tick() {
  // Once a tick lands on a decade, the step grows tenfold: 0.009, 0.010 (step 0.01), 0.02 … 0.1
  // (step 0.1), placing ticks at 1 to 9 times each decade. The tolerance absorbs the rounding of
  // repeated additions.
  const double v = advance_walk(step);
  const double l = std::log10(v);
  if (std::isfinite(l) && std::abs(l - std::trunc(l)) < log_decade_tolerance) step *= 10.0;
  return v;
}

double ScalerLog10::set_transform(double pixels, double factor, double offset_px) {
  const double low = std::log10(view_min);
  scale = pixels * factor / (std::log10(view_max) - low);
  offset = offset_px;
  // Returns the log of view_min rather than the span.
  return low;
}

double ScalerLog10::to_pixel(double v, double pixels, double k, double o) const {
  // Values below view_min, NaN included, map to pixel 0 instead of taking the log of a value
  // outside the view.
  if (!(v >= view_min)) return 0.0;
  const double low = std::log10(view_min);
  return ((std::log10(v) - low) * k / (std::log10(view_max) - low) + o) * pixels;
}

double ScalerLog10::to_screen(double v) const {
  if (!(v >= view_min)) return 0.0;
  return (std::log10(v) - std::log10(view_min)) * scale + offset;
}

double ScalerLog10::length_to_pixel(double length, double pixels) const {
  // The length is read as a ratio: 10 maps to the pixels of one decade.
  return std::log10(length) * pixels / (std::log10(view_max) - std::log10(view_min));
}

double ScalerLog10::to_value(double px, double pixels, double k, double o) const {
  const double low = std::log10(view_min);
  return std::pow(10.0, (std::log10(view_max) - low) * (px * k / pixels + o) + low);
}

double ScalerLog10::pixel_to_length(double px, double pixels) const {
  return std::pow(10.0, (std::log10(view_max) - std::log10(view_min)) * (px / pixels));
}

}  // namespace selkar::tb4::ch
