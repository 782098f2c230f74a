#pragma once
// Axis scalers: map one chart axis between data values and pixels and walk its
// tick values. The linear scaler also picks automatic view limits and a tick
// step; the logarithmic one serves the frequency axes of the Bode charts.
//
// A range with minimum above maximum (1e100 / -1e100) means "not yet known".
//
// Tick walks: `first_tick`, then `next_tick` until the value passes the view
// maximum. A walk yields at most `max_ticks` values and ends as soon as the
// cursor stops advancing (a step below the spacing of doubles at the view's
// magnitude, or a step that is not positive); an ended walk returns +infinity,
// which is past every view maximum.

namespace selkar::tb4::ch {

// a floored to the decade of span: floor(a / c) * c with c = 10^floor(log10(span)).
// A span that is not finite and positive, or a result that is not finite, gives a.
double floor_to_decade(double a, double span);

class Scaler {
 public:
  static constexpr int max_ticks = 1000;
  static constexpr double unknown_min = 1e100;
  static constexpr double unknown_max = -1e100;

  explicit Scaler(double tick_step) : step(tick_step) {}
  virtual ~Scaler() = default;

  virtual void set_data_range(double min, double max) = 0;
  virtual void set_view_range(double min, double max) = 0;
  virtual double first_tick() = 0;
  virtual double next_tick() = 0;
  // Stores scale and offset for `to_screen`.
  virtual double set_transform(double pixels, double factor, double offset) = 0;
  // k = 1, o = 0 for x (left to right); k = -1, o = 1 for y (upwards).
  virtual double to_pixel(double v, double pixels, double k, double o) const = 0;
  virtual double to_screen(double v) const = 0;
  virtual double length_to_pixel(double length, double pixels) const = 0;
  virtual double to_value(double px, double pixels, double k, double o) const = 0;
  virtual double pixel_to_length(double px, double pixels) const = 0;

  // The data minimum and maximum are both finite numbers.
  bool valid() const;

  double data_min = unknown_min;
  double data_max = unknown_max;
  double view_min = unknown_min;
  double view_max = unknown_max;
  double step = 0.0;
  double cursor = 0.0;  // the last tick returned
  double scale = 1.0;   // pixels per unit, from set_transform
  double offset = 0.0;  // pixels, from set_transform

 protected:
  // cursor = start, counting the first tick; returns it.
  double start_walk(double start);
  // cursor += by; +infinity once the walk is over.
  double advance_walk(double by);

 private:
  int walk_count_ = 0;
};

class ScalerLinear : public Scaler {
 public:
  using Scaler::Scaler;

  void set_data_range(double min, double max) override;
  void set_view_range(double min, double max) override;
  // The first tick is the view minimum floored to the decade of the span. A
  // step so small that the view would need more than `max_ticks` ticks walks
  // at the smallest multiple of itself that fits (the stored step is kept).
  double first_tick() override;
  double next_tick() override;
  double set_transform(double pixels, double factor, double offset) override;
  double to_pixel(double v, double pixels, double k, double o) const override;
  double to_screen(double v) const override;
  double length_to_pixel(double length, double pixels) const override;
  double to_value(double px, double pixels, double k, double o) const override;
  double pixel_to_length(double px, double pixels) const override;

  // A round step giving about pixels / 100 ticks (1 to 20) over the view.
  double tick_step(double pixels) const;
  // Automatic view limits (one step of margin, zero on the grid when the view
  // spans it) and tick step from the data range.
  void autoscale(double pixels, bool auto_tick, bool auto_limits);

 private:
  double walk_step_ = 0.0;
};

// Values not above 0.01 are stored as 0.01. Lengths are converted through
// their logarithm like positions.
class ScalerLog10 : public Scaler {
 public:
  static constexpr double min_value = 0.01;

  using Scaler::Scaler;

  void set_data_range(double min, double max) override;
  void set_view_range(double min, double max) override;
  // 0.009, 0.010, 0.02 ... 0.09, 0.1, 0.2 ...: the step grows tenfold at each
  // power of ten, whatever the view.
  double first_tick() override;
  double next_tick() override;
  double set_transform(double pixels, double factor, double offset) override;
  double to_pixel(double v, double pixels, double k, double o) const override;
  double to_screen(double v) const override;
  double length_to_pixel(double length, double pixels) const override;
  double to_value(double px, double pixels, double k, double o) const override;
  double pixel_to_length(double px, double pixels) const override;
};

}  // namespace selkar::tb4::ch
