#include "plugins/fdr/table_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fdrdeck {

namespace {

constexpr int kHeaderLines = 11;
constexpr std::size_t kLineMax = 1023;
constexpr std::size_t kShortestLine = 4;
constexpr std::size_t kLongestContinuation = 17;
// Each column ends at one of these bytes, which are cut whatever the line's length.
constexpr std::array<std::size_t, 9> kCuts{17, 21, 64, 70, 76, 83, 88, 97, 110};
constexpr std::size_t kWordsAt = 0;
constexpr std::size_t kSubframesAt = 18;
constexpr std::size_t kNameAt = 22;
constexpr std::size_t kTopBitAt = 65;
constexpr std::size_t kSignBitAt = 71;
constexpr std::size_t kBitsAt = 77;
constexpr std::size_t kTypeAt = 84;
constexpr std::size_t kRangeAt = 89;

constexpr int64_t kWordBits = 12;
constexpr int64_t kMaxShift = 30;
constexpr int64_t kMaxRawBits = 32;
constexpr int64_t kBnrSignBit = 29;

// Zeroed for every line, so a column past a short line's end reads as empty.
using Line = std::array<char, kLineMax + 1>;

void drop_rest_of_line(std::FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
}

// One line as text mode on the recorder's home system gives it: CR LF becomes
// LF, at most 1023 bytes with the break; the rest of a longer line is dropped.
bool next_line(std::FILE* file, Line& line, std::size_t& length) {
  line.fill('\0');
  std::size_t n = 0;
  int c = 0;
  while (n < kLineMax && (c = std::getc(file)) != EOF) {
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n')
        c = '\n';
      else if (next != EOF)
        std::ungetc(next, file);
    }
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return false;
  if (n == kLineMax && line[n - 1] != '\n') drop_rest_of_line(file);
  length = std::strlen(line.data());
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Leading blanks, then decimal digits; no digits reads as 0, too many as the
// largest value.
uint32_t read_unsigned(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  uint64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i)
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
  return static_cast<uint32_t>(value);
}

// A column's text: from its first byte to its cut, the line's end or a line break.
std::string_view column(const Line& line, std::size_t at, bool stop_at_break) {
  std::string_view text(line.data() + at);
  if (stop_at_break) text = text.substr(0, text.find('\n'));
  return text;
}

enum class ListKind { kWords, kSubframes };

// A list of 1-based numbers separated by ",", appended 0-based. A column
// without any digit holds no numbers; in a word list an empty piece is
// skipped, in a subframe list it reads as 0 (and becomes 4294967295).
void read_list(std::string_view text, ListKind kind, std::vector<uint32_t>& out) {
  if (std::none_of(text.begin(), text.end(), is_digit)) return;
  for (std::size_t i = text.size(); i-- > 0 && !is_digit(text[i]);) {
    if (text[i] == ',') {
      text = text.substr(0, i);
      break;
    }
  }
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    const bool empty = std::all_of(piece.begin(), piece.end(), is_blank);
    if (!(empty && kind == ListKind::kWords)) out.push_back(read_unsigned(piece) - 1u);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
}

// "A-B" or "A": the first and the last number.
struct BitField {
  int64_t first;
  int64_t last;
};

BitField read_bit_field(std::string_view text) {
  const std::size_t last_dash = text.rfind('-');
  const std::string_view last = last_dash == std::string_view::npos ? text : text.substr(last_dash + 1);
  return {read_unsigned(text.substr(0, text.find('-'))), read_unsigned(last)};
}

// Leading blanks and a decimal number; text that is no number reads as 0.
double read_range(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
  return error == std::errc() ? value : 0.0;
}

std::string trimmed_name(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string line_note(int number, const std::string& text) {
  return "Line " + std::to_string(number) + ": " + text + "\n";
}

// Rate and interval follow component 0 alone, which also decides which blocks
// are decoded.
void set_rate(Parameter& parameter) {
  const Component& first = parameter.components[0];
  if (first.subframes.size() == 1)
    parameter.rate = 0.25;
  else if (first.subframes.size() == 2)
    parameter.rate = 0.5;
  else
    parameter.rate = static_cast<double>(first.words.size());
  // A parameter without words has no samples and no spacing.
  parameter.interval = parameter.rate > 0.0 ? 1.0 / parameter.rate : 0.0;
}

// The component a new line of the parameter fills: the next free one; a
// fourth or later line merges into component 2.
std::size_t next_component(const Parameter& parameter) {
  for (std::size_t c = 0; c + 1 < kMaxComponents; ++c)
    if (parameter.components[c].mask == 0) return c;
  return kMaxComponents - 1;
}

class TableReader {
 public:
  explicit TableReader(std::vector<Parameter>& parameters) : parameters_(parameters) {}

  void read(std::FILE* table) {
    Line line;
    std::size_t length = 0;
    for (int number = 1; next_line(table, line, length); ++number) {
      if (number <= kHeaderLines || length < kShortestLine) continue;
      for (std::size_t cut : kCuts) line[cut] = '\0';
      if (length <= kLongestContinuation)
        continuation_line(line, number);
      else
        parameter_line(line, number);
    }
    for (const Parameter& p : parameters_) {
      if (std::string finding = validate(p); !finding.empty()) notes_ += finding + "\n";
      if (p.components[0].words.empty()) notes_ += p.name + " has no word numbers; it gives no samples.\n";
    }
  }

  std::string notes() const { return notes_; }

 private:
  void continuation_line(const Line& line, int number) {
    if (parameters_.empty()) {
      notes_ += line_note(number, "a continuation line before any parameter line is ignored.");
      return;
    }
    if (!last_line_taken_) {
      notes_ += line_note(number, "the continuation of an ignored line is ignored.");
      return;
    }
    auto& components = parameters_.back().components;
    std::size_t last = 0;
    if (components[2].mask != 0)
      last = 2;
    else if (components[1].mask != 0)
      last = 1;
    read_list(column(line, kWordsAt, true), ListKind::kWords, components[last].words);
  }

  void parameter_line(const Line& line, int number) {
    last_line_taken_ = false;
    const std::string name = trimmed_name(column(line, kNameAt, false));
    const int64_t top = read_bit_field(column(line, kTopBitAt, false)).first;
    const BitField sign = read_bit_field(column(line, kSignBitAt, false));
    const BitField bits = read_bit_field(column(line, kBitsAt, false));
    const double range = read_range(column(line, kRangeAt, false));
    const int64_t high = bits.first, low = bits.last;
    if (low < 1 || low > high || high > kWordBits) {
      notes_ += line_note(number, "bits " + std::to_string(high) + "-" + std::to_string(low) + " for " +
                                      name + " are not a range from 12 down to 1; the line is ignored.");
      return;
    }
    const int64_t shift = top - sign.last;
    if (range != 0.0 && (shift < 0 || shift > kMaxShift)) {
      notes_ += line_note(number, "top bit " + std::to_string(top) + " and bottom bit " +
                                      std::to_string(sign.last) + " for " + name +
                                      " are more than 30 apart or reversed; the line is ignored.");
      return;
    }

    auto found = std::find_if(parameters_.begin(), parameters_.end(),
                              [&](const Parameter& p) { return p.name == name; });
    const std::size_t slot = found == parameters_.end() ? 0 : next_component(*found);
    const int64_t count = high - low + 1;
    int64_t raw_bits = count;
    if (found != parameters_.end())
      for (std::size_t c = 0; c < kMaxComponents; ++c)
        if (c != slot) raw_bits += found->components[c].bits();
    if (raw_bits > kMaxRawBits) {
      notes_ += line_note(number, name + " would take " + std::to_string(raw_bits) +
                                      " bits, more than 32; the line is ignored.");
      return;
    }

    if (found == parameters_.end()) {
      Parameter created;
      created.name = name;
      created.sign_mode =
          column(line, kTypeAt, false).find("BNR") != std::string_view::npos ? kBnrUnsigned : kUnsigned;
      parameters_.push_back(std::move(created));
      found = parameters_.end() - 1;
    }
    Parameter& parameter = *found;
    Component& component = parameter.components[slot];
    read_list(column(line, kWordsAt, true), ListKind::kWords, component.words);
    if (column(line, kSubframesAt, false).find("All") != std::string_view::npos)
      component.subframes = {0, 1, 2, 3};
    else
      read_list(column(line, kSubframesAt, true), ListKind::kSubframes, component.subframes);

    component.low_bit = static_cast<int32_t>(low - 1);
    component.high_bit = static_cast<int32_t>(high - 1);
    component.mask = ((1u << count) - 1u) << component.low_bit;
    parameter.total_bits += static_cast<int32_t>(count);

    if (range == 0.0) {
      parameter.scale = 1.0;
    } else {
      parameter.scale =
          std::min(parameter.scale, std::fabs(range) / std::ldexp(1.0, static_cast<int>(shift)));
      if (sign.first == kBnrSignBit && parameter.sign_mode == kBnrUnsigned)
        parameter.sign_mode = kTwosComplement;
    }
    set_rate(parameter);
    last_line_taken_ = true;
  }

  std::vector<Parameter>& parameters_;
  std::string notes_;
  bool last_line_taken_ = false;
};

}  // namespace

std::string read_table(std::FILE* table, std::vector<Parameter>& parameters) {
  TableReader reader(parameters);
  reader.read(table);
  return reader.notes();
}

}  // namespace fdrdeck
