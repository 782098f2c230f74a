#include "module/data/readers/table_cells.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "module/data/readers/text_chunks.h"

namespace morvit::rd {

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

constexpr char kQuote = '"';

// A byte of 0x80 or above starts a letter of UTF-8 or Windows-1252 text (Ö, É),
// which no number conversion reads.
constexpr unsigned char kFirstHighByte = 0x80;

bool starts_text(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= kFirstHighByte;
}

// U+2212 MINUS SIGN in UTF-8, which typeset tables write before a number: no
// number conversion reads it, yet the column holds numbers.
constexpr std::string_view kMinusSign = "\xE2\x88\x92";

bool minus_sign_before_number(std::string_view cell) {
  if (cell.size() <= kMinusSign.size() || cell.substr(0, kMinusSign.size()) != kMinusSign) return false;
  const char next = cell[kMinusSign.size()];
  return (next >= '0' && next <= '9') || next == '.';
}

// Writers put a blank after the delimiter ("0, 1, 2"); it is no part of the cell.
std::string_view without_leading_blanks(std::string_view cell) {
  std::size_t i = 0;
  while (i < cell.size() && (cell[i] == ' ' || cell[i] == '\t')) ++i;
  return cell.substr(i);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Powers of ten that doubles hold exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMostFractionDigits = 22;
// Up to 19 digits fit an unsigned 64-bit integer.
constexpr int kMostDigits = 19;
constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;

// Eight bytes of text as one word, the first byte lowest.
constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
constexpr std::size_t kWord = 8;
// The fraction digits read by long_decimal fit three words.
constexpr std::size_t kFractionWords = 3;

bool eight_digits(std::uint64_t word) {
  return (((word + 0x4646464646464646ULL) | (word - kZeros)) & 0x8080808080808080ULL) == 0;
}

// The number eight digit bytes spell, the first byte the highest digit.
std::uint64_t eight_digit_value(std::uint64_t word) {
  word -= kZeros;
  word = word * 10 + (word >> 8);
  return (((word & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
          (((word >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
         32;
}

// The word of the eight bytes at s, those before `from` read as '0'.
std::uint64_t word_from(const char* s, const char* from) {
  std::uint64_t word = 0;
  std::memcpy(&word, s, kWord);
  const std::ptrdiff_t blank = std::clamp<std::ptrdiff_t>(from - s, 0, kWord);
  const std::uint64_t keep = blank == kWord ? 0 : ~std::uint64_t{0} << (kWord * static_cast<std::size_t>(blank));
  return (word & keep) | (kZeros & ~keep);
}

constexpr std::uint64_t kTens[] = {1ULL,
                                   10ULL,
                                   100ULL,
                                   1000ULL,
                                   10000ULL,
                                   100000ULL,
                                   1000000ULL,
                                   10000000ULL,
                                   100000000ULL,
                                   1000000000ULL,
                                   10000000000ULL,
                                   100000000000ULL,
                                   1000000000000ULL,
                                   10000000000000ULL,
                                   100000000000000ULL,
                                   1000000000000000ULL,
                                   10000000000000000ULL,
                                   100000000000000000ULL,
                                   1000000000000000000ULL,
                                   10000000000000000000ULL};
constexpr int kMostLongDigits = 19;
// 10^-k rounded to 64 bits, each within 2^-64 of its value.
constexpr long double kWideTenths[] = {1e0L,   1e-1L,  1e-2L,  1e-3L,  1e-4L,  1e-5L,  1e-6L,  1e-7L,  1e-8L,  1e-9L,
                                       1e-10L, 1e-11L, 1e-12L, 1e-13L, 1e-14L, 1e-15L, 1e-16L, 1e-17L, 1e-18L, 1e-19L};

// The wide floating point long_decimal multiplies in: a 64-bit significand,
// so that every integer below 2^63 is exact and the product lies within two
// of its last units of the true quotient.
constexpr bool kWideDivision =
    std::numeric_limits<long double>::digits == 64 && std::endian::native == std::endian::little;

}  // namespace

bool long_decimal(std::string_view cell, const char* floor, double& value) {
  if constexpr (!kWideDivision) {
    return false;
  } else {
    // Signs and zero integer parts come in no order: no branch on them.
    if (cell.empty()) return false;
    const char* p = cell.data();
    const char* end = p + cell.size();
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    const char* integer = p;
    std::uint64_t whole = 0;
    for (; p < end && p - integer < kMostLongDigits && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    const auto integer_digits = p - integer;
    if (integer_digits == 0) return false;
    const char* fraction = p;
    if (p < end) {
      if (*p != '.') return false;
      fraction = p + 1;
    }
    const auto fraction_digits = end - fraction;
    if ((fraction_digits > kMostLongDigits) | ((whole != 0) & (integer_digits + fraction_digits > kMostLongDigits))) {
      return false;
    }
    // The fraction in three words ending at the cell's end; bytes before the
    // fraction read as zeros. Near the floor, from a copy.
    constexpr std::size_t kSpan = kFractionWords * kWord;
    char copy[kSpan];
    const char* last = end;
    if (end - floor < static_cast<std::ptrdiff_t>(kSpan)) {
      std::memset(copy, '0', kSpan);
      std::memcpy(copy + kSpan - static_cast<std::size_t>(fraction_digits), fraction,
                  static_cast<std::size_t>(fraction_digits));
      last = copy + kSpan;
      fraction = copy + kSpan - fraction_digits;
    }
    const std::uint64_t low = word_from(last - kWord, fraction);
    const std::uint64_t middle = word_from(last - 2 * kWord, fraction);
    const std::uint64_t high = word_from(last - kSpan, fraction);
    if (!eight_digits(low) || !eight_digits(middle) || !eight_digits(high)) return false;
    const std::uint64_t digits = whole * kTens[fraction_digits] + eight_digit_value(high) * kTens[2 * kWord] +
                                 eight_digit_value(middle) * kTens[kWord] + eight_digit_value(low);
    if (digits >= (std::uint64_t{1} << 63)) return false;
#if defined(__x86_64__) && defined(__GNUC__)
    // Products round to 64 bits, to nearest, only under the usual control
    // word; a library may have set another.
    unsigned short control = 0;
    __asm__("fnstcw %0" : "=m"(control));
    // Extended precision (0x300) and rounding to nearest (0 in 0xc00).
    constexpr unsigned short kPrecision = 0x300;
    constexpr unsigned short kRounding = 0xc00;
    if ((control & (kPrecision | kRounding)) != kPrecision) return false;
#endif
    if (fraction_digits == 0) {
      // Whole numbers convert correctly rounded (to nearest) as they are.
      const auto magnitude = std::bit_cast<std::uint64_t>(static_cast<double>(digits));
      value = std::bit_cast<double>(magnitude | (static_cast<std::uint64_t>(negative) << 63));
      return true;
    }
    // The product is off by less than two units of its last bit: rounding it
    // to a double is right unless it lies that close to halfway between two
    // doubles (the 11 bits dropped near 0x400).
    const long double wide = static_cast<long double>(static_cast<std::int64_t>(digits)) * kWideTenths[fraction_digits];
    std::uint64_t significand = 0;
    std::memcpy(&significand, &wide, sizeof significand);
    constexpr std::uint64_t kDropped = (std::uint64_t{1} << 11) - 1;
    constexpr std::uint64_t kHalfway = std::uint64_t{1} << 10;
    constexpr std::uint64_t kDoubt = 3;
    if (((significand & kDropped) - (kHalfway - kDoubt)) <= 2 * kDoubt) return false;
    const auto magnitude = std::bit_cast<std::uint64_t>(static_cast<double>(wide));
    value = std::bit_cast<double>(magnitude | (static_cast<std::uint64_t>(negative) << 63));
    return true;
  }
}

bool plain_decimal(std::string_view cell, bool plus, double& value) {
  const char* p = cell.data();
  const char* end = p + cell.size();
  bool negative = false;
  if (p < end && (*p == '-' || (plus && *p == '+'))) negative = *p++ == '-';
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = 0;
  const char* integer = p;
  for (; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
    if (++count > kMostDigits) return false;
    digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
  }
  if (p == integer) return false;
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
      if (++count > kMostDigits) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      ++fraction;
    }
  }
  if (p != end || digits > kExactIntegers || fraction > kMostFractionDigits) return false;
  // Both operands are exact, so the one rounding of the division is the right one.
  const double magnitude = static_cast<double>(digits) / kExactTens[fraction];
  value = negative ? -magnitude : magnitude;
  return true;
}

cell_kind_t kind_of(std::string_view cell) {
  cell = without_leading_blanks(cell);
  if (cell.size() >= 2 && cell[0] == '0' && (cell[1] == 'x' || cell[1] == 'X')) return cell_hexadecimal;
  if (!cell.empty() && starts_text(cell[0]) && !minus_sign_before_number(cell)) return cell_text;
  return cell_number;
}

trenka::utc::type_t time_kind(std::string_view first) {
  namespace utc = trenka::utc;
  switch (const utc::type_t type = utc::guess_type(first)) {
    case utc::ddd_hh_mm_ss:
      return utc::ddd_hh_mm_ss_xxx;
    case utc::dd_hh_mm_ss:
      return utc::dd_hh_mm_ss_xxx;
    case utc::hh_mm_ss:
      return utc::hh_mm_ss_xxx;
    case utc::mm_ss:
      return utc::mm_ss_xxx;
    default:
      return type;
  }
}

double general_time(std::string_view time, trenka::utc::type_t time_type, std::uint64_t line, odd_cells_t& trailing) {
  if (time_type != trenka::utc::unknown) return trenka::utc::to_double(time, time_type);
  double t = 0;
  if (long_decimal(time, time.data(), t)) return t;
  t = trenka::utc::to_double(time, time_type);
  bool whole = true;
  if (!std::isnan(t)) to_number(time, nullptr, &whole);
  if (!whole) trailing.add(time, line);
  return t;
}

std::string_view without_blanks(std::string_view cell) {
  cell = without_leading_blanks(cell);
  std::size_t n = cell.size();
  while (n > 0 && (cell[n - 1] == ' ' || cell[n - 1] == '\t')) --n;
  return cell.substr(0, n);
}

bool says_nothing(std::string_view cell) {
  cell = without_blanks(cell);
  if (cell.empty()) return true;
  // R writes NA, pandas inf, databases null: a value left out, not a text.
  static constexpr std::string_view kSpellings[] = {"na", "n/a", "nan", "none", "null", "inf", "infinity"};
  const bool plus = cell[0] == '+';
  if (plus) cell.remove_prefix(1);
  const auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  for (const std::string_view spelling : kSpellings) {
    // Only the infinities take a sign.
    if (plus && spelling[0] != 'i') continue;
    if (std::equal(cell.begin(), cell.end(), spelling.begin(), spelling.end(), same)) return true;
  }
  return false;
}

bool reads_as_number(std::string_view cell) {
  if (kind_of(cell) == cell_hexadecimal) return true;
  bool ok = false;
  to_number(cell, &ok);
  return ok;
}

double to_number(std::string_view cell, bool* ok, bool* whole) {
  return to_number_within(cell, cell.data(), ok, whole);
}

double to_number_within(std::string_view cell, const char* floor, bool* ok, bool* whole) {
  cell = without_leading_blanks(cell);
  double value = 0;
  if (whole) *whole = true;
  if (long_decimal(cell, floor, value)) {
    if (ok) *ok = true;
    return value;
  }
  if (cell.size() <= plain_decimal_longest && plain_decimal(cell, false, value)) {
    if (ok) *ok = true;
    return value;
  }
  // "+inf" and "+infinity" take their sign; other numbers do not.
  if (cell.size() > 1 && cell[0] == '+' && (cell[1] == 'i' || cell[1] == 'I')) cell.remove_prefix(1);
  const auto r = std::from_chars(cell.data(), cell.data() + cell.size(), value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) {
    if (ok) *ok = false;
    return kNoNumber;
  }
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: infinity, or 0 for underflow.
    const bool negative = cell[0] == '-';
    const char* p = cell.data() + (negative ? 1 : 0);
    const char* e = static_cast<const char*>(std::memchr(p, 'e', static_cast<std::size_t>(r.ptr - p)));
    if (e == nullptr) e = static_cast<const char*>(std::memchr(p, 'E', static_cast<std::size_t>(r.ptr - p)));
    const bool tiny = e != nullptr && e + 1 < r.ptr && e[1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  }
  if (ok) *ok = true;
  if (whole) {
    const char* end = cell.data() + cell.size();
    const char* p = r.ptr;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    *whole = p == end;
  }
  return value;
}

double to_hexadecimal(std::string_view cell) {
  std::size_t i = 0;
  while (i < cell.size() && std::isspace(static_cast<unsigned char>(cell[i]))) ++i;
  bool negative = false;
  if (i < cell.size() && (cell[i] == '+' || cell[i] == '-')) negative = cell[i++] == '-';
  if (i + 2 < cell.size() && cell[i] == '0' && (cell[i + 1] == 'x' || cell[i + 1] == 'X') &&
      hex_digit(cell[i + 2]) >= 0) {
    i += 2;
  }
  // Magnitudes up to 2^63 fit an unsigned 64-bit accumulator; beyond it clamps.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  bool clamped = false;
  for (; i < cell.size(); ++i) {
    const int d = hex_digit(cell[i]);
    if (d < 0) break;
    if (!clamped) {
      if (magnitude > (kLimit >> 4)) {
        clamped = true;
      } else {
        magnitude = (magnitude << 4) | static_cast<std::uint64_t>(d);
        if (magnitude > kLimit) clamped = true;
      }
    }
  }
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (negative) {
    if (clamped || magnitude >= kLimit) return static_cast<double>(kMin);
    return static_cast<double>(-static_cast<std::int64_t>(magnitude));
  }
  if (clamped || magnitude >= kLimit) return static_cast<double>(kMax);
  return static_cast<double>(static_cast<std::int64_t>(magnitude));
}

std::size_t cell_end(std::string_view line, std::size_t from, char delimiter) {
  const std::size_t n = line.size();
  std::size_t i = from;
  if (i < n && line[i] == kQuote) {
    // Past the closing quote; a doubled quote is text.
    for (++i; i < n; ++i) {
      if (line[i] != kQuote) continue;
      if (i + 1 < n && line[i + 1] == kQuote) {
        ++i;
      } else {
        ++i;
        break;
      }
    }
  }
  const std::size_t stop = i < n ? line.find(delimiter, i) : std::string_view::npos;
  return stop == std::string_view::npos ? n : stop;
}

std::string_view unquoted(std::string_view cell, std::string& scratch) {
  if (cell.empty() || cell[0] != kQuote) return cell;
  const std::size_t close = cell.find(kQuote, 1);
  // The common case: "text" with no quote inside and nothing after.
  if (close == cell.size() - 1) return cell.substr(1, close - 1);
  scratch.clear();
  std::size_t i = 1;
  for (; i < cell.size(); ++i) {
    if (cell[i] != kQuote) {
      scratch.push_back(cell[i]);
    } else if (i + 1 < cell.size() && cell[i + 1] == kQuote) {
      scratch.push_back(kQuote);
      ++i;
    } else {
      break;
    }
  }
  if (i < cell.size()) scratch.append(cell.substr(i + 1));
  return scratch;
}

bool cell_at(std::string_view line, char delimiter, std::uint64_t column, std::string_view& cell,
             std::string& scratch) {
  std::size_t from = 0;
  for (std::uint64_t k = 0; k < column; ++k) {
    const std::size_t e = cell_end(line, from, delimiter);
    if (e >= line.size()) return false;
    from = e + 1;
  }
  cell = unquoted(line.substr(from, cell_end(line, from, delimiter) - from), scratch);
  return true;
}

bool quoted_time_and_cell(std::string_view line, char delimiter, std::uint64_t column, std::string_view& time,
                          std::string_view& cell, std::string& time_scratch, std::string& cell_scratch) {
  const std::size_t time_end = cell_end(line, 0, delimiter);
  time = unquoted(line.substr(0, time_end), time_scratch);
  if (column == 0) {
    cell = time;
    return true;
  }
  if (time_end >= line.size()) return false;
  return cell_at(line.substr(time_end + 1), delimiter, column - 1, cell, cell_scratch);
}

std::string_view first_cell(std::string_view line, char delimiter, std::string& scratch) {
  return unquoted(line.substr(0, cell_end(line, 0, delimiter)), scratch);
}

std::vector<std::string> cells_of(std::string_view line, char delimiter) {
  std::vector<std::string> cells;
  std::string scratch;
  std::size_t from = 0;
  for (;;) {
    const std::size_t e = cell_end(line, from, delimiter);
    cells.emplace_back(unquoted(line.substr(from, e - from), scratch));
    if (e >= line.size()) return cells;
    from = e + 1;
  }
}

std::uint64_t count_delimiters(std::string_view line, char delimiter) {
  std::uint64_t count = 0;
  for (std::size_t e = cell_end(line, 0, delimiter); e < line.size(); e = cell_end(line, e + 1, delimiter)) ++count;
  return count;
}

bool time_and_cell(std::string_view line, char delimiter, std::uint64_t column, std::string_view& time,
                   std::string_view& cell) {
  std::vector<std::size_t> ends(column + 1);
  ends.resize(scan_line(line.data(), line.size(), false, delimiter, ends.size(), ends.data()).delimiters);
  return time_and_cell_at(line, ends, column, time, cell);
}

bool time_and_cell_at(std::string_view line, std::span<const std::size_t> ends, std::uint64_t column,
                      std::string_view& time, std::string_view& cell) {
  time = line.substr(0, ends.empty() ? line.size() : ends[0]);
  if (column > ends.size()) return false;
  const std::size_t begin = column == 0 ? 0 : ends[column - 1] + 1;
  const std::size_t end = column < ends.size() ? ends[column] : line.size();
  cell = line.substr(begin, end - begin);
  return true;
}

}  // namespace morvit::rd
