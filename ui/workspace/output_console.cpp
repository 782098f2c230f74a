#include "ui/workspace/output_console.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "base/services/utc.h"
#include "ui/shell/fonts.h"
#include "ui/shell/metrics.h"
#include "ui/shell/trace.h"
#include "ui/shell/trackers.h"

namespace selkar::tb4 {
namespace {

constexpr float caret_margin = 0.2f;
// Widths are whole pixels, rounded up (a width of exactly n stays n).
constexpr float round_up_part = 0.99999f;

float whole_pixels(float width) { return std::trunc(width + round_up_part); }

float font_width(std::string_view text) {
  if (text.empty()) return 0.0f;
  return whole_pixels(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
}

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

void follow_caret(caret_follow_t& state, std::string_view text, int caret, const text_width_t& width) {
  if (caret == state.last_caret) return;
  const std::size_t at = std::min(static_cast<std::size_t>(std::max(caret, 0)), text.size());
  const std::size_t newline = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
  const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
  const float cx = at == line_start ? 0.0f : width(text.substr(line_start, at - line_start));
  const float margin = caret_margin * state.visible_width;
  if (cx < state.wanted_scroll) {
    state.wanted_scroll = std::max(cx - margin, 0.0f);
    state.scroll_request = true;
  } else if (state.wanted_scroll <= cx - state.visible_width) {
    state.wanted_scroll = cx - state.visible_width + margin;
    state.scroll_request = true;
  }
  state.last_caret = caret;
}

void show_nul(std::string_view text, std::string& out) {
  for (std::size_t from = 0;;) {
    const std::size_t nul = text.find('\0', from);
    if (nul == std::string_view::npos) {
      out.append(text.substr(from));
      return;
    }
    out.append(text.substr(from, nul - from));
    out.append(Console::nul_placeholder);
    from = nul + 1;
  }
}

std::size_t cut_front(std::string& text, std::size_t limit, std::string_view notice) {
  if (text.size() <= limit) return 0;
  const std::size_t room = limit > notice.size() ? limit - notice.size() : 0;
  std::size_t start = text.size() - room;
  if (text[start - 1] != '\n') {
    const std::size_t newline = text.find('\n', start);
    if (newline != std::string::npos) {
      start = newline + 1;
    } else {
      // One line longer than the limit: cut inside it, at a character start.
      while (start < text.size() && continuation_byte(text[start])) ++start;
    }
  }
  text.replace(0, start, notice);
  return start;
}

std::int64_t Console::steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Console::Console(clock_t clock) : clock_(std::move(clock)) {}

void Console::append_stdout(std::string_view text) { append("append_stdout", text); }

void Console::append_stderr(std::string_view text) { append("append_stderr", text); }

void Console::append(std::string_view trace_name, std::string_view text) {
  trace_t trace(trace_name);
  std::string shown;
  if (text.find('\0') != std::string_view::npos) {
    show_nul(text, shown);
    text = shown;
  }
  {
    std::lock_guard guard(lock_);
    stamp_output();
    pending_.append(text);
    // Nobody may be drawing the console: the waiting text is kept to the same
    // limit as the shown one.
    if (pending_.size() > max_bytes) cut_front(pending_, keep_bytes, dropped_notice);
    changed_ = true;
  }
  output_mark_.store(true, std::memory_order_release);
}

void Console::stamp_output() {
  const std::int64_t now = clock_();
  if (output_seen_ && now - last_output_ns_ > stamp_gap_ns) {
    pending_ += '\n';
    pending_ += trenka::utc::now_as_str_00();
    pending_ += '\n';
  }
  output_seen_ = true;
  last_output_ns_ = now;
}

void Console::take_pending() {
  {
    std::lock_guard guard(lock_);
    if (!changed_) return;
    changed_ = false;
    taken_.clear();
    std::swap(taken_, pending_);
  }
  const std::size_t old_size = text_.size();
  text_.append(taken_);
  index_lines(old_size);
  if (text_.size() > max_bytes) {
    const std::size_t removed = cut_front(text_, keep_bytes, dropped_notice);
    measured_ = measured_ > removed ? measured_ - removed + dropped_notice.size() : 0;
    // Lines from the cut on keep their starts, moved; the notice is line 0.
    const auto kept = std::lower_bound(line_starts_.begin(), line_starts_.end(), removed);
    const auto dropped = static_cast<std::size_t>(kept - line_starts_.begin());
    const auto moved = static_cast<std::uint32_t>(dropped_notice.size());
    for (auto it = kept; it != line_starts_.end(); ++it) *it = *it - static_cast<std::uint32_t>(removed) + moved;
    const bool cut_in_a_line = kept == line_starts_.end() || *kept != moved;
    line_starts_.erase(line_starts_.begin(), kept);
    line_starts_.insert(line_starts_.begin(), 0);
    // A line cut inside starts right after the notice.
    if (cut_in_a_line) line_starts_.insert(line_starts_.begin() + 1, moved);
    // A box kept in place follows its lines, as far as they are still there.
    box_first_ = box_first_ >= dropped ? box_first_ - dropped + 1 : 0;
    box_end_ = box_end_ >= dropped ? box_end_ - dropped + 1 : 0;
  }
  // The swapped-out buffer goes back as the next pending one, so a steady
  // trickle of output allocates nothing.
  taken_.clear();
  std::lock_guard guard(lock_);
  if (pending_.empty()) std::swap(taken_, pending_);
}

const std::string& Console::text() {
  take_pending();
  return text_;
}

void Console::set_text(std::string_view text) {
  {
    std::lock_guard guard(lock_);
    pending_.clear();
    changed_ = true;
  }
  text_.assign(text);
  measured_ = 0;
  widest_ = 0.0f;
  line_starts_.assign(1, 0);
  index_lines(0);
  box_first_ = box_end_ = 0;
}

void Console::clear() {
  trace_t trace("clear");
  set_text({});
}

void Console::copy() {
  trace_t trace("copy");
  take_pending();
  if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().SetClipboardTextFn != nullptr)
    ImGui::SetClipboardText(text_.c_str());
}

void Console::measure_new_lines() {
  // Only complete lines are measured; the part after the last line feed waits
  // for its end.
  const std::size_t last = text_.rfind('\n');
  if (last == std::string::npos || last < measured_) return;
  const std::string_view text(text_);
  for (std::size_t from = measured_; from <= last;) {
    const std::size_t end = text.find('\n', from);
    widest_ = std::max(widest_, font_width(text.substr(from, end - from)));
    from = end + 1;
  }
  measured_ = last + 1;
}

void Console::index_lines(std::size_t from) {
  const char* begin = text_.data();
  const char* end = begin + text_.size();
  for (const char* at = begin + from; at < end;) {
    const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (newline == nullptr) break;
    at = static_cast<const char*>(newline) + 1;
    line_starts_.push_back(static_cast<std::uint32_t>(at - begin));
  }
}

std::string_view Console::line(std::size_t index) const {
  const std::size_t start = line_starts_[index];
  const std::size_t stop = index + 1 < line_starts_.size() ? line_starts_[index + 1] - 1 : text_.size();
  return std::string_view(text_).substr(start, stop - start);
}

void Console::release_focus() { widgets::drop_focus(focused_, this); }

void Console::select_whole_text() {
  // The box holds the visible lines only: select all there stands for the
  // whole text, and copying it then copies the whole text (after the box has
  // copied its own lines).
  const ImGuiIO& io = ImGui::GetIO();
  const bool shortcut = io.KeyCtrl && !io.KeyShift && !io.KeyAlt;
  if (box_active_ && shortcut && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false)) select_all_ = true;
  if (!box_active_ || !box_all_selected_) select_all_ = false;
  if (select_all_ && shortcut && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) copy();
}

int Console::on_text_box(ImGuiInputTextCallbackData* data) {
  auto& console = *static_cast<Console*>(data->UserData);
  console.box_all_selected_ = data->BufTextLen > 0 && std::min(data->SelectionStart, data->SelectionEnd) == 0 &&
                              std::max(data->SelectionStart, data->SelectionEnd) == data->BufTextLen;
  follow_caret(console.caret_, std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)), data->CursorPos,
               font_width);
  return 0;
}

void Console::draw_output(const gfx::gto_t& region) {
  const std::size_t lines_before = line_starts_.size();
  take_pending();
  Fonts::push(Fonts::mono, metrics::font_large);
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::SetCursorScreenPos(ImVec2(region.screen_x, region.screen_y));
  ImGui::BeginChild("Output", ImVec2(region.width, region.height), true, ImGuiWindowFlags_HorizontalScrollbar);
  measure_new_lines();
  caret_.visible_width = ImGui::GetWindowWidth() - style.ScrollbarSize;
  // As wide as the widest line, at least the room there is: no scroll bar
  // while every line fits.
  const float width = std::max(widest_, ImGui::GetContentRegionAvail().x);
  const float line_height = ImGui::GetFontSize();
  const std::size_t count = line_starts_.size();
  // New output scrolls the view to the end when it was there, unless the
  // user is in the box (selecting, copying).
  if (at_end_ && !box_active_ && count != lines_before) ImGui::SetScrollY(static_cast<float>(count) * line_height);

  // The visible lines.
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float top = ImGui::GetScrollY();
  const auto first = std::min(count, static_cast<std::size_t>(std::max(top / line_height, 0.0f)));
  const auto end = std::min(count, first + static_cast<std::size_t>(ImGui::GetWindowHeight() / line_height) + 2);
  if (!box_active_ || box_first_ >= count) {
    box_first_ = first;
    box_end_ = end;
  }
  box_end_ = std::min(box_end_, count);

  // Lines outside the box (only while it is kept in place), marked as
  // selected while the whole text is.
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImU32 selected = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
  for (std::size_t i = first; i < end; ++i) {
    if (i >= box_first_ && i < box_end_) continue;
    const std::string_view text = line(i);
    const ImVec2 at(origin.x, origin.y + static_cast<float>(i) * line_height);
    if (select_all_)
      list->AddRectFilled(at, ImVec2(at.x + std::max(font_width(text), line_height * 0.5f), at.y + line_height),
                          selected);
    list->AddText(at, colour, text.data(), text.data() + text.size());
  }

  // The box: its own copy of its lines, so it ends where they end.
  box_text_.clear();
  if (box_end_ > box_first_) {
    const std::size_t from = line_starts_[box_first_];
    const std::size_t to = box_end_ < count ? line_starts_[box_end_] - 1 : text_.size();
    box_text_.append(text_, from, to - from);
  }
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(box_first_) * line_height));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  const ImVec2 size(width, static_cast<float>(std::max<std::size_t>(box_end_ - box_first_, 1)) * line_height);
  // Read-only: ImGui never writes the buffer.
  ImGui::InputTextMultiline("##pyout", box_text_.data(), box_text_.size() + 1, size,
                            ImGuiInputTextFlags_ReadOnly | ImGuiInputTextFlags_NoUndoRedo |
                                ImGuiInputTextFlags_NoHorizontalScroll | ImGuiInputTextFlags_CallbackAlways,
                            &Console::on_text_box, this);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  box_active_ = ImGui::IsItemActive();
  widgets::track_focus(focused_, this);
  select_whole_text();

  // The content: every line, as wide as the widest.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + static_cast<float>(count) * line_height));
  ImGui::Dummy(ImVec2(width, 0.0f));
  if (caret_.scroll_request) {
    ImGui::SetScrollX(caret_.wanted_scroll);
    caret_.scroll_request = false;
  }
  at_end_ = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
  ImGui::EndChild();
  ImGui::PopFont();
}
}  // namespace selkar::tb4
