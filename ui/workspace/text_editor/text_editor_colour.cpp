// The colouring engine: a comment and string pass over the whole text sets
// each glyph's comment and preprocessor bits; a token pass, a few lines per
// frame, sets each glyph's palette index from the language's tokenizer or
// token patterns; glyph_colour turns both into the drawn colour.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "ui/workspace/text_editor/python_tokenizer.h"
#include "ui/workspace/text_editor/text_editor.h"
#include "ui/workspace/text_editor/token_patterns.h"

namespace selkar::widgets {

namespace {

// all_flags covers the three bits the comment pass owns; mark clears exactly these before setting
// new ones, so results from an earlier pass never linger while any other flag bits are kept.
constexpr std::uint8_t no_flags = 0;
constexpr std::uint8_t all_flags =
    TextEditor::flag_comment | TextEditor::flag_multi_line_comment | TextEditor::flag_preprocessor;

TextEditor::language_t make_python() {
  TextEditor::language_t lang;
  lang.name = "Python";
  lang.keywords = {"False",  "await", "else",  "import",  "pass", "None",     "break", "except",   "in",
                   "raise",  "True",  "class", "finally", "is",   "return",   "and",   "continue", "for",
                   "lambda", "try",   "as",    "def",     "from", "nonlocal", "while", "assert",   "del",
                   "global", "not",   "with",  "async",   "elif", "if",       "or",    "yield"};
  lang.identifiers = {{"self", "Built-in function"}};
  lang.comment_start = "\"\"\"";
  lang.comment_end = "\"\"\"";
  lang.single_line_comment = "#";
  lang.preprocessor_char = '#';
  lang.auto_indentation = true;
  lang.case_sensitive = true;
  // In colourise_lines these patterns are tried in order at each position and the first non-empty
  // match wins; because a tokenizer is set just below, that path is used instead.
  lang.token_patterns = {
      {R"((["'])(?:(?=(\\?))\2.)*?\1)", TextEditor::colour_string},
      {R"(\b[+-]?[0-9]+[lL]?\b)", TextEditor::colour_number},
      {R"(\b[+-]?0[xX][0-9A-Fa-f]+[lL]?\b)", TextEditor::colour_number},
      {R"(\b[+-]?[0-9]+(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\b)", TextEditor::colour_number},
      {R"([a-zA-Z_][a-zA-Z0-9_]*)", TextEditor::colour_identifier},
  };
  // The patterns above, read by hand: no regular expression runs on a line.
  lang.tokenizer = python_token;
  return lang;
}

bool is_space(std::uint8_t byte) { return std::isspace(byte) != 0; }

// Whether text matches line's bytes starting at index.
bool matches_at(const TextEditor::line_t& line, std::size_t index, const std::string& text) {
  // An empty delimiter never matches, so a language without one never opens that kind of comment;
  // the size check also keeps the loop inside the line.
  if (text.empty() || index + text.size() > line.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k)
    if (line[index + k].byte != static_cast<std::uint8_t>(text[k])) return false;
  return true;
}

bool is_quote(std::uint8_t byte) { return byte == '"' || byte == '\''; }

}  // namespace

const TextEditor::language_t& TextEditor::python() {
  // Built once on first call; the returned reference stays valid for the program's life.
  static const language_t lang = make_python();
  return lang;
}

// The token patterns are compiled once here, not per line, and the old set is replaced whole.
// Every line is then marked for recolouring because both passes depend on the language.
void TextEditor::set_language(const language_t& language) {
  language_ = language;
  auto compiled = std::make_unique<compiled_patterns_t>();
  for (const auto& [text, colour] : language_.token_patterns)
    compiled->patterns.push_back({std::regex(text, std::regex::ECMAScript | std::regex::optimize), colour});
  patterns_ = std::move(compiled);
  recolour_lines(0, -1);
}

// Runs the whole-text comment pass at most once per request, then colours at most lines_per_step
// lines from the pending range. With lines_per_step at 10 and a range of 0 to 25, three calls
// colour 0–10, 10–20 and 20–25, and the third resets the range to empty.
void TextEditor::colourise_step() {
  if (lines_.empty()) return;
  if (recolour_.comment_pass) {
    colourise_comments();
    recolour_.comment_pass = false;
  }
  if (recolour_.empty()) return;
  const int first = recolour_.first;
  // Clamping to line_count keeps a range set before lines were deleted from reading past the end.
  const int last = std::min({first + lines_per_step, recolour_.last, line_count()});
  colourise_lines(first, last);
  recolour_.first = last;
  if (recolour_.first >= std::min(recolour_.last, line_count())) {
    recolour_.first = recolour_t{}.first;
    recolour_.last = recolour_t{}.last;
  }
}

// A single forward walk over every line; string, multi-line comment and preprocessor state carry
// across line ends, while single-line comment and preprocessor state end with the line unless it
// ended with a backslash.
void TextEditor::colourise_comments() {
  const language_t& lang = language_;
  std::uint8_t quote = 0;  // the quote of the open string, 0 outside one
  bool single = false;
  bool preprocessor = false;
  bool only_whitespace = true;
  bool continued = false;  // the previous line ended with a backslash
  bool comment_open = false;
  // Kept as a position so in_comment can tell bytes before the opening delimiter on the same line
  // apart from bytes inside the comment.
  coord_t comment_from;  // line and byte index of the open comment's start

  for (int l = 0; l < line_count(); ++l) {
    line_t& line = lines_[static_cast<std::size_t>(l)];
    if (!continued) {
      single = false;
      preprocessor = false;
      only_whitespace = true;
    }
    const auto in_comment = [&](std::size_t i) {
      return comment_open && coord_t{l, static_cast<int>(i)} >= comment_from;
    };
    // Sets the bits of the character at i (all its bytes).
    const auto mark = [&](std::size_t i, std::uint8_t bits) {
      const auto end = static_cast<std::size_t>(char_end(l, static_cast<int>(i)));
      for (std::size_t k = i; k < end; ++k)
        line[k].flags = static_cast<std::uint8_t>((line[k].flags & ~all_flags) | bits);
      return end;
    };
    std::size_t i = 0;
    while (i < line.size()) {
      const std::uint8_t c = line[i].byte;
      // only_whitespace stays true across blanks and preprocessor characters, so the preprocessor
      // character counts only as the first non-blank one.
      if (c != static_cast<std::uint8_t>(lang.preprocessor_char) && !is_space(c)) only_whitespace = false;
      const auto pre = [&] { return preprocessor ? flag_preprocessor : no_flags; };
      const auto multi = [&](std::size_t at) { return in_comment(at) ? flag_multi_line_comment : no_flags; };
      // Inside a string every byte is marked but nothing else is recognised. A doubled quote, as
      // in 'it''s', is consumed as a pair and keeps the string open; a backslash takes the next
      // character with it, so \' does not close.
      if (quote != 0) {
        std::size_t next = mark(i, multi(i) | pre());
        if (c == quote && next < line.size() && line[next].byte == quote) {
          next = mark(next, multi(next) | pre());
        } else if (c == quote) {
          quote = 0;
        } else if (c == '\\' && next < line.size()) {
          next = mark(next, multi(next) | pre());
        }
        i = next;
        continue;
      }
      // Once set, preprocessor stays on for the rest of the line and for continued lines.
      if (c == static_cast<std::uint8_t>(lang.preprocessor_char) && only_whitespace) preprocessor = true;
      // A quote inside a single-line comment is part of the comment.
      if (is_quote(c) && !single) {
        quote = c;
        i = mark(i, multi(i) | pre());
        continue;
      }
      // Once a single-line comment starts, comment_start is no longer looked for on that line.
      if (matches_at(line, i, lang.single_line_comment)) {
        single = true;
      } else if (!single && matches_at(line, i, lang.comment_start)) {
        comment_open = true;
        comment_from = {l, static_cast<int>(i)};
      }
      const std::uint8_t bits = static_cast<std::uint8_t>((single ? flag_comment : 0) | multi(i) | pre());
      const std::size_t next = mark(i, bits);
      const std::size_t n = lang.comment_end.size();
      // The end check runs after marking, so the closing delimiter's own bytes get the comment
      // bit; it must lie at or after the start so it is never found behind it.
      if (comment_open && n > 0 && next >= n && matches_at(line, next - n, lang.comment_end) &&
          coord_t{l, static_cast<int>(next - n)} >= comment_from) {
        comment_open = false;
      }
      i = next;
    }
    // Only the last byte matters: a trailing backslash carries single-line comment and
    // preprocessor state into the next line.
    continued = !line.empty() && line.back().byte == '\\';
  }
}

// Each line's colours are reset to default, then tokens are found from left to right; a position
// where nothing matches is skipped one byte at a time and keeps the default colour.
void TextEditor::colourise_lines(int first, int last) {
  const language_t& lang = language_;
  const bool tokenizer = static_cast<bool>(lang.tokenizer);
  std::string text;
  std::string word;
  first = std::max(first, 0);
  last = std::min(last, line_count());
  for (int l = first; l < last; ++l) {
    line_t& line = lines_[static_cast<std::size_t>(l)];
    text.resize(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
      text[i] = static_cast<char>(line[i].byte);
      line[i].colour = colour_default;
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
      const char* token_begin = p;
      const char* token_end = p;
      int colour = colour_default;
      bool found = false;
      if (tokenizer) {
        // An empty token is treated as no match, otherwise p could stall.
        found = lang.tokenizer(p, end, token_begin, token_end, colour) && token_end > token_begin;
      } else if (patterns_ != nullptr) {
        std::cmatch m;
        for (const auto& pattern : patterns_->patterns) {
          // match_continuous anchors each pattern at p, so a match further along the line cannot
          // be taken.
          if (std::regex_search(p, end, m, pattern.re, std::regex_constants::match_continuous) && m.length(0) > 0) {
            token_begin = m[0].first;
            token_end = m[0].second;
            colour = pattern.colour;
            found = true;
            break;
          }
        }
      }
      if (!found) {
        ++p;
        continue;
      }
      const auto from = static_cast<std::size_t>(token_begin - begin);
      // Clamped so a token reported past the line end never colours beyond it.
      const auto to = static_cast<std::size_t>(std::min(token_end, end) - begin);
      if (colour == colour_identifier) {
        word.assign(token_begin, to - from);
        // With case-insensitive languages the word is upper-cased before every set lookup.
        if (!lang.case_sensitive)
          std::transform(word.begin(), word.end(), word.begin(), [](char ch) { return std::toupper(ch); });
        // The flag of the token's first byte decides: on a preprocessor line only preprocessor
        // identifiers are recoloured and keywords keep the identifier colour.
        if ((line[from].flags & flag_preprocessor) == 0) {
          if (lang.keywords.contains(word)) {
            colour = colour_keyword;
          } else if (lang.identifiers.contains(word)) {
            colour = colour_known_identifier;
          } else if (lang.preprocessor_identifiers.contains(word)) {
            colour = colour_preprocessor_identifier;
          }
        } else if (lang.preprocessor_identifiers.contains(word)) {
          colour = colour_preprocessor_identifier;
        }
      }
      for (std::size_t i = from; i < to; ++i) line[i].colour = colour;
      // Moves at least one byte even if a token ends at or before p, so the loop always ends.
      p = std::max(token_end, p + 1);
    }
  }
}

std::uint32_t TextEditor::glyph_colour(const glyph_t& g, const palette_t& palette) {
  // A comment keeps the comment colour on a preprocessor line too: in Python
  // a line opening with the hash is both, and reads as a comment.
  if ((g.flags & flag_comment) != 0) return palette[colour_comment];
  if ((g.flags & flag_multi_line_comment) != 0) return palette[colour_multi_line_comment];
  // An index outside the palette uses the nearest valid entry.
  std::uint32_t colour = palette[static_cast<std::size_t>(std::clamp<std::int32_t>(g.colour, 0, palette_size - 1))];
  if ((g.flags & flag_preprocessor) != 0) {
    const std::uint32_t other = palette[colour_preprocessor];
    std::uint32_t blended = 0;
    // Averages each 8-bit channel, alpha included: 0xFF0000FF with 0xFF00FF00 gives 0xFF007F7F.
    for (int shift = 0; shift < 32; shift += 8) {
      const std::uint32_t a = (colour >> shift) & 0xFFu;
      const std::uint32_t b = (other >> shift) & 0xFFu;
      blended |= ((a + b) / 2) << shift;
    }
    colour = blended;
  }
  return colour;
}

TextEditor::palette_t TextEditor::active_palette(const palette_t& base, float alpha) {
  palette_t out;
  for (std::size_t i = 0; i < base.size(); ++i) {
    // Only the top byte is scaled; alpha 0.5 on 0xFF gives 0.5 × 255 + 0.5, truncated to 128
    // (0x80), and the RGB bytes are kept.
    const float a = static_cast<float>(base[i] >> 24) / 255.0f * alpha;
    const auto scaled = static_cast<std::uint32_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f + 0.5f);
    out[i] = (base[i] & 0x00FFFFFFu) | (scaled << 24);
  }
  return out;
}

}  // namespace selkar::widgets
