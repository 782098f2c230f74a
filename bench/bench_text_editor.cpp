// The script editor's document: set_text and get_text of 1 MB and 10 MB
// scripts, keystrokes at the end of 1k- and 100k-line documents, and the
// colouring of a 10k-line script and of one 100 KB line. report.py sets the
// larger figure of each pair against the smaller, and the 100 KB line against
// its limit.
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/figure.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace {

using selkar::widgets::TextEditor;

constexpr std::size_t mb = std::size_t{1} << 20;
constexpr int keystrokes = 2000;

// A script of about the given size: indented lines with text, numbers and a
// few multi-byte characters.
const std::string& script_of(std::size_t bytes) {
  static std::map<std::size_t, std::string> made;
  std::string& text = made[bytes];
  if (text.empty()) {
    static const char* const lines[] = {"def step(signal, rate=100.0):\n",
                                        "\tresult = signal.resample(rate)  # \xc3\xa9tape \xe2\x86\x92 sortie\n",
                                        "    if result.max() > 1e3:\n",
                                        "        print(\"large\", result.max(), 0x7f)\n",
                                        "\n",
                                        "    return [x * 2 for x in range(42)]\n"};
    for (std::size_t i = 0; text.size() < bytes; ++i) text += lines[i % std::size(lines)];
  }
  return text;
}

// The editor of the given size, made on first use; the workspace keeps one
// editor and replaces its text.
TextEditor& editor_of(std::size_t bytes) {
  static std::map<std::size_t, std::unique_ptr<TextEditor>> editors;
  auto& ed = editors[bytes];
  if (!ed) {
    ed = std::make_unique<TextEditor>();
    ed->set_text(script_of(bytes));
  }
  return *ed;
}

bool set_text(std::size_t bytes) {
  TextEditor& ed = editor_of(bytes);
  ed.set_text(script_of(bytes));
  return ed.line_count() > 1;
}

bool get_text(std::size_t bytes) {
  const TextEditor& ed = editor_of(bytes);
  // The text ends with a line break, so it comes back with one more.
  return ed.get_text({0, 0}, {ed.line_count(), 0}).size() == script_of(bytes).size() + 1;
}

// Keystrokes at the end of a document of the given number of lines: letters
// with a line break every 40.
bool typing(int lines) {
  static std::map<int, std::unique_ptr<TextEditor>> editors;
  auto& ed = editors[lines];
  if (!ed) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "    value = compute(value, 42)\n";
    ed = std::make_unique<TextEditor>();
    ed->set_text(text);
  }
  ed->move_bottom(false);
  ed->move_end(false);
  const int before = ed->line_count();
  for (int i = 1; i <= keystrokes; ++i) ed->type_character(i % 40 == 0 ? U'\n' : U'a' + i % 26, false);
  return ed->line_count() == before + keystrokes / 40;
}

// Colours a 10k-line script from set_text on, one step per frame; the frame
// count goes to stderr.
bool colour_lines() {
  static TextEditor ed;
  static std::string text;
  if (text.empty())
    for (int i = 0; i < 10000; ++i)
      text += i % 3 == 0 ? "def f(self, x=0x1F):  # note\n" : "    return 'a#b' + 1.5e3\n";
  ed.set_text(text);
  int frames = 0;
  while (!ed.pending_recolour().empty()) {
    ed.colourise_step();
    ++frames;
  }
  static bool told = false;
  if (!told) std::fprintf(stderr, "text_editor.colour.10k_lines: %d frames\n", frames);
  told = true;
  return frames == 10001 / TextEditor::lines_per_step + 1 && ed.lines()[9998][11].colour == TextEditor::colour_string;
}

// One step colours a pasted 100 KB line: a quoted literal and a list of numbers.
bool colour_long_line() {
  static TextEditor ed;
  if (ed.line_count() == 1) {
    std::string text = "data = ['";
    text.append(50 * 1024, 'x');
    text += "'";
    while (text.size() < 100 * 1024) text += ", 12.5e3";
    ed.set_text(text + "]\n");
  }
  ed.recolour_lines(0, 1);
  ed.colourise_step();
  return ed.pending_recolour().empty() && ed.lines()[0][9].colour == TextEditor::colour_string;
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(
      argc, argv,
      {
          {"text_editor.set_text.1MB", 20, [](const std::string&) { return set_text(mb); }},
          {"text_editor.set_text.10MB", 5, [](const std::string&) { return set_text(10 * mb); }},
          {"text_editor.get_text.1MB", 20, [](const std::string&) { return get_text(mb); }},
          {"text_editor.get_text.10MB", 5, [](const std::string&) { return get_text(10 * mb); }},
          {"text_editor.type.1k_lines", 10, [](const std::string&) { return typing(1000); }},
          {"text_editor.type.100k_lines", 10, [](const std::string&) { return typing(100000); }},
          {"text_editor.colour.10k_lines", 5, [](const std::string&) { return colour_lines(); }},
          {"text_editor.colour.100KB_line", 20, [](const std::string&) { return colour_long_line(); }},
      });
}
