#pragma once
// A language's token patterns, compiled once per set_language.
#include <regex>
#include <vector>

#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

struct TextEditor::compiled_patterns_t {
  struct pattern_t {
    std::regex re;
    int colour = 0;
  };
  std::vector<pattern_t> patterns;
};

}  // namespace selkar::widgets
