#pragma once
// The 2D charts that draw series of their own making from the series the user
// added (the sources): the cross plot pairs sources two by two in time; the
// cross-correlation chart correlates every later source against the first.
// Both zoom by value (the x axis is not time).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ui/charts/chart2d.h"

namespace selkar::tb4::ch {

class Chart2DCross : public Chart2D {
 public:
  explicit Chart2DCross(std::uint64_t key);

  // Every second source makes a displayed series "<second> → <first>".
  void add_series(std::shared_ptr<dco_t> item) override;
  // Displayed series i with its sources 2i and 2i + 1.
  void remove_series_at(std::size_t index) override;
  // Pairs each pair of sources in the window; a pair with no match keeps its
  // previous data.
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void draw_series(gfx::Painter& painter) override;
};

class Chart2DXCorr : public Chart2D {
 public:
  explicit Chart2DXCorr(std::uint64_t key);

  // From the second source on, a displayed series "<source> → <reference>".
  void add_series(std::shared_ptr<dco_t> item) override;
  // Displayed series i with source i + 1; the reference stays.
  void remove_series_at(std::size_t index) override;
  void set_view_x(double a, double b) override;
  void zoom_x(double a, double b) override;
  void draw_series(gfx::Painter& painter) override;
};

}  // namespace selkar::tb4::ch
