#pragma once
// Key, mouse-button and character events of the window, handed to ImGui frame
// by frame. ImGui polls key and button state once a frame, so a press and its
// release inside one turn of the loop would vanish. Each frame takes the
// longest run of queued events, in order, in which
//   - no key or button changes twice: a press stays down for a frame and its
//     release comes the next;
//   - every key or button change is seen with its own modifiers: the run ends
//     where the modifiers change after one;
//   - characters and presses keep their order whichever a widget reads first
//     in a frame (ImGui's text fields read characters first, the script
//     editor keys): no character follows a key or button change, and no key
//     or button press follows a character;
//   - every button change is seen where it happened: one elsewhere than the
//     frame's mouse ends the run, and a frame that would start with it only
//     moves the mouse there (ImGui hovers an item a frame before it clicks it);
//   - files dropped on the window come in a frame of their own, after every
//     event queued before them: a line typed and entered before a drop is
//     handed over (and its job submitted) before the drop's open job. The
//     drop keeps where it was dropped: the pointer may be elsewhere by the
//     time its turn comes.
// Modifier keys themselves only change the modifiers. Key repeat is ImGui's.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

namespace selkar {

struct input_event_t {
  enum class kind_t : std::uint8_t { key, button, character, drop };
  kind_t kind = kind_t::key;
  int code = 0;           // key or button number, or the character's code point
  bool down = false;      // key and button: pressed
  bool modifier = false;  // key: a Ctrl, Shift, Alt or Super key
  int mods = 0;           // modifier bits once the event happened
  double time = 0.0;      // seconds on the window's clock
  double x = 0.0;         // button and drop: the cursor in the window
  double y = 0.0;
};

// One frame's input: its events, or only a move of the mouse, or dropped files.
struct input_frame_t {
  std::vector<input_event_t> events;
  std::vector<std::filesystem::path> dropped;
  double drop_x = 0.0;  // where the files were dropped, in the window (NaN: not known)
  double drop_y = 0.0;
  bool moves = false;
  double x = 0.0;  // where the mouse moves
  double y = 0.0;
};

class input_queue_t {
 public:
  void push(const input_event_t& event) { events_.push_back(event); }
  // Files dropped on the window at (x, y) (NaN: not known), in the order given,
  // behind the events queued.
  void push_drop(std::vector<std::filesystem::path> paths, double time, double x, double y);
  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }
  void clear() {
    events_.clear();
    drops_.clear();
  }
  // Removes the next frame's events from the queue and returns them in order;
  // (x, y) is where the previous frame saw the mouse (x NaN: nowhere, so
  // button changes are taken wherever they happened).
  input_frame_t take_frame(double x, double y);

 private:
  std::deque<input_event_t> events_;
  std::deque<std::vector<std::filesystem::path>> drops_;  // one per drop event, in order
};

}  // namespace selkar
