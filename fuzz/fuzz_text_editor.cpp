// libFuzzer target: the script editor's document under operation sequences.
// The input is read as a start text and then operations with their
// arguments; texts pasted or inserted are raw input bytes, so invalid and cut
// off UTF-8 reaches every walk. Memory errors are the sanitizers' findings;
// a broken invariant of the document traps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/workspace/text_editor/clipboard.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace {

using selkar::widgets::TextEditor;
using coord_t = TextEditor::coord_t;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // A small signed number, mostly inside the document and sometimes past it.
  int number() { return static_cast<int>(byte()) - 8; }
  // Up to 31 raw bytes.
  std::string_view text() {
    const std::size_t wanted = byte() & 31;  // read before the rest is measured
    const std::size_t n = std::min(wanted, size_ - std::min(pos_, size_));
    const std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Clipboard : public selkar::widgets::Clipboard {
 public:
  std::string text;
  std::string get_text() override { return text; }
  void set_text(std::string_view t) override { text = std::string(t); }
};

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_document(const TextEditor& ed) {
  check(ed.line_count() >= 1);
  for (const auto& line : ed.lines())
    for (const auto& g : line) check(g.byte != '\n');
  check(ed.state().selection_start <= ed.state().selection_end);
  check(ed.undo_index() <= ed.history().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  TextEditor ed;
  Clipboard clipboard;
  ed.set_text(in.text());
  for (int ops = 0; !in.empty() && ops < 512; ++ops) {
    const std::uint8_t op = in.byte();
    const bool shift = op & 0x40, ctrl = op & 0x80;
    const std::size_t steps = ed.history().size();
    const std::size_t index = ed.undo_index();
    const std::string before = ed.get_text({0, 0}, {ed.line_count(), 0});
    bool user_edit = true;
    switch (op & 0x1F) {
      case 0: {
        const char32_t c = static_cast<char32_t>(in.byte()) << 16 | static_cast<char32_t>(in.byte()) << 8 | in.byte();
        ed.type_character(c, shift);
        break;
      }
      case 1:
        ed.type_character(in.byte(), shift);
        break;
      case 2:
        ed.backspace();
        break;
      case 3:
        ed.delete_forward();
        break;
      case 4:
        ed.move_left(shift, ctrl);
        break;
      case 5:
        ed.move_right(shift, ctrl);
        break;
      case 6:
        ed.move_up(in.number(), shift);
        break;
      case 7:
        ed.move_down(in.number(), shift);
        break;
      case 8:
        shift ? ed.move_end(ctrl) : ed.move_home(ctrl);
        break;
      case 9:
        shift ? ed.move_bottom(ctrl) : ed.move_top(ctrl);
        break;
      case 10:
        ed.set_cursor({in.number(), in.number()});
        break;
      case 11: {
        const coord_t a{in.number(), in.number()}, b{in.number(), in.number()};
        ed.set_selection(a, b, static_cast<TextEditor::selection_mode_t>(in.byte() % 3));
        break;
      }
      case 12:
        ed.select_all();
        break;
      case 13:
        clipboard.text = std::string(in.text());
        ed.paste(clipboard);
        break;
      case 14:
        ed.cut(clipboard);
        break;
      case 15:
        ed.copy(clipboard);
        break;
      case 16:
        ed.undo();
        break;
      case 17:
        ed.redo();
        break;
      case 18:
        ed.set_overwrite(!ed.overwrite());
        break;
      case 19: {
        coord_t at{in.number(), in.number()};
        ed.insert_text_at(at, in.text());
        check(at.line >= 0 && at.line < ed.line_count());
        user_edit = false;
        break;
      }
      case 20: {
        const coord_t a{in.number(), in.number()}, b{in.number(), in.number()};
        ed.erase_range(a, b);
        user_edit = false;
        break;
      }
      case 21: {
        const coord_t a{in.number(), in.number()}, b{in.number(), in.number()};
        (void)ed.get_text(a, b);
        (void)ed.word_start(a);
        (void)ed.word_end(a);
        (void)ed.next_word(b);
        (void)ed.char_index(a);
        (void)ed.char_column(b.line, b.column);
        break;
      }
      case 22:
        ed.set_text(in.text());
        user_edit = false;
        break;
      case 23:
        // The colouring engine over whatever the document holds.
        for (int step = 0; step < 4; ++step) ed.colourise_step();
        for (const auto& line : ed.lines())
          for (const auto& g : line) check(g.colour >= 0 && g.colour < static_cast<int>(TextEditor::palette_size));
        user_edit = false;
        break;
      default:
        ed.type_character(op & 1 ? '\t' : '\n', shift);
        break;
    }
    check_document(ed);
    // A user operation pushes one step or none (undo and redo move the
    // index instead); one that pushes none leaves the text alone.
    if (user_edit && (op & 0x1F) != 16 && (op & 0x1F) != 17) {
      if (ed.undo_index() == index) {
        check(ed.history().size() == steps);
        check(ed.get_text({0, 0}, {ed.line_count(), 0}) == before);
      } else {
        check(ed.undo_index() == index + 1 && ed.history().size() == index + 1);
      }
    }
  }
  return 0;
}
