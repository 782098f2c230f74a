/*
 * Queues window input and splits it into batches that one ImGui frame can take without losing any
 * change. Dropped path lists sit in drops_, one for each drop event in events_, in the same order.
 * take_frame pops events until one would clash with the batch so far, and leaves that event for
 * the next call.
 */
#include "ui/shell/input_queue.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace selkar {

void input_queue_t::push_drop(std::vector<std::filesystem::path> paths, double time, double x, double y) {
  // With no paths there is no event either, which keeps drops_ and the drop events matched one to
  // one.
  if (paths.empty()) return;
  drops_.push_back(std::move(paths));
  input_event_t e;
  e.kind = input_event_t::kind_t::drop;
  e.time = time;
  e.x = x;
  e.y = y;
  events_.push_back(e);
}

input_frame_t input_queue_t::take_frame(double x, double y) {
  using kind_t = input_event_t::kind_t;
  input_frame_t out;
  std::vector<input_event_t>& frame = out.events;
  std::vector<std::pair<kind_t, int>> changed;
  bool plain_change = false;  // a key (not a modifier) or a button changed
  bool typed = false;         // a character came
  int mods = 0;
  while (!events_.empty()) {
    const input_event_t& e = events_.front();
    if (e.kind == kind_t::drop) {
      // A drop is handed out alone, at the start of a frame; after other events it waits.
      if (!frame.empty()) break;
      out.dropped = std::move(drops_.front());
      out.drop_x = e.x;
      out.drop_y = e.y;
      drops_.pop_front();
      events_.pop_front();
      break;
    }
    if (e.kind == kind_t::character) {
      // A character after a key or button change waits for the next frame.
      if (plain_change) break;
      typed = true;
    } else {
      // Releases and modifiers may follow typed text, but a plain key press may not.
      if (typed && e.down && !e.modifier) break;
      const std::pair<kind_t, int> id{e.kind, e.code};
      // The same key or button twice in one frame would hide the first change. For example, a
      // queued press and release of one button split over two frames.
      if (std::find(changed.begin(), changed.end(), id) != changed.end()) break;
      // Once a plain change is in the batch, a different modifier state waits.
      if (plain_change && e.mods != mods) break;
      // Compared as ImGui keeps positions, in float.
      const bool elsewhere = static_cast<float>(e.x) != static_cast<float>(x) ||
                             static_cast<float>(e.y) != static_cast<float>(y);
      // When the button is first in the batch, the frame reports a move to the event's spot (10,20
      // → 15,20 sets x=15) and keeps the button for the next frame. A NaN x skips this check.
      if (e.kind == kind_t::button && !std::isnan(x) && elsewhere) {
        if (frame.empty()) {
          out.moves = true;
          out.x = e.x;
          out.y = e.y;
        }
        break;
      }
      changed.push_back(id);
      plain_change = plain_change || !e.modifier;
      mods = e.mods;
    }
    frame.push_back(e);
    events_.pop_front();
  }
  return out;
}

}  // namespace selkar
