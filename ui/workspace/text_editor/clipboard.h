#pragma once
// The clipboard as the script editor sees it: text in, text out. The window
// backs it with the GUI library's clipboard; tests back it with a string.
#include <string>
#include <string_view>

namespace selkar::widgets {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; empty when it holds none.
  virtual std::string get_text() = 0;
  virtual void set_text(std::string_view text) = 0;
};

}  // namespace selkar::widgets
