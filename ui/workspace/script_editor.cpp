/*
 * Loads, saves, runs and draws the script editor. read_all reads a file as raw bytes, and
 * editor_text_of turns its line ends into LF before set_text or replace_text takes the text. save
 * writes whole_text through replace_file and turns a nonzero error code into std::runtime_error.
 * draw renders the TextEditor in a child window. While the editor is focused, draw makes it
 * Platform's focused field and takes dropped files; otherwise it calls release_focus.
 */
#include "ui/workspace/script_editor.h"

#include <imgui.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "base/services/log.h"
#include "base/services/sys.h"
#include "platform/os/replace_file.h"
#include "ui/shell/fonts.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/trackers.h"

namespace selkar::tb4 {
namespace {

// The line end of the text: the first one found, LF when there is none.
std::string_view line_end_of(std::string_view bytes) {
  // Examples: "a\r\nb" has its first end at 1, followed by '\n', so the result is "\r\n". "a\rb"
  // gives "\r". A CR as the last byte also gives "\r".
  const std::size_t at = bytes.find_first_of("\r\n");
  if (at == std::string_view::npos || bytes[at] == '\n') return "\n";
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

std::string read_all(const std::filesystem::path& path) {
  trenka::sys::File file(path, trenka::sys::File::mode_read | trenka::sys::File::mode_binary);
  std::string bytes;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.handle());
    bytes.append(chunk, n);
    // A short read ends the loop at end of file or on an error; ferror below tells the two apart.
    if (n < sizeof chunk) break;
  }
  // errno may still be 0 after a read error, so EIO gives the message then.
  if (std::ferror(file.handle()) != 0) throw std::runtime_error(std::strerror(errno != 0 ? errno : EIO));
  return bytes;
}

}  // namespace

// Only the file's first line-end kind splits lines. "a\r\nb" becomes "a\nb\n", while with "\r\n"
// as the end a lone "\n" stays inside a line's text. A last line without an end still gets "\n".
// Empty input gives empty text.
std::string editor_text_of(std::string_view bytes) {
  const std::string_view eol = line_end_of(bytes);
  std::string text;
  // The extra byte is for the "\n" added after a last line that has no end.
  text.reserve(bytes.size() + 1);
  std::size_t from = 0;
  while (from < bytes.size()) {
    const std::size_t end = bytes.find(eol, from);
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    text.append(bytes.substr(from, stop - from));
    text += '\n';
    from = end == std::string_view::npos ? bytes.size() : end + eol.size();
  }
  return text;
}

void Editor::initialize() {
  set_language(python());
  set_show_whitespace(false);
}

void Editor::load(const std::filesystem::path& path) { set_text(editor_text_of(read_all(path))); }

void Editor::load_dropped(const std::filesystem::path& path) { replace_text(editor_text_of(read_all(path))); }

std::string Editor::whole_text() const {
  // Takes the text from the start to the last column of the last line.
  const int last = line_count() - 1;
  return get_text({0, 0}, {last, line_max_column(last)});
}

void Editor::save(const std::filesystem::path& path) const {
  // A nonzero result is an error code, turned into text by strerror.
  if (const int error = ombrix::os::replace_file(path, whole_text()); error != 0)
    throw std::runtime_error(std::strerror(error));
}

void Editor::run() { bridge.process_text(whole_text(), false); }

void Editor::draw(const gfx::gto_t& region) {
  // Counts a frame in the stats while syntax colouring is still pending.
  if (!pending_recolour().empty() || pending_recolour().comment_pass) frame_stats::note("editor.colouring");
  Fonts::push(Fonts::mono, metrics::font_large);
  ImGui::SetCursorScreenPos(ImVec2(region.screen_x, region.screen_y));
  // The workspace's view "Editor", filled by the text editor's own window.
  ImGui::BeginChild("Editor", ImVec2(region.width, region.height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  render(ImVec2(0.0f, 0.0f));
  ImGui::EndChild();
  ImGui::PopFont();
  if (focused()) {
    // raise_frames_2 is called only on the frame the editor first gains focus, while registered_
    // is still false.
    if (!registered_) raise_frames_2();
    Platform::focused_field = this;
    registered_ = true;
    // Errors from a dropped file are caught here, then logged and shown on the status bar rather
    // than thrown out of draw.
    Platform::take_dropped([this](const std::filesystem::path& path) {
      try {
        load_dropped(path);
      } catch (const std::exception& e) {
        trenka::log::write(trenka::log::error, e.what());
        Status::show_text_fail(e.what());
      }
    });
  } else {
    release_focus();
  }
}

void Editor::release_focus() { widgets::drop_focus(registered_, this); }

}  // namespace selkar::tb4
