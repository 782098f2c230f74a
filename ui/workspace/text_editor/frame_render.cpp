// One frame of the script editor:
//
//   render: child window "##pyedit"
//     -> handle_keyboard (focused only) -> handle_mouse (hovered only)
//     -> colourise_step (and more frames while lines wait to be coloured)
//     -> draw_body: palette, gutter, selection, current line, cursor,
//        line numbers, coloured runs, tooltip, scroll extent, scrolling
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/shell/redraw.h"
#include "ui/shell/theme.h"
#include "ui/workspace/text_editor/frame_rules.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

namespace {

// Fixed marker colours in 0xAABBGGRR, taken from no palette, so they look the same in every theme.
constexpr ImU32 tab_marker_colour = 0x90909090;
constexpr ImU32 space_marker_colour = 0x80808080;
constexpr float space_dot_radius = 1.5f;
constexpr float scroll_extent_pad = 2.0f;

// The pixel width of one space in the current font at its current size.
float space_width() { return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, -1.0f, " ").x; }

// Tab stops fall every tab_size spaces: a 7 px space gives 28 px stops.
float tab_stop_px() { return TextEditor::tab_size * space_width(); }

// A null end measures up to the NUL terminator.
float text_width(const char* begin, const char* end) {
  return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, -1.0f, begin, end).x;
}

// The base palette of the live theme.
const TextEditor::palette_t& base_palette() {
  // The applied theme palette is used when any of its entries is non-zero. When every entry is
  // zero, the palette of the live theme index is used instead.
  const bool applied =
      std::any_of(theme::editor_palette.begin(), theme::editor_palette.end(), [](ImU32 c) { return c != 0; });
  return applied ? theme::editor_palette : theme::editor_palette_of(theme::live_index());
}

}  // namespace

// within_render_ is true during the frame, so ensure_cursor_visible called from the handlers sets
// scroll_in_frame_, and draw_body serves it in the same frame. The style pops run in the reverse
// order of the pushes.
void TextEditor::render(const ImVec2& size) {
  within_render_ = true;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(palette_[colour_background]));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::BeginChild("##pyedit", size, true,
                    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNavInputs |
                        ImGuiWindowFlags_NoNavFocus);
  // The measures of this frame's font, before the mouse maps positions.
  char_advance_ = text_width("#", nullptr);
  // ItemSpacing was pushed to zero above, so the line height is the font size times line_spacing_:
  // a 16 px font gives 16 px lines. It is set before the handlers because the page step and
  // screen_to_coord divide by it.
  line_height_ = (ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y) * line_spacing_;
  handle_keyboard();
  ImGui::PushAllowKeyboardFocus(true);
  handle_mouse();
  // Colouring runs before drawing, so lines coloured in this step show in this frame.
  colourise_step();
  // Colouring runs on drawn frames only: ask for the next while lines wait.
  if (!recolour_.empty() || recolour_.comment_pass) raise_frames_2();
  draw_body();
  ImGui::PopAllowKeyboardFocus();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  within_render_ = false;
}

// Walks the characters before at, adding the measured width of each multi-byte character as one
// string and moving each tab to its next stop. A line out of range gives 0.
float TextEditor::text_distance_to_line_start(coord_t at) const {
  if (at.line < 0 || at.line >= line_count()) return 0.0f;
  const line_t& line = lines_[static_cast<std::size_t>(at.line)];
  const auto stop = static_cast<std::size_t>(std::max(0, char_index(at)));
  const float tab = tab_stop_px();
  float x = 0.0f;
  char bytes[8];
  for (std::size_t i = 0; i < std::min(stop, line.size());) {
    const auto next = static_cast<std::size_t>(char_end(at.line, static_cast<int>(i)));
    if (line[i].byte == '\t') {
      // tab_end looks one pixel ahead: with 28 px stops a tab at x = 27 ends at 56, not 28, so a
      // tab never gets a 1 px width.
      x = frame::tab_end(x, tab);
    } else {
      for (std::size_t k = i; k < next; ++k) bytes[k - i] = static_cast<char>(line[k].byte);
      x += text_width(bytes, bytes + (next - i));
    }
    i = next;
  }
  return x;
}

TextEditor::coord_t TextEditor::screen_to_coord(float x, float y) const {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  coord_t at;
  // The line comes from y by floor division relative to the content origin, which moves with the
  // scroll. Lines past the end keep column 0 and are clamped below.
  at.line = line_height_ > 0.0f ? std::max(0, static_cast<int>(std::floor((y - origin.y) / line_height_))) : 0;
  if (at.line < line_count()) {
    const line_t& line = lines_[static_cast<std::size_t>(at.line)];
    const float mouse_x = x - origin.x - text_start_;
    const float tab = tab_stop_px();
    float pen = 0.0f;
    std::size_t i = 0;
    char bytes[8];
    while (i < line.size()) {
      const auto next = static_cast<std::size_t>(char_end(at.line, static_cast<int>(i)));
      float width;
      if (line[i].byte == '\t') {
        width = frame::tab_end(pen, tab) - pen;
      } else {
        for (std::size_t k = i; k < next; ++k) bytes[k - i] = static_cast<char>(line[k].byte);
        width = text_width(bytes, bytes + (next - i));
      }
      // Stops at the first character whose midpoint lies right of the mouse. With 7 px characters
      // and mouse_x = 10, the first test (10 <= 3.5) fails and the second (10 <= 10.5) holds, so
      // the cursor goes to index 1: a click on a character's right half lands after it.
      if (mouse_x <= pen + width / 2.0f) break;
      pen += width;
      i = next;
    }
    at.column = char_column(at.line, static_cast<int>(i));
  }
  return clamp_coord(at);
}

std::string TextEditor::word_at(coord_t at) const {
  const coord_t start = word_start(at);
  const coord_t end = word_end(at);
  // Empty when the word bounds lie on different lines or outside the text.
  if (start.line != end.line || start.line < 0 || start.line >= line_count()) return {};
  const int from = char_index(start);
  const int to = char_index(end);
  const line_t& line = lines_[static_cast<std::size_t>(start.line)];
  std::string word;
  for (int i = from; i < to && i < static_cast<int>(line.size()); ++i) word += static_cast<char>(line[i].byte);
  return word;
}

void TextEditor::scroll_cursor_into_view() {
  const coord_t at = cursor();
  if (const auto y = frame::scroll_y_for(at.line, ImGui::GetScrollY(), ImGui::GetWindowHeight(), line_height_))
    ImGui::SetScrollY(*y);
  // The horizontal target includes the gutter, because the scroll covers the line numbers as well.
  const float x = text_start_ + text_distance_to_line_start(at);
  if (const auto sx = frame::scroll_x_for(x, ImGui::GetScrollX(), ImGui::GetWindowWidth(), char_advance_))
    ImGui::SetScrollX(*sx);
}

void TextEditor::draw_body() {
  // The palette is rebuilt from the theme every frame, scaled by the style's alpha. A pending
  // scroll to the top runs before the zero-height check below.
  palette_ = active_palette(base_palette(), ImGui::GetStyle().Alpha);
  if (scroll_to_top_) {
    scroll_to_top_ = false;
    ImGui::SetScrollX(0.0f);
    ImGui::SetScrollY(0.0f);
  }

  if (line_height_ <= 0.0f) return;  // a font of size 0 draws nothing

  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float scroll_y = ImGui::GetScrollY();
  const float window_h = ImGui::GetWindowHeight();
  const float window_w = ImGui::GetWindowWidth();
  char number[32];
  // The gutter width comes from the line count as text, so it grows when the count gains a digit,
  // as from 99 to 100 lines.
  std::snprintf(number, sizeof number, " %d ", line_count());
  text_start_ = left_margin_ + text_width(number, nullptr);

  const float space = space_width();
  const float tab = tab_stop_px();
  const int first = std::max(0, static_cast<int>(std::floor(scroll_y / line_height_)));
  const int last = std::min(line_count() - 1, static_cast<int>(std::floor((scroll_y + window_h) / line_height_)));
  const coord_t cur = cursor();
  const coord_t sel_start = clamp_coord(state_.selection_start);
  const coord_t sel_end = clamp_coord(state_.selection_end);
  const std::int64_t now = now_ms();
  std::string& run = run_;  // kept between frames: an idle frame allocates nothing

  for (int l = first; l <= last; ++l) {
    const line_t& line = lines_[static_cast<std::size_t>(l)];
    const ImVec2 line_pos(origin.x, origin.y + static_cast<float>(l) * line_height_);
    const ImVec2 text_pos(line_pos.x + text_start_, line_pos.y);
    const coord_t line_start{l, 0};
    const coord_t line_end{l, line_max_column(l)};

    // Selection; past the line's end one advance shows the line break.
    float sel_from = -1.0f;
    float sel_to = -1.0f;
    if (sel_start <= line_end) sel_from = sel_start > line_start ? text_distance_to_line_start(sel_start) : 0.0f;
    if (sel_end > line_start)
      sel_to = text_distance_to_line_start(sel_end < line_end ? sel_end : line_end) +
               (sel_end > line_end ? char_advance_ : 0.0f);
    if (sel_from >= 0.0f && sel_to >= 0.0f && sel_from < sel_to)
      draw->AddRectFilled(ImVec2(text_pos.x + sel_from, line_pos.y),
                          ImVec2(text_pos.x + sel_to, line_pos.y + line_height_), palette_[colour_selection]);

    if (l == cur.line) {
      const ImVec2 a = line_pos;
      // The highlight covers the wider of the visible width and the widest line seen, so it still
      // fills the row after scrolling right.
      const ImVec2 b(origin.x + std::max(window_w + ImGui::GetScrollX(), widest_line_), line_pos.y + line_height_);
      if (!has_selection()) {
        draw->AddRectFilled(a, b, palette_[focused_ ? colour_current_line_focused : colour_current_line]);
        // The top byte is the alpha; a fully transparent edge colour skips the outline call.
        if ((palette_[colour_current_line_edge] >> 24) != 0) draw->AddRect(a, b, palette_[colour_current_line_edge]);
      }
      if (focused_) {
        const std::int64_t since = now - blink_start_ms_;
        // The cursor is hidden for the first 400 ms and shown until 800 ms, when the clock
        // restarts. The clock advances only while the editor is focused and its line is drawn.
        if (frame::cursor_visible(since)) {
          const float cx = text_distance_to_line_start(cur);
          float width = 1.0f;
          // In overwrite mode the cursor covers the character under it: to the next stop for a
          // tab, the measured width for other characters, and 1 px at the line's end.
          if (overwrite_) {
            const int index = char_index(cur);
            if (index < static_cast<int>(line.size())) {
              if (line[static_cast<std::size_t>(index)].byte == '\t') {
                width = frame::tab_end(cx, tab) - cx;
              } else {
                const auto next = static_cast<std::size_t>(char_end(l, index));
                for (std::size_t k = static_cast<std::size_t>(index); k < next; ++k)
                  run += static_cast<char>(line[k].byte);
                width = text_width(run.data(), run.data() + run.size());
                run.clear();
              }
            }
          }
          draw->AddRectFilled(ImVec2(text_pos.x + cx, line_pos.y),
                              ImVec2(text_pos.x + cx + width, line_pos.y + line_height_), palette_[colour_cursor]);
        }
        if (frame::blink_restarts(since)) blink_start_ms_ = now;
      }
    }

    if ((palette_[colour_line_number] >> 24) != 0) {
      // The two trailing spaces keep the number, right-aligned to text_start_, clear of the text.
      std::snprintf(number, sizeof number, "%d  ", l + 1);
      const float w = text_width(number, nullptr);
      draw->AddText(ImVec2(line_pos.x + text_start_ - w, line_pos.y), palette_[colour_line_number], number);
    }

    // Runs of one colour; a run ends where the colour changes, before a tab
    // or a space, and at the line's end.
    float pen = 0.0f;
    ImU32 run_colour = 0;
    const auto flush = [&] {
      if (run.empty()) return;
      draw->AddText(font, font_size, ImVec2(text_pos.x + pen, text_pos.y), run_colour, run.data(),
                    run.data() + run.size());
      pen += text_width(run.data(), run.data() + run.size());
      run.clear();
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::uint8_t byte = line[i].byte;
      const ImU32 colour = glyph_colour(line[i], palette_);
      // For "ab c", with a and b the same colour, "ab" is flushed at the space. The space moves
      // the pen by its own width, and c starts a new run.
      if (byte == '\t' || byte == ' ' || (colour != run_colour && !run.empty())) flush();
      run_colour = colour;
      if (byte == '\t') {
        const float end = frame::tab_end(pen, tab);
        if (show_whitespace_) {
          const float y = text_pos.y + font_size * 0.5f;
          const float x1 = text_pos.x + pen + 1.0f;
          const float x2 = text_pos.x + end - 1.0f;
          draw->AddLine(ImVec2(x1, y), ImVec2(x2, y), tab_marker_colour);
          draw->AddLine(ImVec2(x2, y), ImVec2(x2 - font_size * 0.2f, y - font_size * 0.2f), tab_marker_colour);
          draw->AddLine(ImVec2(x2, y), ImVec2(x2 - font_size * 0.2f, y + font_size * 0.2f), tab_marker_colour);
        }
        pen = end;
      } else if (byte == ' ') {
        if (show_whitespace_)
          draw->AddCircleFilled(ImVec2(text_pos.x + pen + space * 0.5f, text_pos.y + font_size * 0.5f),
                                space_dot_radius, space_marker_colour, 4);
        pen += space;
      } else {
        run += static_cast<char>(byte);
      }
    }
    flush();
    // widest_line_ only grows, and only from drawn lines; set_text resets it.
    widest_line_ = std::max(widest_line_, pen + text_start_);
  }

  // The declaration of the known word under the mouse.
  if (ImGui::IsMousePosValid() && ImGui::IsWindowHovered()) {
    const ImVec2 mouse = ImGui::GetMousePos();
    const std::string word = word_at(screen_to_coord(mouse.x, mouse.y));
    const std::string* declaration = nullptr;
    if (const auto it = language_.identifiers.find(word); it != language_.identifiers.end()) {
      declaration = &it->second;
    } else if (const auto pre = language_.preprocessor_identifiers.find(word);
               pre != language_.preprocessor_identifiers.end()) {
      declaration = &pre->second;
    }
    if (declaration != nullptr) ImGui::SetTooltip("%s", declaration->c_str());
  }

  // The dummy item sets the content size, so the scrollbars cover every line and the widest line
  // plus a small pad.
  ImGui::Dummy(ImVec2(widest_line_ + scroll_extent_pad, static_cast<float>(line_count()) * line_height_));

  // A request from inside the frame only scrolls. A request from outside the frame also focuses
  // the editor's window.
  if (scroll_in_frame_) {
    scroll_in_frame_ = false;
    scroll_cursor_into_view();
  }
  if (scroll_to_cursor_) {
    scroll_to_cursor_ = false;
    scroll_cursor_into_view();
    ImGui::SetWindowFocus();
  }
}

}  // namespace selkar::widgets
