/*
 * The Python input panel: a one-line field with history, a row of run buttons, and a bridge that
 * hands code and files to the interpreter. draw_panel opens a child window, draws the run-file
 * button and one button per quick script once build_quick_menu has made them, then calls draw for
 * the field. Enter submits the line. A pasted multi-line block is submitted whole with its line
 * ends made LF, and a dropped node's name is appended to the line. All submitted code goes through
 * bridge; non-empty text also enters the line's history.
 */
#include "ui/workspace/python_input.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "ui/shell/dialogs.h"
#include "ui/shell/fonts.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/python.h"
#include "ui/shell/trace.h"
#include "ui/shell/trackers.h"

namespace selkar::tb4 {
namespace {

constexpr std::string_view script_suffix = ".py";
constexpr std::string_view glyph_run_file = "\xee\xa0\x9f";  // U+E81F, a page with an arrow
constexpr std::string_view glyph_quick = "\xee\xa1\x8d";     // U+E84D
constexpr float min_panel_width = 150.0f;
constexpr ImGuiWindowFlags panel_flags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;

}  // namespace

// Null or single-line clipboard text gives nullopt, so the field pastes it itself. For example,
// "a\r\nb\rc" becomes "a\nb\nc".
std::optional<std::string> pasted_block(const char* clipboard) {
  if (clipboard == nullptr) return std::nullopt;
  std::string text(clipboard);
  if (text.find_first_of("\r\n") == std::string::npos) return std::nullopt;
  // Line ends as Python reads them: CR LF and a lone CR become LF.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // The LF after a CR is skipped, so CR LF gives one LF and not two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// Both calls go straight to the Python shell's functions; the record flag is passed through
// unchanged.
python_bridge_t python_bridge() {
  return {[](std::string_view text, bool record) { Python::process_text(text, record); },
          [](const std::filesystem::path& file) { Python::process_file(file); }};
}

std::vector<std::filesystem::path> list_quick_scripts(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> scripts;
  // A folder that is missing or unreadable lists nothing.
  std::error_code error;
  // The error_code overloads do not throw; on failure the iterator is the end one and the loop
  // runs zero times.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string& path = entry.path().native();
    // The comparison is case sensitive, so "a.PY" is not listed.
    if (path.size() >= script_suffix.size() && path.ends_with(script_suffix)) scripts.push_back(entry.path());
  }
  // Sorted by path, so the button order does not depend on the directory's listing order.
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

void Input::build_quick_menu(const std::filesystem::path& folder) {
  run_file.set(glyph_run_file, "Run Python File", [this] { on_run_file(); });
  quick.clear();
  for (const std::filesystem::path& script : list_quick_scripts(folder)) {
    // The button captures the index, not the path: on_run_quick reads the path back from the
    // button's tooltip and checks the index against quick's size.
    const std::uint64_t index = quick.size();
    quick.emplace_back().set(glyph_quick, script.string(), [this, index] { on_run_quick(index); });
  }
}

void Input::submit() {
  // The line is cleared only after submit_block has used its text.
  submit_block(line.text);
  line.text.clear();
}

void Input::submit_block(const std::string& text) {
  // Every submission, even an empty one, reaches the interpreter. Only non-empty text goes into
  // the history, and it resets the history position to 0.
  bridge.process_text(text, true);
  if (text.empty()) return;
  line.index = 0;
  line.entries.push_back(text);
}

// The name goes at the end of the line, not at the caret.
void Input::on_drop_node(std::string_view name) { line.text.append(name); }

void Input::draw(float width) {
  Fonts::push(Fonts::mono, metrics::font_large);
  constexpr ImGuiInputTextFlags flags =
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackResize;
  constexpr const char* field_id = "##pyin";
  // The one-line field would join a pasted block's lines: the block runs as it
  // is instead, and the field keeps what it held.
  std::optional<std::string> block;
  // The paste is detected and the clipboard read before the field runs, ahead of the field's own
  // handling of the paste.
  if (compat::text_field_paste(ImGui::GetID(field_id))) block = pasted_block(ImGui::GetClipboardText());
  bool enter = false;
  {
    // The clipboard is hidden only while a block was taken, and only for the field's call, so the
    // field does not paste the block too.
    const compat::clipboard_hidden_t hidden(block.has_value());
    // The size covers the string's capacity plus its terminating NUL. With these flags ImGui calls
    // on_history for history keys and also for resizing the buffer.
    enter = compat::InputTextEx(field_id, "", line.text.data(), static_cast<int>(line.text.capacity()) + 1,
                                ImVec2(width, 0.0f), flags, &widgets::InputText::on_history, &line);
  }
  // The field keeps the keyboard for the next line, emptied at once: what is
  // typed right after Enter is not lost.
  if (enter) compat::keep_text_field_active(true);
  widgets::track_focus(focused_, this);
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("NODE", ImGuiDragDropFlags_AcceptNoDrawDefaultRect);
        payload != nullptr && payload->Data != nullptr) {
      const char* name = static_cast<const char*>(payload->Data);
      // strnlen is bounded by DataSize, so a payload without a terminator is not read past its
      // end.
      on_drop_node(std::string_view(name, strnlen(name, static_cast<std::size_t>(payload->DataSize))));
    }
    ImGui::EndDragDropTarget();
  }
  ImGui::PopFont();
  // The typed line runs first, then any block pasted in the same frame.
  if (enter) submit();
  if (block) submit_block(*block);
}

void Input::draw_panel(const gfx::gto_t& region) {
  ImGui::SetCursorScreenPos(ImVec2(region.screen_x, region.screen_y));
  // A narrow padding: the button row and the field fit the panel's height.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(2 * metrics::gap, 2 * metrics::gap));
  const bool open = ImGui::BeginChild("Input", ImVec2(region.width, region.height), true, panel_flags);
  ImGui::PopStyleVar();
  // EndChild is called even when the child is closed or the panel too narrow, as BeginChild
  // requires.
  if (open && region.width > min_panel_width) {
    const gfx::gto_t cell{0, 0, 0, 0, metrics::small_button, metrics::small_button, region.shown};
    // The buttons exist once build_quick_menu has run.
    if (!run_file.label.empty()) {
      run_file.draw_icon_tinted(cell);
      for (widgets::Button& button : quick) {
        ImGui::SameLine();
        button.draw_icon_tinted(cell);
      }
    }
    // The field takes the rest of the row after the buttons, less 2·gap.
    draw(ImGui::GetContentRegionAvail().x - 2 * metrics::gap);
  }
  ImGui::EndChild();
}

void Input::release_focus() { widgets::drop_focus(focused_, this); }

void Input::on_run_file() {
  trace_t trace("on_run_file");
  dialogs::open_dialog_t dialog;
  dialog.filter = {{"All Files (*)", "*"}, {"Python Scripts (*.py)", "*.py"}};
  dialog.filter_index = 2;
  // Only the first chosen file is run, and nothing is run when the dialog is cancelled.
  if (dialogs::open_files(dialog, {}) && !dialog.results.empty()) bridge.process_file(dialog.results.front());
}

void Input::on_run_quick(std::uint64_t index) {
  trace_t trace("on_run_quick");
  // The index is checked because build_quick_menu may have rebuilt quick with fewer buttons.
  if (index < quick.size()) bridge.process_file(std::filesystem::path(quick[index].tooltip));
}

}  // namespace selkar::tb4
