#pragma once
// The script editor's frame rules in pixels and milliseconds, apart from the
// GUI library: tab stops, the page step, the cursor blink and the scrolling
// that keeps the cursor in view.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace selkar::widgets::frame {

// Cursor blink: hidden for the first half of each period, then shown; the
// clock restarts once a whole period has passed.
inline constexpr std::int64_t blink_hidden_ms = 400;
inline constexpr std::int64_t blink_period_ms = 800;
inline constexpr bool cursor_visible(std::int64_t since_clock_ms) { return since_clock_ms > blink_hidden_ms; }
inline constexpr bool blink_restarts(std::int64_t since_clock_ms) { return since_clock_ms > blink_period_ms; }

// Where a tab starting at x ends, with tab stops every `stop` pixels.
inline float tab_end(float x, float stop) { return (std::floor((x + 1.0f) / stop) + 1.0f) * stop; }

// Lines Page Up / Page Down move: the window's height less 20 pixels in
// lines, less 4, and at least one.
inline constexpr float page_margin_px = 20.0f;
inline constexpr int page_keep_lines = 4;
inline int page_lines(float window_height, float line_height) {
  if (line_height <= 0.0f) return 1;
  return std::max(1, static_cast<int>(std::floor((window_height - page_margin_px) / line_height)) - page_keep_lines);
}

// The vertical scroll that keeps one line above the cursor and four below it
// in view; nothing when the cursor line is in view already.
inline constexpr int lines_kept_above = 1;
inline constexpr int lines_kept_below = 4;
inline std::optional<float> scroll_y_for(int cursor_line, float scroll_y, float window_height, float line_height) {
  if (line_height <= 0.0f) return std::nullopt;
  const int top = static_cast<int>(std::ceil(scroll_y / line_height));
  const int bottom = static_cast<int>(std::ceil((scroll_y + window_height) / line_height));
  if (cursor_line < top + lines_kept_above)
    return std::max(0.0f, static_cast<float>(cursor_line - lines_kept_above) * line_height);
  if (cursor_line > bottom - lines_kept_below)
    return std::max(0.0f, static_cast<float>(cursor_line + lines_kept_below) * line_height - window_height);
  return std::nullopt;
}

// The horizontal scroll that keeps four character advances free on either
// side of the cursor at x (pixels from the window's left edge, unscrolled).
inline constexpr float advances_kept = 4.0f;
inline std::optional<float> scroll_x_for(float cursor_x, float scroll_x, float window_width, float advance) {
  const float margin = advances_kept * advance;
  if (cursor_x < scroll_x + margin) return std::max(0.0f, cursor_x - margin);
  if (cursor_x > scroll_x + window_width - margin) return std::max(0.0f, cursor_x + margin - window_width);
  return std::nullopt;
}

}  // namespace selkar::widgets::frame
