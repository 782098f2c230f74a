#pragma once
// The script editor: lines of glyphs, positions in display columns, the
// cursor and selection, every editing operation, the undo history and the
// colouring engine. Its frame (render, in frame_*.cpp) draws it and turns keys
// and the mouse into these operations; everything else here stays apart from
// the GUI library (the clipboard comes in through Clipboard).
//
//   type_character / backspace / delete_forward / cut / paste
//     -> erase_selection, insert_text_at, erase_range   (change the lines)
//     -> recolour_lines                                 (pending colouring)
//     -> push_undo                                      (one step each)
//   undo / redo replay a step with erase_range and insert_text_at.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct ImVec2;

namespace selkar::widgets {

class Clipboard;

class TextEditor {
 public:
  // One byte of UTF-8 text with its colouring.
  struct glyph_t {
    std::int32_t colour = 0;  // palette index, set by the colouring
    std::uint8_t byte = 0;
    std::uint8_t flags = 0;  // flag_* bits, set by the colouring

    glyph_t() = default;
    explicit glyph_t(std::uint8_t b) : byte(b) {}
  };
  static constexpr std::uint8_t flag_comment = 1;
  static constexpr std::uint8_t flag_multi_line_comment = 2;
  static constexpr std::uint8_t flag_preprocessor = 4;

  // A line holds no line-break byte.
  using line_t = std::vector<glyph_t>;

  // Line (0-based) and display column (0-based); ordered by line, then column.
  struct coord_t {
    std::int32_t line = 0;
    std::int32_t column = 0;
    friend auto operator<=>(const coord_t&, const coord_t&) = default;
  };

  struct cursor_state_t {
    coord_t selection_start;
    coord_t selection_end;
    coord_t cursor_position;
    friend bool operator==(const cursor_state_t&, const cursor_state_t&) = default;
  };

  // One step of history: the text it added and the text it removed (lines
  // joined by "\n"), where they lie, and the cursor state around the step.
  struct undo_t {
    std::string added;
    coord_t added_start;
    coord_t added_end;
    std::string removed;
    coord_t removed_start;
    coord_t removed_end;
    cursor_state_t before;
    cursor_state_t after;
  };

  enum class selection_mode_t : int { normal = 0, word = 1, line = 2 };

  // A language definition for the colouring. The tokenizer, given [begin,
  // end), reports a token at begin with its end and palette index.
  struct language_t {
    using tokenizer_t = std::function<bool(const char* begin, const char* end, const char*& token_begin,
                                           const char*& token_end, int& colour)>;
    std::string name;
    std::unordered_set<std::string> keywords;
    std::unordered_map<std::string, std::string> identifiers;  // name -> declaration text
    std::unordered_map<std::string, std::string> preprocessor_identifiers;
    std::string comment_start;
    std::string comment_end;
    std::string single_line_comment;
    char preprocessor_char = '#';
    bool auto_indentation = true;
    tokenizer_t tokenizer;
    std::vector<std::pair<std::string, int>> token_patterns;  // regular expression, palette index
    bool case_sensitive = true;
  };

  // Lines still to be coloured, [first, last), and whether the comment and
  // string pass must run.
  struct recolour_t {
    int first = std::numeric_limits<int>::max();
    int last = 0;
    bool comment_pass = false;
    bool empty() const { return first >= last; }
  };

  static constexpr int tab_size = 4;

  // The palette (0xAABBGGRR colours) by the index a glyph's colour holds.
  static constexpr std::size_t palette_size = 21;
  using palette_t = std::array<std::uint32_t, palette_size>;
  enum palette_index_t : int {
    colour_default = 0,
    colour_keyword = 1,
    colour_number = 2,
    colour_string = 3,
    colour_preprocessor = 6,
    colour_identifier = 7,
    colour_known_identifier = 8,
    colour_preprocessor_identifier = 9,
    colour_comment = 10,
    colour_multi_line_comment = 11,
    colour_background = 12,
    colour_cursor = 13,
    colour_selection = 14,
    colour_line_number = 17,
    colour_current_line_focused = 18,
    colour_current_line = 19,
    colour_current_line_edge = 20,
  };

  // Lines the token pass colours in one step.
  static constexpr int lines_per_step = 10;

  TextEditor();
  ~TextEditor();
  TextEditor(const TextEditor&) = delete;
  TextEditor& operator=(const TextEditor&) = delete;

  // ---- frame (GUI thread, between frame begin and end) ---------------------
  // One frame of the editor in a child window of size (0: fill).
  void render(const ImVec2& size);
  // Whether the editor's window had keyboard focus in the last render.
  bool focused() const { return focused_; }
  bool show_whitespace() const { return show_whitespace_; }
  void set_show_whitespace(bool on) { show_whitespace_ = on; }

  // ---- colouring ----------------------------------------------------------
  // The Python definition, made on first use and kept until exit.
  static const language_t& python();
  // The comment and string pass when requested, then the next lines of the
  // token pass.
  void colourise_step();
  // Token colours of lines [first, last).
  void colourise_lines(int first, int last);
  // The drawn colour of g: the comment colours first, else its palette entry,
  // blended half and half with the preprocessor colour on a preprocessor line.
  static std::uint32_t glyph_colour(const glyph_t& g, const palette_t& palette);
  // The blink clock's time source (milliseconds, monotonic).
  static std::int64_t now_ms();
  // base with every alpha multiplied by alpha (0 to 1).
  static palette_t active_palette(const palette_t& base, float alpha);

  // ---- text -------------------------------------------------------------
  void set_language(const language_t& language);
  const language_t& language() const { return language_; }
  // Replaces the document; "\r" is dropped, "\n" starts a line. Forgets the
  // history; cursor and selection are clamped when next used.
  void set_text(std::string_view text);
  // The bytes from the character at from up to the character at to, "\n"
  // after every line passed; (0, 0) to (line count, 0) gives every line.
  std::string get_text(coord_t from, coord_t to) const;
  const std::vector<line_t>& lines() const { return lines_; }
  int line_count() const { return static_cast<int>(lines_.size()); }

  // ---- positions --------------------------------------------------------
  coord_t clamp_coord(coord_t at) const;
  // Byte index of the character at at's column; -1 for a line out of range.
  int char_index(coord_t at) const;
  int char_column(int line, int index) const;
  int line_max_column(int line) const;
  coord_t word_start(coord_t at) const;
  coord_t word_end(coord_t at) const;
  coord_t next_word(coord_t at) const;

  // ---- cursor and selection ---------------------------------------------
  const cursor_state_t& state() const { return state_; }
  // Puts the cursor at at (clamped) and collapses the selection and anchor.
  void set_cursor(coord_t at);
  void set_selection(coord_t start, coord_t end, selection_mode_t mode = selection_mode_t::normal);
  bool has_selection() const;
  selection_mode_t selection_mode() const { return selection_mode_; }
  std::pair<coord_t, coord_t> anchor() const { return {anchor_start_, anchor_end_}; }

  void move_up(int amount, bool shift);
  void move_down(int amount, bool shift);
  void move_left(bool shift, bool ctrl);
  void move_right(bool shift, bool ctrl);
  void move_home(bool shift);
  void move_end(bool shift);
  void move_top(bool shift);
  void move_bottom(bool shift);
  void select_all();

  // ---- editing ----------------------------------------------------------
  bool overwrite() const { return overwrite_; }
  void set_overwrite(bool on) { overwrite_ = on; }
  // Types code point c (Tab with a multi-line selection indents, with shift
  // unindents).
  void type_character(char32_t c, bool shift);
  void backspace();
  void delete_forward();
  void copy(Clipboard& clipboard) const;
  void cut(Clipboard& clipboard);
  void paste(Clipboard& clipboard);
  // Replaces the whole text with text as one history step (the old text from
  // (0, 0) to the end of the last line removed, text added at (0, 0)); the
  // cursor ends after it and the next frame shows the top. "\r" is dropped.
  void replace_text(std::string_view text);

  // Inserts text at at, which moves to the end of the insertion; returns the
  // number of line breaks inserted.
  int insert_text_at(coord_t& at, std::string_view text);
  void erase_range(coord_t start, coord_t end);
  void erase_selection();

  // ---- history ----------------------------------------------------------
  void push_undo(undo_t step);
  void undo();
  void redo();
  bool can_undo() const { return undo_index_ > 0; }
  bool can_redo() const { return undo_index_ < history_.size(); }
  const std::vector<undo_t>& history() const { return history_; }
  std::size_t undo_index() const { return undo_index_; }

  // ---- requests to the frame ----------------------------------------------
  // Widens the pending colouring to lines [first, first + count); count -1
  // means to the end.
  void recolour_lines(int first, int count);
  const recolour_t& pending_recolour() const { return recolour_; }
  // Scrolls the cursor into view: inside a frame at once, else in the next
  // frame, which also focuses the editor's window.
  void ensure_cursor_visible() { (within_render_ ? scroll_in_frame_ : scroll_to_cursor_) = true; }
  bool scroll_to_cursor_requested() const { return scroll_to_cursor_; }
  bool scroll_to_top_requested() const { return scroll_to_top_; }

 private:
  struct compiled_patterns_t;
  // The comment and string pass over the whole text.
  void colourise_comments();
  // Frame parts, in the order render runs them.
  void handle_keyboard();
  void handle_mouse();
  void draw_body();
  coord_t screen_to_coord(float x, float y) const;
  std::string word_at(coord_t at) const;
  float text_distance_to_line_start(coord_t at) const;
  void scroll_cursor_into_view();

  coord_t cursor() const { return clamp_coord(state_.cursor_position); }
  // clamp_coord, then the column of the character the column falls on.
  coord_t snap(coord_t at) const;
  int prev_char_start(int line, int index) const;
  int char_end(int line, int index) const;
  bool on_word_boundary(coord_t at) const;
  // Moves the cursor to to; shift extends the selection from the anchor.
  void move_to(coord_t old_cursor, coord_t to, bool shift, selection_mode_t mode);
  void collapse_onto_cursor();
  bool indent_lines(bool unindent);
  // Records [from, to) in step as removed text, then erases it.
  void record_erase(undo_t& step, coord_t from, coord_t to);
  // Records the selection in step as removed text, then erases it.
  void record_erased_selection(undo_t& step);
  // The end of an editing operation: the selection collapses onto the
  // cursor, lines [first, first + count) are marked for colouring and step is
  // pushed.
  void finish_step(undo_t step, int first, int count);
  // Erases one text of a step and inserts the other (undo and redo).
  void replay(const std::string& erased, coord_t erase_start, coord_t erase_end, const std::string& inserted,
              coord_t insert_start);

  std::vector<line_t> lines_;
  cursor_state_t state_;
  std::vector<undo_t> history_;
  std::size_t undo_index_ = 0;
  bool overwrite_ = false;
  selection_mode_t selection_mode_ = selection_mode_t::normal;
  coord_t anchor_start_;
  coord_t anchor_end_;
  recolour_t recolour_;
  bool scroll_to_cursor_ = false;
  bool scroll_to_top_ = false;
  language_t language_;
  std::unique_ptr<compiled_patterns_t> patterns_;

  // Frame settings and state.
  static constexpr float left_margin_ = 10.0f;
  static constexpr float line_spacing_ = 1.0f;
  palette_t palette_{};  // active palette, made every frame
  bool focused_ = false;
  bool show_whitespace_ = true;
  bool within_render_ = false;
  bool scroll_in_frame_ = false;
  std::int64_t blink_start_ms_ = 0;
  float last_click_ = -1.0f;
  float char_advance_ = 0.0f;
  float line_height_ = 0.0f;
  float text_start_ = 0.0f;
  float widest_line_ = 0.0f;
  std::string run_;  // the glyphs of one colour being drawn
};

}  // namespace selkar::widgets
