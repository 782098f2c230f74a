// The colouring engine as pure functions: each glyph's colour after the
// comment and string pass and the token pass, against hand-written maps and
// against the Python token patterns run as regular expressions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ui/workspace/text_editor/editor_support.h"
#include "ui/workspace/text_editor/text_editor.h"

namespace {

using selkar::widgets::TextEditor;

// Runs colouring steps until nothing is pending.
void colour_all(TextEditor& ed) {
  for (int guard = 0; guard < 1'000'000 && (!ed.pending_recolour().empty() || ed.pending_recolour().comment_pass);
       ++guard)
    ed.colourise_step();
}

// One letter per glyph: '#' single-line comment, 'M' multi-line comment, else
// the palette index ('.' default, k keyword, n number, s string, i identifier,
// K known identifier, P preprocessor identifier).
char letter(const TextEditor::glyph_t& g) {
  if (g.flags & TextEditor::flag_comment) return '#';
  if (g.flags & TextEditor::flag_multi_line_comment) return 'M';
  switch (g.colour) {
    case TextEditor::colour_default:
      return '.';
    case TextEditor::colour_keyword:
      return 'k';
    case TextEditor::colour_number:
      return 'n';
    case TextEditor::colour_string:
      return 's';
    case TextEditor::colour_identifier:
      return 'i';
    case TextEditor::colour_known_identifier:
      return 'K';
    case TextEditor::colour_preprocessor_identifier:
      return 'P';
    default:
      return '?';
  }
}

std::vector<std::string> letters(const TextEditor& ed) {
  std::vector<std::string> out;
  for (const auto& line : ed.lines()) {
    std::string s;
    for (const auto& g : line) s += letter(g);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> colour_text(const std::string& text) {
  TextEditor ed;
  ed.set_text(text);
  colour_all(ed);
  return letters(ed);
}

struct colour_case {
  const char* name;
  const char* text;
  std::vector<std::string> expected;
};

const colour_case colour_cases[] = {
    {"keywords", "def f(): return None", {"kkk.i....kkkkkk.kkkk"}},
    {"yield_and_async", "async yield await", {"kkkkk.kkkkk.kkkkk"}},
    {"self_and_capital_self", "self.x = Self", {"KKKK.i...iiii"}},
    {"decimal_and_long", "a = 12 + 12L + 7l", {"i...nn...nnn...nn"}},
    {"hexadecimal", "m = 0x1F | 0XffL", {"i...nnnn...nnnnn"}},
    // The integer pattern takes "1" before the real one is tried, so the
    // point keeps the default colour.
    {"fraction_and_exponent", "x = 1.5e3 + 2E-7", {"i...n.nnn...nnnn"}},
    {"digits_then_letters", "12ab", {"..ii"}},
    {"hex_after_digit", "10x1F", {".nnnn"}},
    {"double_quoted_with_escape", R"(s = "a\"b" + c)", {"i...ssssss...i"}},
    {"single_quoted_with_escape", R"(s = 'it\'s')", {"i...sssssss"}},
    {"unclosed_quote", "x = 'ab", {"i....ii"}},
    {"escaped_backslash_closes", R"(p = '\\' + q)", {"i...ssss...i"}},
    {"comment", "x = 1  # note", {"i...n..######"}},
    {"hash_in_single_quotes", "x = '#' # c", {"i...sss.###"}},
    {"hash_in_double_quotes", "x = \"#\" # c", {"i...sss.###"}},
    {"quote_inside_comment", "# don't\nx = 1", {"#######", "i...n"}},
    {"comment_line", "    # note", {"....######"}},
    {"triple_quotes_not_comment", "\"\"\"doc\n# not\nx\"\"\"", {"ss.iii", "..kkk", "iss."}},
    {"utf8_in_string", "s = '\xc3\xa9'", {"i...ssss"}},
    {"utf8_outside", "\xc3\xa9t\xc3\xa9 = 1", {"..i.....n"}},
    {"underscore_identifier", "_x1 = __init__", {"iii...iiiiiiii"}},
};

class Colouring : public ::testing::TestWithParam<colour_case> {};

TEST_P(Colouring, GlyphByGlyph) {
  const auto& c = GetParam();
  EXPECT_EQ(colour_text(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Python, Colouring, ::testing::ValuesIn(colour_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Inside a triple-quoted text the hash takes no comment bit; the text after
// the closing quotes does.
TEST(Colouring, TripleQuotedLinesCarryNoCommentBit) {
  TextEditor ed;
  ed.set_text("\"\"\"\n# inside\n\"\"\" # after");
  colour_all(ed);
  for (const auto& g : ed.lines()[1]) EXPECT_EQ(g.flags & TextEditor::flag_comment, 0);
  EXPECT_NE(ed.lines()[2].back().flags & TextEditor::flag_comment, 0);
}

// A line whose first non-blank character is the hash is a comment and a
// preprocessor line; a later hash makes neither a preprocessor line.
TEST(Colouring, LeadingHashMarksPreprocessorLine) {
  TextEditor ed;
  ed.set_text("  # lead\nx # tail");
  colour_all(ed);
  const auto& lead = ed.lines()[0];
  for (std::size_t i = 2; i < lead.size(); ++i) {
    EXPECT_NE(lead[i].flags & TextEditor::flag_comment, 0) << i;
    EXPECT_NE(lead[i].flags & TextEditor::flag_preprocessor, 0) << i;
  }
  for (const auto& g : ed.lines()[1]) EXPECT_EQ(g.flags & TextEditor::flag_preprocessor, 0);
}

// A language with C-style comments exercises the multi-line comment bits.
TEST(Colouring, MultiLineCommentOpensAndCloses) {
  TextEditor::language_t lang;
  lang.comment_start = "/*";
  lang.comment_end = "*/";
  lang.single_line_comment = "//";
  lang.token_patterns = {{"[a-z]+", TextEditor::colour_identifier}};
  lang.keywords = {"int"};
  TextEditor ed;
  ed.set_language(lang);
  ed.set_text("int a /* one\ntwo */ b // c\n\"/*\" d");
  colour_all(ed);
  EXPECT_EQ(letters(ed), (std::vector<std::string>{"kkk.i.MMMMMM", "MMMMMM.i.####", ".....i"}));
}

// The language's case-insensitive lookup upper-cases each word.
TEST(Colouring, CaseInsensitiveKeywords) {
  TextEditor::language_t lang;
  lang.case_sensitive = false;
  lang.keywords = {"SELECT"};
  lang.token_patterns = {{"[a-zA-Z]+", TextEditor::colour_identifier}};
  TextEditor ed;
  ed.set_language(lang);
  ed.set_text("select x");
  colour_all(ed);
  EXPECT_EQ(letters(ed), (std::vector<std::string>{"kkkkkk.i"}));
}

// The hand-written tokenizer against the Part's regular expressions: the
// same colour for every glyph of many short lines built from the characters
// that make the patterns differ.
TEST(Colouring, TokenizerAgreesWithPatterns) {
  TextEditor::language_t by_patterns = TextEditor::python();
  by_patterns.tokenizer = nullptr;
  TextEditor regex_ed;
  regex_ed.set_language(by_patterns);
  TextEditor hand_ed;

  const std::string alphabet = "0123456789xXeElL.+-_aZf'\"\\ #\t(";
  std::mt19937 rng(49);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 16);
  std::string text =
      "0x 0x1G 1e 1e+ 1.e5 .5 5. 1.5 1.5L 1E-2x 0xAl 007 1_000\n'a\\'\n\"a\\\\\" 'b\\\\\\'c' ''x \"\"\"\"\n";
  for (int l = 0; l < 3000; ++l) {
    const int n = length(rng);
    for (int i = 0; i < n; ++i) text += alphabet[pick(rng)];
    text += '\n';
  }
  regex_ed.set_text(text);
  hand_ed.set_text(text);
  colour_all(regex_ed);
  colour_all(hand_ed);
  ASSERT_EQ(regex_ed.line_count(), hand_ed.line_count());
  for (int l = 0; l < hand_ed.line_count(); ++l) {
    const auto& a = regex_ed.lines()[static_cast<std::size_t>(l)];
    const auto& b = hand_ed.lines()[static_cast<std::size_t>(l)];
    std::string line;
    for (const auto& g : a) line += static_cast<char>(g.byte);
    std::string ca, cb;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ca += std::to_string(a[i].colour);
      cb += std::to_string(b[i].colour);
    }
    ASSERT_EQ(ca, cb) << "line " << l << ": [" << line << "]";
  }
}

// One pasted line of 100 KB colours in one step, the quoted literal as a
// string and the numbers in it as numbers.
TEST(Colouring, LongLineColoursInOneStep) {
  std::string text = "data = '";
  text.append(100 * 1024, 'a');
  text += "' + [";
  for (int i = 0; i < 2000; ++i) text += "1, ";
  text += "2]";
  TextEditor ed;
  ed.set_text(text);
  ed.colourise_step();
  EXPECT_TRUE(ed.pending_recolour().empty());
  const auto& line = ed.lines()[0];
  EXPECT_EQ(line[7].colour, TextEditor::colour_string);
  EXPECT_EQ(line[7 + 100 * 1024 + 1].colour, TextEditor::colour_string);
  EXPECT_EQ(line[line.size() - 2].colour, TextEditor::colour_number);
  EXPECT_EQ(line[0].colour, TextEditor::colour_identifier);
}

// Ten lines per step: 1000 lines need 100 steps.
TEST(Colouring, TenLinesPerStep) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "def f():\n";
  TextEditor ed;
  ed.set_text(text);
  int steps = 0;
  while (!ed.pending_recolour().empty()) {
    ed.colourise_step();
    ++steps;
  }
  EXPECT_EQ(steps, 101);  // 1001 lines: the last, empty one takes a step of its own
  EXPECT_EQ(ed.lines()[999][0].colour, TextEditor::colour_keyword);
}

// An edit recolours its lines again.
TEST(Colouring, EditRecolours) {
  TextEditor ed;
  ed.set_text("de");
  colour_all(ed);
  EXPECT_EQ(letters(ed)[0], "ii");
  ed.set_cursor({0, 2});
  ed.type_character('f', false);
  colour_all(ed);
  EXPECT_EQ(letters(ed)[0], "kkk");
}

// The whole text replaced as one step is coloured as set_text colours it,
// also where the old colours ran past the new text's end.
TEST(Colouring, ReplacedTextColouredAsSetText) {
  std::string text = "\"\"\"Docstring with words\nover lines\"\"\"\nimport os\n";
  for (int i = 0; i < 30; ++i) text += "x" + std::to_string(i) + " = 'a' + \"b\"  # note " + std::to_string(i) + "\n";
  TextEditor replaced;
  replaced.set_text(std::string(200, '\n') + "def f():\n    return 1\n");
  colour_all(replaced);
  replaced.replace_text(text);
  colour_all(replaced);
  TextEditor set;
  set.set_text(text);
  colour_all(set);
  EXPECT_EQ(letters(replaced), letters(set));
}

struct blend_case {
  const char* name;
  std::int32_t colour;
  std::uint8_t flags;
  std::uint32_t expected;
};

// Distinct entries; 6 is the preprocessor colour blended in.
TextEditor::palette_t test_palette() {
  TextEditor::palette_t p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = 0xff000000u | static_cast<std::uint32_t>(i * 0x010203u);
  p[TextEditor::colour_comment] = 0xff206020;
  p[TextEditor::colour_preprocessor] = 0xff408080;
  p[TextEditor::colour_multi_line_comment] = 0x01030507;
  p[TextEditor::colour_string] = 0xff7070e0;
  p[1] = 0x01050501;
  return p;
}

const blend_case blend_cases[] = {
    {"plain_string", TextEditor::colour_string, 0, 0xff7070e0},
    {"comment_wins", TextEditor::colour_string, TextEditor::flag_comment, 0xff206020},
    {"multi_line_comment", TextEditor::colour_string, TextEditor::flag_multi_line_comment, 0x01030507},
    {"single_before_multi", 0, TextEditor::flag_comment | TextEditor::flag_multi_line_comment, 0xff206020},
    // A line opening with the hash reads as a comment: no blend.
    {"comment_on_preprocessor_line", 0, TextEditor::flag_comment | TextEditor::flag_preprocessor, 0xff206020},
    {"multi_line_comment_on_preprocessor_line", 0, TextEditor::flag_multi_line_comment | TextEditor::flag_preprocessor,
     0x01030507},
    {"string_on_preprocessor_line", TextEditor::colour_string, TextEditor::flag_preprocessor, 0xff5878b0},
    // Each channel's half is rounded down: (0x05 + 0x40) / 2 = 0x22, (0x01 + 0x80) / 2 = 0x40.
    {"rounds_down", 1, TextEditor::flag_preprocessor, 0x80224240},
    {"index_out_of_range_clamps", 99, 0, 0xff000000u | 20 * 0x010203u},
};

class GlyphColour : public ::testing::TestWithParam<blend_case> {};

TEST_P(GlyphColour, Table) {
  const auto& c = GetParam();
  TextEditor::glyph_t g('x');
  g.colour = c.colour;
  g.flags = c.flags;
  EXPECT_EQ(TextEditor::glyph_colour(g, test_palette()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GlyphColour, ::testing::ValuesIn(blend_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct alpha_case {
  std::uint32_t base;
  float alpha;
  std::uint32_t expected;
};

class ActivePalette : public ::testing::TestWithParam<alpha_case> {};

TEST_P(ActivePalette, AlphaScaledAndRounded) {
  const auto& c = GetParam();
  TextEditor::palette_t base{};
  base[5] = c.base;
  EXPECT_EQ(TextEditor::active_palette(base, c.alpha)[5], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivePalette,
                         ::testing::Values(alpha_case{0xff7f7f7f, 1.0f, 0xff7f7f7f},
                                           alpha_case{0xff7f7f7f, 0.5f, 0x807f7f7f},
                                           alpha_case{0x80a06020, 0.5f, 0x40a06020},
                                           alpha_case{0x40f08000, 0.0f, 0x00f08000},
                                           alpha_case{0xff000000, 2.0f, 0xff000000}));

TEST(Python, Definition) {
  const auto& py = TextEditor::python();
  EXPECT_EQ(py.name, "Python");
  EXPECT_EQ(py.keywords.size(), 35u);
  EXPECT_EQ(py.identifiers.at("self"), "Built-in function");
  EXPECT_EQ(py.single_line_comment, "#");
  EXPECT_EQ(py.comment_start, "\"\"\"");
  EXPECT_EQ(py.token_patterns.size(), 5u);
  EXPECT_TRUE(py.case_sensitive);
  EXPECT_TRUE(py.auto_indentation);
  EXPECT_EQ(&py, &TextEditor::python());
}

}  // namespace
