/*
 * Records every overridden chart call by name in calls, in call order, and keeps just enough state
 * to answer: the series list drives the side queries, and flags takes set and clear. Each drawing
 * slot also writes its own name as text through the painter, so tests can check both the order of
 * the slots and what reached the painter.
 */
#include "tests/support/mock_chart.h"

#include <algorithm>
#include <utility>

#include "ui/charts/painter.h"

namespace ombrix::test {

namespace ch = selkar::tb4::ch;

bool MockChart::has_side(int side) {
  calls.push_back("has_side");
  // Every series entry is dereferenced, so none may be null here.
  return std::any_of(series.begin(), series.end(),
                     [side](const auto& item) { return item->side == static_cast<std::uint64_t>(side); });
}

bool MockChart::all_right() {
  calls.push_back("all_right");
  // Side 0 counts as left: the result is true when no series is on it, including when the list is
  // empty.
  return std::none_of(series.begin(), series.end(), [](const auto& item) { return item->side == 0; });
}

bool MockChart::any_left() {
  calls.push_back("any_left");
  // The result is false for an empty list.
  return std::any_of(series.begin(), series.end(), [](const auto& item) { return item->side == 0; });
}

std::uint64_t MockChart::set_flag(std::uint64_t bits) {
  calls.push_back("set_flag");
  // There is no fit-group rule here, and if any requested bit is already set nothing is added; for
  // example, flags 0b01 with bits 0b11 stays 0b01.
  if ((flags & bits) == 0) flags |= bits;
  return flags;
}

void MockChart::clear_flag(std::uint64_t bits) {
  calls.push_back("clear_flag");
  flags &= ~bits;
}

void MockChart::add_series(std::shared_ptr<ch::dco_t> item) {
  calls.push_back("add_series");
  series.push_back(std::move(item));
}

void MockChart::remove_series_at(std::size_t index) {
  calls.push_back("remove_series_at");
  // An out-of-range index is still recorded but changes nothing; unlike FlagChart, no colors are
  // reassigned.
  if (index < series.size()) series.erase(series.begin() + static_cast<std::ptrdiff_t>(index));
}

void MockChart::write_script(trenka::sys::File&, bool, bool) { calls.push_back("write_script"); }
void MockChart::set_view_x(double, double) { calls.push_back("set_view_x"); }
void MockChart::zoom_x(double, double) { calls.push_back("zoom_x"); }
void MockChart::reset_view_x() { calls.push_back("reset_view_x"); }
void MockChart::prepare_frame(selkar::gfx::Painter& painter) { drawn(painter, "prepare_frame"); }
void MockChart::draw_series(selkar::gfx::Painter& painter) { drawn(painter, "draw_series"); }
void MockChart::draw_axis_x(selkar::gfx::Painter& painter) { drawn(painter, "draw_axis_x"); }
void MockChart::draw_axis_y(selkar::gfx::Painter& painter) { drawn(painter, "draw_axis_y"); }
void MockChart::draw_axis_z(selkar::gfx::Painter& painter) { drawn(painter, "draw_axis_z"); }
void MockChart::draw_labels_x(selkar::gfx::Painter& painter) { drawn(painter, "draw_labels_x"); }
void MockChart::draw_labels_y(selkar::gfx::Painter& painter) { drawn(painter, "draw_labels_y"); }
void MockChart::draw_labels_z(selkar::gfx::Painter& painter) { drawn(painter, "draw_labels_z"); }
void MockChart::calc_range_x() { calls.push_back("calc_range_x"); }
void MockChart::calc_range_y() { calls.push_back("calc_range_y"); }
void MockChart::calc_range_z() { calls.push_back("calc_range_z"); }

void MockChart::drawn(selkar::gfx::Painter& painter, const char* slot) {
  calls.push_back(slot);
  // Draws white text carrying the slot name at the origin, so each slot leaves one trace in the
  // painter's output.
  painter.text({1.0f, 1.0f, 1.0f, 1.0f}, 0.0, 0.0, slot);
}

}  // namespace ombrix::test
