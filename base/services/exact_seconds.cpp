#include "base/services/exact_seconds.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace trenka::num {

namespace {

constexpr std::int64_t kExactIntegers = std::int64_t{1} << 53;

// n / per as the nearest double, for n past 2^53 and per from 2 to 10^9: the
// quotient is taken to 55 bits in integers, and a last bit set when the rest
// is not zero stands for that rest, so that the one rounding of the
// conversion is that of the exact quotient.
double nearest_quotient(std::uint64_t n, std::uint64_t per) {
  constexpr int kept = 55;
  const std::uint64_t whole = n / per, rest = n % per;
  const int shift = kept - static_cast<int>(std::bit_width(whole));
  if (shift <= 0) return static_cast<double>(whole | (rest != 0 ? 1 : 0));
  const std::uint64_t scaled = rest << shift;
  const std::uint64_t bits = (whole << shift) + scaled / per;
  const std::uint64_t sticky = scaled % per != 0 ? 1 : 0;
  return std::ldexp(static_cast<double>(bits | sticky), -shift);
}

// A text of up to this many characters is written on the stack.
constexpr std::size_t kShortText = 96;

// Reads a text that from_chars takes whole.
double read_text(const char* first, const char* last) {
  double value = 0;
  std::from_chars(first, last, value);
  return value;
}

// Digits d of a fraction 0.d as those of 1 − 0.d; d ends in a non-zero digit.
void complement(std::string_view digits, char* out) {
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i + 1 < n; ++i) out[i] = static_cast<char>('9' - digits[i] + '0');
  out[n - 1] = static_cast<char>('9' + 1 - digits[n - 1] + '0');
}

// A sum keeps every digit, so a term far past the others would make it long:
// a term from 10^400 on, two digits past the rest, makes the sum infinite,
// and one below 10^-2000 can only tip a rounding tie, which a smaller term of
// its sign tips the same way.
constexpr std::int64_t kHugeTop = 400;
constexpr std::int64_t kTinyTop = -2000;
// Exponents written past this are the same to every double.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000LL;

std::int64_t saturated_add(std::int64_t a, std::int64_t b) {
  return std::clamp(a + b, -kExponentLimit, kExponentLimit);
}

}  // namespace

double count_seconds(std::int64_t count, std::int64_t per) {
  if (per == 1 || (count >= -kExactIntegers && count <= kExactIntegers)) {
    return static_cast<double>(count) / static_cast<double>(per);
  }
  const std::uint64_t magnitude = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  const double seconds = nearest_quotient(magnitude, static_cast<std::uint64_t>(per));
  return count < 0 ? -seconds : seconds;
}

double count_seconds(std::uint64_t count, std::uint64_t per) {
  if (per == 1 || count <= static_cast<std::uint64_t>(kExactIntegers)) {
    return static_cast<double>(count) / static_cast<double>(per);
  }
  return nearest_quotient(count, per);
}

double whole_and_fraction(std::int64_t whole, std::string_view fraction, bool fraction_negative) {
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  if (fraction.empty()) return static_cast<double>(whole);
  // Up to nanoseconds, of whole seconds up to about 290 years off 1970 (the
  // usual stamps): a count of the fraction's unit, divided once.
  constexpr std::size_t kCountDigits = 9;
  constexpr std::int64_t kCountWhole = 9'000'000'000;
  if (fraction.size() <= kCountDigits && whole > -kCountWhole && whole < kCountWhole) {
    std::int64_t digits = 0;
    std::int64_t per = 1;
    for (const char c : fraction) {
      digits = digits * 10 + (c - '0');
      per *= 10;
    }
    return count_seconds(whole * per + (fraction_negative ? -digits : digits), per);
  }
  // whole ± 0.f as one text: [-]w.f, or [-](w − 1).(1 − 0.f) when the signs
  // differ, so that the text needs no sign inside.
  const bool whole_negative = whole < 0;
  std::uint64_t magnitude = whole_negative ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
  const bool negative = whole == 0 ? fraction_negative : whole_negative;
  const bool complemented = whole != 0 && whole_negative != fraction_negative;
  if (complemented) --magnitude;
  char stack[kShortText];
  std::string heap;
  const std::size_t size = 1 + std::numeric_limits<std::uint64_t>::digits10 + 1 + 1 + fraction.size();
  char* text = stack;
  if (size > kShortText) {
    heap.resize(size);
    text = heap.data();
  }
  char* p = text;
  if (negative) *p++ = '-';
  p = std::to_chars(p, text + size, magnitude).ptr;
  *p++ = '.';
  if (complemented) {
    complement(fraction, p);
  } else {
    std::copy(fraction.begin(), fraction.end(), p);
  }
  p += fraction.size();
  return read_text(text, p);
}

void decimal_sum_t::add_digits(std::string_view digits) { add(term_t{false, digits, 0}); }

void decimal_sum_t::add(std::int64_t whole) {
  const std::uint64_t magnitude =
      whole < 0 ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
  char text[std::numeric_limits<std::uint64_t>::digits10 + 1];
  add(term_t{whole < 0, std::string_view(text, std::to_chars(text, text + sizeof text, magnitude).ptr - text), 0});
}

bool number_prefix(std::string_view text, number_prefix_t& out) {
  if (text.empty()) return false;
  const bool plus = text[0] == '+';
  const char* first = text.data() + (plus ? 1 : 0);
  const char* last = text.data() + text.size();
  // from_chars takes '-' but not '+'.
  if (plus && first < last && *first == '-') return false;
  const auto r = std::from_chars(first, last, out.value);
  if (r.ec == std::errc::invalid_argument) return false;
  out.text = std::string_view(first, static_cast<std::size_t>(r.ptr - first));
  out.out_of_range = r.ec == std::errc::result_out_of_range;
  return true;
}

bool decimal_sum_t::add_number(std::string_view text) {
  number_prefix_t prefix;
  if (!number_prefix(text, prefix)) return false;
  std::string_view number = prefix.text;
  const bool negative = number[0] == '-';
  if (negative) number.remove_prefix(1);
  if (number[0] == 'i' || number[0] == 'I') {
    add_special(negative ? special_t::minus_infinity : special_t::plus_infinity);
    return true;
  }
  if (number[0] == 'n' || number[0] == 'N') {
    add_special(special_t::nan);
    return true;
  }
  const std::size_t mark = std::min(number.size(), number.find_first_of("eE"));
  std::int64_t exponent = 0;
  if (mark < number.size()) {
    std::string_view digits = number.substr(mark + 1);
    const bool below = digits[0] == '-';
    if (digits[0] == '-' || digits[0] == '+') digits.remove_prefix(1);
    const auto e = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (e.ec == std::errc::result_out_of_range || exponent > kExponentLimit) exponent = kExponentLimit;
    if (below) exponent = -exponent;
  }
  const std::string_view mantissa = number.substr(0, mark);
  const std::size_t point = mantissa.find('.');
  if (point == std::string_view::npos) {
    add(term_t{negative, mantissa, exponent});
    return true;
  }
  // The digits around the point, joined.
  std::string digits(mantissa.substr(0, point));
  digits += mantissa.substr(point + 1);
  const auto fraction = static_cast<std::int64_t>(mantissa.size() - point - 1);
  add(term_t{negative, digits, saturated_add(exponent, -fraction)});
  return true;
}

void decimal_sum_t::multiply(std::uint32_t factor) {
  if (special_ != special_t::none) {
    if (factor == 0) special_ = special_t::nan;
    return;
  }
  std::uint64_t carry = 0;
  for (std::uint8_t& d : digits_) {
    const std::uint64_t v = d * std::uint64_t{factor} + carry;
    d = static_cast<std::uint8_t>(v % 10);
    carry = v / 10;
  }
  for (; carry != 0; carry /= 10) digits_.push_back(static_cast<std::uint8_t>(carry % 10));
  trim();
}

void decimal_sum_t::shift(int exponent) { exponent_ = saturated_add(exponent_, exponent); }

double decimal_sum_t::nearest() const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  switch (special_) {
    case special_t::plus_infinity:
      return inf;
    case special_t::minus_infinity:
      return -inf;
    case special_t::nan:
      return std::numeric_limits<double>::quiet_NaN();
    case special_t::none:
      break;
  }
  if (digits_.empty()) return negative_ ? -0.0 : 0.0;
  std::string text;
  text.reserve(digits_.size() + 24);
  if (negative_) text.push_back('-');
  for (auto d = digits_.rbegin(); d != digits_.rend(); ++d) text.push_back(static_cast<char>('0' + *d));
  text.push_back('e');
  char exponent[24];
  text.append(exponent, std::to_chars(exponent, exponent + sizeof exponent, exponent_).ptr);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    value = top() > 0 ? inf : 0.0;
    return negative_ ? -value : value;
  }
  return value;
}

void decimal_sum_t::add_special(special_t s) {
  any_ = true;
  if (special_ == special_t::none || special_ == s) {
    special_ = s;
  } else {
    special_ = special_t::nan;  // inf − inf, or anything with nan
  }
}

std::int64_t decimal_sum_t::top() const { return static_cast<std::int64_t>(digits_.size()) + exponent_; }

void decimal_sum_t::trim() {
  while (!digits_.empty() && digits_.back() == 0) digits_.pop_back();
  if (digits_.empty()) exponent_ = 0;
}

void decimal_sum_t::add(term_t term) {
  std::string_view& d = term.digits;
  d.remove_prefix(std::min(d.size(), d.find_first_not_of('0')));
  std::size_t trail = 0;
  while (trail < d.size() && d[d.size() - 1 - trail] == '0') ++trail;
  d.remove_suffix(trail);
  term.exponent = saturated_add(term.exponent, static_cast<std::int64_t>(trail));
  const bool first = !any_;
  any_ = true;
  if (special_ != special_t::none) return;
  if (d.empty()) {
    // Zeros keep the sign IEEE sums give them: -0 alone, or -0 + -0, is -0.
    if (digits_.empty()) negative_ = term.negative && (first || negative_);
    return;
  }
  const std::int64_t term_top = static_cast<std::int64_t>(d.size()) + term.exponent;
  if (!digits_.empty()) {
    if (term_top > kHugeTop && term_top > top() + 1) {
      special_ = term.negative ? special_t::minus_infinity : special_t::plus_infinity;
      return;
    }
    if (top() > kHugeTop && top() > term_top + 1) {
      special_ = negative_ ? special_t::minus_infinity : special_t::plus_infinity;
      return;
    }
    if (term_top < kTinyTop) term = term_t{term.negative, "1", kTinyTop - 1};
    if (top() < kTinyTop) {
      digits_.assign(1, 1);
      exponent_ = kTinyTop - 1;
    }
  } else {
    negative_ = term.negative;
    exponent_ = term.exponent;
  }
  // Room for the term's digits and a carry, aligned at the lower exponent.
  if (term.exponent < exponent_) {
    digits_.insert(digits_.begin(), static_cast<std::size_t>(exponent_ - term.exponent), 0);
    exponent_ = term.exponent;
  }
  const auto at = static_cast<std::size_t>(term.exponent - exponent_);
  digits_.resize(std::max(digits_.size(), at + d.size()) + 1, 0);
  const auto term_digit = [&](std::size_t i) {
    return i >= at && i - at < d.size() ? d[d.size() - 1 - (i - at)] - '0' : 0;
  };
  if (term.negative == negative_) {
    int carry = 0;
    for (std::size_t i = at; i < digits_.size() && (i < at + d.size() || carry != 0); ++i) {
      const int v = digits_[i] + term_digit(i) + carry;
      digits_[i] = static_cast<std::uint8_t>(v % 10);
      carry = v / 10;
    }
  } else {
    // The smaller magnitude comes off the larger, which gives the sign.
    bool sum_larger = true;
    for (std::size_t i = digits_.size(); i-- > 0;) {
      if (digits_[i] != term_digit(i)) {
        sum_larger = digits_[i] > term_digit(i);
        break;
      }
    }
    int borrow = 0;
    for (std::size_t i = sum_larger ? at : 0; i < digits_.size(); ++i) {
      if (sum_larger && i >= at + d.size() && borrow == 0) break;
      const int v = sum_larger ? digits_[i] - term_digit(i) - borrow : term_digit(i) - digits_[i] - borrow;
      borrow = v < 0 ? 1 : 0;
      digits_[i] = static_cast<std::uint8_t>(v + 10 * borrow);
    }
    if (!sum_larger) negative_ = term.negative;
  }
  trim();
  // An exact zero of two opposite terms is +0, as in IEEE sums.
  if (digits_.empty()) negative_ = false;
}

bool scaled_number(std::string_view text, int shift, double& value) {
  decimal_sum_t sum;
  if (!sum.add_number(text)) return false;
  sum.shift(shift);
  value = sum.nearest();
  return true;
}

}  // namespace trenka::num
