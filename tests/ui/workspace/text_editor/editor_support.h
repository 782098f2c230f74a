#pragma once
// Shared by the editor's tests: a clipboard held in a string, the whole text
// of an editor, and coordinates that print.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "ui/workspace/text_editor/clipboard.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace ombrix::test::editor {

using selkar::widgets::TextEditor;
using coord_t = TextEditor::coord_t;

class StringClipboard : public selkar::widgets::Clipboard {
 public:
  std::optional<std::string> text;  // nullopt: nothing was ever set
  int sets = 0;
  std::string get_text() override { return text.value_or(""); }
  void set_text(std::string_view t) override {
    text = std::string(t);
    ++sets;
  }
};

// Every line joined by "\n", without the line break that get_text adds after
// the last line.
inline std::string all_text(const TextEditor& ed) {
  std::string text = ed.get_text({0, 0}, {ed.line_count(), 0});
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace ombrix::test::editor

namespace selkar::widgets {
inline std::ostream& operator<<(std::ostream& os, const TextEditor::coord_t& c) {
  return os << "(" << c.line << ", " << c.column << ")";
}
}  // namespace selkar::widgets
