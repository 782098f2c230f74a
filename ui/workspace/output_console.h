#pragma once
// The output console: everything the interpreter writes, from any thread.
//
//   append_stdout / append_stderr (any thread, under the lock):
//     stamp line after 10 s of silence -> NUL shown as "\x00" -> pending text
//   draw_output (main thread, once per frame):
//     swap the pending text out under the lock -> append it to the shown text
//     outside the lock (cut to the last 16 MB at a line start), index its new
//     lines -> measure the lines completed since the last frame -> the visible
//     lines: a read-only text box over them (the caret, selection and Ctrl+C
//     work there), kept in place while it is active; lines outside it are
//     drawn as plain text; Ctrl+A in the box selects the whole text, which
//     Ctrl+C then copies
//
// Writers only ever wait for a swap of two strings, never for a frame: a job
// holding the interpreter lock is not stalled by drawing. A frame costs the
// visible lines, not the whole text, and the view follows new output while
// it is scrolled to the end.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/spinlock.h"
#include "ui/charts/gfx.h"

struct ImGuiInputTextCallbackData;

namespace selkar::tb4 {

// The console's caret-follow state: the text box scrolls horizontally so that
// the caret stays in view with a margin of a fifth of the visible width.
struct caret_follow_t {
  int last_caret = 0;
  float visible_width = 0.0f;
  float wanted_scroll = 0.0f;
  bool scroll_request = false;
};

// The width in pixels of a piece of one line, rounded up to a whole pixel.
using text_width_t = std::function<float(std::string_view)>;

// One step of the caret follow for the caret at byte `caret` of `text`.
void follow_caret(caret_follow_t& state, std::string_view text, int caret, const text_width_t& width);

// What the console makes of output before it is shown: every NUL byte (the
// text box would end there) becomes the four characters "\x00".
void show_nul(std::string_view text, std::string& out);

// Cuts `text` to at most `limit` bytes, including one notice line, by dropping
// whole lines from the front; the first kept line is the one that starts at
// or after the cut. Returns the bytes removed from the front (0: unchanged).
// The notice is put in front when something was dropped.
std::size_t cut_front(std::string& text, std::size_t limit, std::string_view notice);

class Console {
 public:
  // A steady clock in nanoseconds.
  using clock_t = std::function<std::int64_t()>;

  // The console keeps at most this much text; when more arrives it cuts back
  // to `keep_bytes` so that the cut is not repeated for every line.
  static constexpr std::size_t max_bytes = std::size_t{16} << 20;
  static constexpr std::size_t keep_bytes = max_bytes - (std::size_t{1} << 20);
  // More than this much silence before an output puts a time stamp line.
  static constexpr std::int64_t stamp_gap_ns = 10'000'000'000;
  static constexpr std::string_view dropped_notice = "[earlier output was dropped: the console keeps its last 16 MB]\n";
  static constexpr std::string_view nul_placeholder = "\\x00";

  static std::int64_t steady_now_ns();

  explicit Console(clock_t clock = steady_now_ns);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Any thread.
  void append_stdout(std::string_view text);
  void append_stderr(std::string_view text);
  // Any thread: true once after output arrived since the last call.
  bool take_output_mark() { return output_mark_.exchange(false, std::memory_order_acq_rel); }

  // Main thread.
  // Replaces the whole text (the start-time line at initialisation).
  void set_text(std::string_view text);
  void clear();
  // The whole text to ImGui's clipboard (when the back end installed one).
  void copy();
  // One frame of the console in `region` (the main area of the workspace).
  void draw_output(const gfx::gto_t& region);
  // Not drawn this frame: no longer the focused text field.
  void release_focus();
  // The text as shown, with every output so far taken in.
  const std::string& text();
  // The widest complete line in the console font, whole pixels; kept up by
  // draw_output.
  float widest() const { return widest_; }
  const caret_follow_t& caret() const { return caret_; }
  // Lines of the shown text (the part after the last line feed is one).
  std::size_t line_count() const { return line_starts_.size(); }
  // The lines in the text box of the last frame, [first, end).
  std::size_t box_first() const { return box_first_; }
  std::size_t box_end() const { return box_end_; }
  // Ctrl+A in the box selected the whole text, and it still is.
  bool whole_text_selected() const { return select_all_; }

  // For a reader that holds the lock the way a frame's swap does (tests).
  trenka::spinlock::spinlock_t& lock() { return lock_; }

 private:
  void append(std::string_view trace_name, std::string_view text);
  // Lock held: the time stamp line when the gap since the last output is more
  // than stamp_gap_ns; never before the first output.
  void stamp_output();
  // Main thread: the pending output moves into the shown text.
  void take_pending();
  // Main thread, inside a frame with the console font pushed.
  void measure_new_lines();
  // Main thread: line starts of text_ from byte `from` on.
  void index_lines(std::size_t from);
  std::string_view line(std::size_t index) const;
  static int on_text_box(ImGuiInputTextCallbackData* data);
  // After the box: Ctrl+A there selects the whole text, Ctrl+C copies it.
  void select_whole_text();

  // Guarded by lock_.
  trenka::spinlock::spinlock_t lock_;
  std::string pending_;
  bool changed_ = true;
  bool output_seen_ = false;
  std::int64_t last_output_ns_ = 0;

  // Main thread only.
  std::string text_;
  std::string taken_;
  std::size_t measured_ = 0;  // text_ before this offset has been measured
  float widest_ = 0.0f;
  std::vector<std::uint32_t> line_starts_{0};
  // The lines [box_first_, box_end_) in the text box, and their text.
  std::size_t box_first_ = 0;
  std::size_t box_end_ = 0;
  std::string box_text_;
  bool box_active_ = false;
  bool at_end_ = true;  // scrolled to the last line in the last frame
  bool box_all_selected_ = false;  // the box's selection covers all of it
  bool select_all_ = false;        // the whole text is selected
  caret_follow_t caret_;
  bool focused_ = false;

  clock_t clock_;
  std::atomic<bool> output_mark_{false};
};

}  // namespace selkar::tb4
