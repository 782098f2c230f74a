// The undo history: one step per operation, never merged; steps at and above
// the undo index can be redone until the next step is pushed.
#include <utility>

#include "ui/workspace/text_editor/text_editor.h"

namespace selkar::widgets {

void TextEditor::push_undo(undo_t step) {
  history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(undo_index_), history_.end());
  history_.push_back(std::move(step));
  ++undo_index_;
}

void TextEditor::undo() {
  if (!can_undo()) return;
  const undo_t& step = history_[--undo_index_];
  if (!step.added.empty()) {
    erase_range(step.added_start, step.added_end);
    recolour_lines(step.added_start.line - 1, step.added_end.line - step.added_start.line + 2);
  }
  if (!step.removed.empty()) {
    coord_t at = step.removed_start;
    const int breaks = insert_text_at(at, step.removed);
    recolour_lines(step.removed_start.line - 1, breaks + 2);
  }
  state_ = step.before;
  ensure_cursor_visible();
}

void TextEditor::redo() {
  if (!can_redo()) return;
  const undo_t& step = history_[undo_index_++];
  if (!step.removed.empty()) {
    erase_range(step.removed_start, step.removed_end);
    recolour_lines(step.removed_start.line - 1, step.removed_end.line - step.removed_start.line + 2);
  }
  if (!step.added.empty()) {
    coord_t at = step.added_start;
    const int breaks = insert_text_at(at, step.added);
    recolour_lines(step.added_start.line - 1, breaks + 2);
  }
  state_ = step.after;
  ensure_cursor_visible();
}

}  // namespace selkar::widgets
