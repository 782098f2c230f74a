#pragma once
// Times as the double nearest to the exact value they are written as: a count
// of a unit, whole seconds with a decimal fraction, a sum of whole numbers and
// decimal number texts. Each is worked out exactly and rounded once; a sum of
// rounded doubles puts some stamps one ulp off (1.14 read as 1 + 0.14).
#include <cstdint>
#include <string_view>
#include <vector>

namespace trenka::num {

// count / per as the nearest double, per from 1 to 10^9 (a count of ms, us
// or ns), whatever the count's size.
double count_seconds(std::int64_t count, std::int64_t per);
double count_seconds(std::uint64_t count, std::uint64_t per);

// whole + 0.fraction (whole − 0.fraction when fraction_negative) as the
// nearest double; the fraction is decimal digits only, any number of them.
double whole_and_fraction(std::int64_t whole, std::string_view fraction, bool fraction_negative = false);

// The longest decimal number at the start of a text as std::from_chars reads
// it (an optional '-', digits, a point, an exponent; "inf", "nan"), a leading
// '+' taken too but not "+-": its text without the '+', and what from_chars
// gave. False when the text begins with no number.
struct number_prefix_t {
  std::string_view text;
  double value = 0;
  bool out_of_range = false;
};
bool number_prefix(std::string_view text, number_prefix_t& out);

// An exact sum of whole numbers and decimal number texts, rounded once when
// it is read.
class decimal_sum_t {
 public:
  decimal_sum_t() = default;
  explicit decimal_sum_t(std::int64_t whole) { add(whole); }

  // Decimal digits only, any number of them.
  void add_digits(std::string_view digits);
  void add(std::int64_t whole);
  // The decimal number the text begins with (an optional sign, a leading '+'
  // too, digits, a point, an exponent; "inf", "nan"), the rest of the text
  // ignored; false, and the sum unchanged, when it begins with none.
  bool add_number(std::string_view text);
  void multiply(std::uint32_t factor);
  // Times 10^exponent.
  void shift(int exponent);
  // The nearest double; ±inf past the range of doubles, ±0 below it.
  double nearest() const;

 private:
  // (-1)^negative × digits × 10^exponent, the digits written most significant first.
  struct term_t {
    bool negative = false;
    std::string_view digits;
    std::int64_t exponent = 0;
  };
  enum class special_t : std::uint8_t { none, plus_infinity, minus_infinity, nan };

  void add(term_t term);
  void add_special(special_t s);
  // The power of ten just above the sum's highest digit.
  std::int64_t top() const;
  void trim();

  // The sum: (-1)^negative_ × digits_ × 10^exponent_, digits_ least
  // significant first, none for 0, the highest one not 0.
  std::vector<std::uint8_t> digits_;
  std::int64_t exponent_ = 0;
  bool negative_ = false;
  special_t special_ = special_t::none;
  bool any_ = false;  // a term was added
};

// The number the text begins with (as decimal_sum_t::add_number reads it)
// times 10^shift, rounded once: a count of microseconds written as text is
// that number times 10^-6. False when the text begins with no number.
bool scaled_number(std::string_view text, int shift, double& value);

}  // namespace trenka::num
