#pragma once
// The workspace selector in the header strip: four framed icon buttons
// (settings, plug-ins, model builder, data workspace) on F1 to F4, and an
// underline whose edges slide to the selected one, the trailing edge 150 ms
// behind. Disabled while a real-time connection is active.
#include <array>
#include <cstddef>
#include <cstdint>

#include "ui/shell/button.h"
#include "ui/shell/easing.h"

namespace selkar {

class Selector {
 public:
  static constexpr std::size_t settings = 0;
  static constexpr std::size_t plugins = 1;
  static constexpr std::size_t model_builder = 2;
  static constexpr std::size_t data_workspace = 3;
  static constexpr std::int64_t slide_ms = 300;
  static constexpr std::int64_t trailing_ms = 150;

  // Builds the buttons, selects the data workspace and takes the module's
  // "tab" setting (Messenger::press_selector) until it is destroyed.
  Selector();
  ~Selector();
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;

  void draw();
  // Clears the button's badge; when the index is a new one, slides there and
  // tells that workspace it became visible.
  void on_select(std::size_t index);
  // Sends the underline's edges to the button `index`.
  void slide(std::size_t index);
  // Presses button `index` as a click would: nothing while a real-time
  // connection is active or for an index past the last button.
  void press(std::size_t index);

  std::size_t index() const { return index_; }
  const widgets::tween_t& left() const { return left_; }
  const widgets::tween_t& right() const { return right_; }

  std::array<widgets::Button, 4> buttons;

 private:
  std::size_t index_ = settings;
  widgets::tween_t left_;
  widgets::tween_t right_;
};

}  // namespace selkar
