// The undo history: one step per operation, never merged; steps at and above
// the undo index can be redone until the next step is pushed.
#include <string>
#include <utility>

#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

void TextEditor::push_undo(undo_t step) {
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(undo_index_), history_.end());
  history_.push_back(std::move(step));
  ++undo_index_;
}

void TextEditor::replay(const std::string& erased, coord_t erase_start, coord_t erase_end, const std::string& inserted,
                        coord_t insert_start) {
  if (!erased.empty()) {
    erase_range(erase_start, erase_end);
    recolour_lines(erase_start.line - 1, erase_end.line - erase_start.line + 2);
  }
  if (!inserted.empty()) {
    coord_t at = insert_start;
    const int breaks = insert_text_at(at, inserted);
    recolour_lines(insert_start.line - 1, breaks + 2);
  }
}

void TextEditor::undo() {
  if (!can_undo()) return;
  const undo_t& step = history_[--undo_index_];
  replay(step.added, step.added_start, step.added_end, step.removed, step.removed_start);
  state_ = step.before;
  ensure_cursor_visible();
}

void TextEditor::redo() {
  if (!can_redo()) return;
  const undo_t& step = history_[undo_index_++];
  replay(step.removed, step.removed_start, step.removed_end, step.added, step.added_start);
  state_ = step.after;
  ensure_cursor_visible();
}

}  // namespace selkar::widgets
