/*
 * Holds one value of several kinds as a kind code plus a value union, and gives it conversions,
 * arithmetic, comparison and text output. Constructors store through put, which zeroes the unused
 * union bytes, so the raw-bit operators (!, &&, ||, ==) see no leftover bytes. A text kind owns a
 * strdup copy that copy, move, assignment, reset and the destructor hand over or free. Conversions
 * to a C++ type go through convert; the four arithmetic operators compute in the larger kind code
 * of the two operands; % and the comparisons work in the left operand's kind.
 */
#include "base/services/var.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

constexpr double two_pow_31 = 2147483648.0;
constexpr double two_pow_63 = 9223372036854775808.0;
constexpr double two_pow_64 = 18446744073709551616.0;
constexpr size_t to_string_buffer = 64;

// Double to integer conversions with the processor's "integer indefinite" result
// for NaN and out-of-range values, coded out so no conversion is undefined.
int32_t trunc_i32(double d) {
  // The lower bound admits every value that truncates to at least INT32_MIN (for example
  // -2147483648.9 gives -2147483648). NaN fails both tests and gives INT32_MIN.
  if (d > -two_pow_31 - 1.0 && d < two_pow_31) return static_cast<int32_t>(d);
  return std::numeric_limits<int32_t>::min();
}

int64_t trunc_i64(double d) {
  // -2^63 is exactly representable and kept; 2^63 and above, and NaN, give INT64_MIN.
  if (d >= -two_pow_63 && d < two_pow_63) return static_cast<int64_t>(d);
  return std::numeric_limits<int64_t>::min();
}

// Exact in [0, 2^64); negative values wrap through int64.
uint64_t trunc_u64(double d) {
  if (d >= 0.0 && d < two_pow_64) return static_cast<uint64_t>(d);
  // -1.0 becomes -1 and then 18446744073709551615; NaN and other out-of-range values become the
  // bit pattern of INT64_MIN.
  return static_cast<uint64_t>(trunc_i64(d));
}

// Stores a value in the low bytes and zeroes the rest.
template <typename T>
void put(var_t::value_t& x, T v) {
  static_assert(sizeof(T) <= sizeof(x));
  // Zeroing first means a narrow value leaves no bytes of an earlier, wider value behind for
  // raw-bit comparisons.
  x.raw = 0;
  std::memcpy(&x, &v, sizeof v);
}

char* dup_text(const char* text) {
  // A null text stays null and allocates nothing; only a failed copy throws.
  if (text == nullptr) return nullptr;
  char* copy = strdup(text);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

bool is_nan(const var_t& v) {
  // Only the two floating kinds can hold NaN; every other kind reports false.
  if (v.kind == var_t::k_float) return std::isnan(v.value.f32);
  if (v.kind == var_t::k_double) return std::isnan(v.value.f64);
  return false;
}

// The conversion table: any kind to T.
template <typename T>
T convert(const var_t& v) {
  const auto& x = v.value;
  // Any nonzero value is true, so a NaN double is true as well; text and no value give false.
  if constexpr (std::is_same_v<T, bool>) {
    switch (v.kind) {
      case var_t::k_bool:
        return x.b != 0;
      case var_t::k_int8:
        return x.i8 != 0;
      case var_t::k_uint8:
        return x.u8 != 0;
      case var_t::k_int16:
        return x.i16 != 0;
      case var_t::k_uint16:
        return x.u16 != 0;
      case var_t::k_int32:
        return x.i32 != 0;
      case var_t::k_uint32:
        return x.u32 != 0;
      case var_t::k_int64:
        return x.i64 != 0;
      case var_t::k_uint64:
        return x.u64 != 0;
      case var_t::k_float:
        return x.f32 != 0.0f;  // NaN gives true
      case var_t::k_double:
        return x.f64 != 0.0;
      default:
        return false;
    }
  } else {
    switch (v.kind) {
      case var_t::k_bool:
        return static_cast<T>(x.b);
      case var_t::k_int8:
        return static_cast<T>(x.i8);
      case var_t::k_uint8:
        return static_cast<T>(x.u8);
      case var_t::k_int16:
        return static_cast<T>(x.i16);
      case var_t::k_uint16:
        return static_cast<T>(x.u16);
      case var_t::k_int32:
        return static_cast<T>(x.i32);
      case var_t::k_uint32:
        return static_cast<T>(x.u32);
      case var_t::k_int64:
        return static_cast<T>(x.i64);
      case var_t::k_uint64:
        return static_cast<T>(x.u64);
      case var_t::k_float:
      case var_t::k_double: {
        // d is only used for integer targets; floating targets cast from the stored float or
        // double directly.
        const double d = v.kind == var_t::k_float ? static_cast<double>(x.f32) : x.f64;
        if constexpr (std::is_floating_point_v<T>) {
          return v.kind == var_t::k_float ? static_cast<T>(x.f32) : static_cast<T>(x.f64);
        } else if constexpr (sizeof(T) < 4 || std::is_same_v<T, int>) {
          // Targets narrower than 4 bytes go through int32 and are then narrowed: 300.7 gives 300,
          // then 44 as unsigned char.
          return static_cast<T>(trunc_i32(d));
        } else if constexpr (std::is_same_v<T, unsigned int>) {
          // unsigned int goes through int64 so that 3e9 stays 3000000000 and -1.0 wraps to
          // 4294967295.
          return static_cast<T>(trunc_i64(d));
        } else if constexpr (std::is_signed_v<T>) {
          return static_cast<T>(trunc_i64(d));
        } else {
          // Only the unsigned 64-bit targets use trunc_u64, keeping values in [2^63, 2^64) exact.
          return static_cast<T>(trunc_u64(d));
        }
      }
      default:
        // Text and no value convert to zero of T.
        return T{};
    }
  }
}

// Wrapping integer arithmetic: computed unsigned, read back in T.
template <typename T>
T wrap_add(T a, T b) {
  using U = std::make_unsigned_t<T>;
  // Computing in the unsigned type keeps overflow defined: int 2147483647 + 1 reads back as
  // -2147483648.
  return static_cast<T>(static_cast<U>(static_cast<U>(a) + static_cast<U>(b)));
}
template <typename T>
T wrap_sub(T a, T b) {
  using U = std::make_unsigned_t<T>;
  return static_cast<T>(static_cast<U>(static_cast<U>(a) - static_cast<U>(b)));
}
template <typename T>
T wrap_mul(T a, T b) {
  using U = std::make_unsigned_t<T>;
  // unsigned short/char would promote to int and could overflow: widen first.
  using W = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;
  // unsigned short 65535 * 65535 would promote to int and overflow; widened to unsigned the
  // product is defined and then cut to 16 bits.
  return static_cast<T>(
      static_cast<U>(static_cast<W>(static_cast<U>(a)) * static_cast<W>(static_cast<U>(b))));
}

// Integer division and remainder: a zero divisor gives 0 and the most negative
// value divided by -1 wraps to itself (remainder 0) instead of trapping.
template <typename T>
T safe_div(T a, T b) {
  // A zero divisor gives 0 rather than trapping.
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<T>) {
    // Dividing by -1 is negation with wraparound, so INT_MIN / -1 gives INT_MIN.
    if (b == -1) return wrap_sub<T>(0, a);
  }
  return static_cast<T>(a / b);
}
template <typename T>
T safe_mod(T a, T b) {
  if (b == 0) return 0;
  if constexpr (std::is_signed_v<T>) {
    if (b == -1) return 0;
  }
  return static_cast<T>(a % b);
}

enum class op_t { add, sub, mul, div };

template <typename T>
T apply(op_t op, T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    switch (op) {
      case op_t::add:
        return a + b;
      case op_t::sub:
        return a - b;
      case op_t::mul:
        return a * b;
      case op_t::div:
        // Float division follows IEEE: 1/0 is infinity, 0/0 is NaN.
        return a / b;  // IEEE: infinities and NaN
    }
  } else {
    switch (op) {
      case op_t::add:
        return wrap_add(a, b);
      case op_t::sub:
        return wrap_sub(a, b);
      case op_t::mul:
        return wrap_mul(a, b);
      case op_t::div:
        return safe_div(a, b);
    }
  }
  // Reached only for an op value outside the four cases.
  return T{};
}

// Small kinds are converted to their own type, then computed in int.
template <typename T>
var_t small_arith(op_t op, const var_t& l, const var_t& r) {
  // Each operand is first converted to the small type, then the sum is taken in int and returned
  // as an int32 value: int8 100 + int8 100 gives 200, not -56.
  return var_t(apply<int>(op, static_cast<int>(convert<T>(l)), static_cast<int>(convert<T>(r))));
}

template <typename T>
var_t arith_as(op_t op, const var_t& l, const var_t& r) {
  return var_t(apply<T>(op, convert<T>(l), convert<T>(r)));
}

var_t arith(op_t op, const var_t& l, const var_t& r) {
  // The operand with the larger kind code decides the kind computed in, so an int32 plus a double
  // is computed as double; a kind code not listed below gives int 0.
  const uint8_t m = l.kind > r.kind ? l.kind : r.kind;
  switch (m) {
    case var_t::k_bool:
      if (op == op_t::div) {
        // Both bool bytes are read as signed char; dividing by false gives 0.
        return var_t(safe_div<int>(static_cast<signed char>(l.value.b),
                                   static_cast<signed char>(r.value.b)));
      }
      // bool operands count as 0 or 1 and the result is int, so true + true gives 2.
      return var_t(apply<int>(op, convert<bool>(l) ? 1 : 0, convert<bool>(r) ? 1 : 0));
    case var_t::k_int8:
      return small_arith<signed char>(op, l, r);
    case var_t::k_uint8:
      return small_arith<unsigned char>(op, l, r);
    case var_t::k_int16:
      return small_arith<short>(op, l, r);
    case var_t::k_uint16:
      return small_arith<unsigned short>(op, l, r);
    case var_t::k_int32:
      return arith_as<int>(op, l, r);
    case var_t::k_uint32:
      return arith_as<unsigned int>(op, l, r);
    case var_t::k_int64:
      return arith_as<long long>(op, l, r);
    case var_t::k_uint64:
      return arith_as<unsigned long long>(op, l, r);
    case var_t::k_float:
      return arith_as<float>(op, l, r);
    case var_t::k_double:
      return arith_as<double>(op, l, r);
    default:
      return var_t(0);
  }
}

// -1: left < right, 0: equal, 1: left > right, 2: unordered (NaN, text, none).
template <typename T>
int order_as(const var_t& l, const var_t& r) {
  // The right operand is converted into the left's type, so the left kind decides range and
  // rounding: against an int32 left, a double 2.9 compares as 2.
  const T a = convert<T>(l);
  const T b = convert<T>(r);
  if (a < b) return -1;
  if (b < a) return 1;
  if (a == b) return 0;
  // 2 is left for pairs that are neither less, greater nor equal.
  return 2;
}

int order(const var_t& l, const var_t& r) {
  // NaN on either side makes every ordering operator false.
  if (is_nan(l) || is_nan(r)) return 2;
  switch (l.kind) {
    case var_t::k_bool: {
      // A bool left compares with the right reduced to its truth value.
      const unsigned a = l.value.b;
      const unsigned b = convert<bool>(r) ? 1u : 0u;
      return a < b ? -1 : (a > b ? 1 : 0);
    }
    case var_t::k_int8:
      return order_as<signed char>(l, r);
    case var_t::k_uint8:
      return order_as<unsigned char>(l, r);
    case var_t::k_int16:
      return order_as<short>(l, r);
    case var_t::k_uint16:
      return order_as<unsigned short>(l, r);
    case var_t::k_int32:
      return order_as<int>(l, r);
    case var_t::k_uint32:
      return order_as<unsigned int>(l, r);
    case var_t::k_int64:
      return order_as<long long>(l, r);
    case var_t::k_uint64:
      return order_as<unsigned long long>(l, r);
    case var_t::k_float:
      return order_as<float>(l, r);
    case var_t::k_double:
      return order_as<double>(l, r);
    default:
      // Text and no value on the left are unordered with everything.
      return 2;
  }
}

template <typename T>
var_t small_mod(const var_t& l, const var_t& r) {
  // The divisor is converted to the small type before the int remainder, so a zero divisor gives
  // 0.
  return var_t(safe_mod<int>(static_cast<int>(convert<T>(l)), static_cast<int>(convert<T>(r))));
}

template <typename T>
var_t mod_as(const var_t& l, const var_t& r) {
  return var_t(safe_mod<T>(convert<T>(l), convert<T>(r)));
}

}  // namespace

var_t::var_t(bool v) : kind(k_bool) { put<uint8_t>(value, v ? 1 : 0); }
var_t::var_t(signed char v) : kind(k_int8) { put(value, v); }
var_t::var_t(unsigned char v) : kind(k_uint8) { put(value, v); }
var_t::var_t(short v) : kind(k_int16) { put(value, v); }
var_t::var_t(unsigned short v) : kind(k_uint16) { put(value, v); }
var_t::var_t(int v) : kind(k_int32) { put(value, v); }
var_t::var_t(unsigned int v) : kind(k_uint32) { put(value, v); }
var_t::var_t(long long v) : kind(k_int64) { put(value, v); }
var_t::var_t(unsigned long long v) : kind(k_uint64) { put(value, v); }
#if LONG_MAX > INT_MAX
var_t::var_t(long v) : kind(k_int64) { put(value, v); }
var_t::var_t(unsigned long v) : kind(k_uint64) { put(value, v); }
#endif
var_t::var_t(float v) : kind(k_float) { put(value, v); }
var_t::var_t(double v) : kind(k_double) { put(value, v); }
var_t::var_t(const char* text) : kind(k_text) { value.text = dup_text(text); }

var_t::var_t(const var_t& other) : kind(other.kind), value(other.value) {
  // The union copy also copied the pointer; the text is duplicated so each object owns its own
  // string.
  if (kind == k_text) value.text = dup_text(other.value.text);
}

var_t::var_t(var_t&& other) noexcept : kind(other.kind), value(other.value) {
  // The source keeps the text kind but a null pointer, so only this object frees the string.
  if (kind == k_text) other.value.raw = 0;
}

var_t::~var_t() { free_text(); }

void var_t::free_text() {
  // Non-text kinds have nothing to free; the zeroed union leaves a text kind with a null pointer.
  if (kind == k_text && value.text != nullptr) {
    free(value.text);
    value.raw = 0;
  }
}

var_t& var_t::operator=(const var_t& other) {
  if (this == &other) return *this;
  // Duplicate first, so a failed allocation leaves this unchanged.
  char* copy = other.kind == k_text ? dup_text(other.value.text) : nullptr;
  // The old text is freed only after the copy above has succeeded.
  free_text();
  kind = other.kind;
  value = other.value;
  if (kind == k_text) value.text = copy;
  return *this;
}

var_t& var_t::operator=(var_t&& other) noexcept {
  if (this == &other) return *this;
  free_text();
  kind = other.kind;
  value = other.value;
  // The moved-from object becomes no value, unlike the move constructor, which leaves a null text.
  other.kind = k_none;
  other.value.raw = 0;
  return *this;
}

var_t& var_t::operator=(const std::string& text) {
  char* copy = dup_text(text.c_str());
  free_text();
  kind = k_text;
  // Zeroing raw before setting the pointer clears bytes the previous kind may have used.
  value.raw = 0;
  value.text = copy;
  return *this;
}

void var_t::reset() {
  free_text();
  // The kind is kept: a text value becomes a text with a null pointer, a number becomes zero of
  // its kind.
  value.raw = 0;
}

std::string var_t::to_string() const {
  // 64 bytes hold any 64-bit integer and any %g output.
  char buffer[to_string_buffer];
  switch (kind) {
    case k_bool:
      snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value.b));
      break;
    case k_int8:
      snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value.i8));
      break;
    case k_int16:
      snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value.i16));
      break;
    case k_int32:
      snprintf(buffer, sizeof buffer, "%d", value.i32);
      break;
    case k_uint8:
      snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value.u8));
      break;
    case k_uint16:
      snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value.u16));
      break;
    case k_uint32:
      snprintf(buffer, sizeof buffer, "%u", value.u32);
      break;
    case k_int64:
      snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value.i64));
      break;
    case k_uint64:
      snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value.u64));
      break;
    case k_float:
      snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value.f32));
      break;
    case k_double:
      snprintf(buffer, sizeof buffer, "%g", value.f64);
      break;
    case k_text:
      // A null text prints as the empty string.
      return value.text != nullptr ? std::string(value.text) : std::string();
    default:
      return std::string();
  }
  return std::string(buffer);
}

var_t::operator bool() const { return convert<bool>(*this); }
var_t::operator signed char() const { return convert<signed char>(*this); }
var_t::operator unsigned char() const { return convert<unsigned char>(*this); }
var_t::operator short() const { return convert<short>(*this); }
var_t::operator unsigned short() const { return convert<unsigned short>(*this); }
var_t::operator int() const { return convert<int>(*this); }
var_t::operator unsigned int() const { return convert<unsigned int>(*this); }
var_t::operator long long() const { return convert<long long>(*this); }
var_t::operator unsigned long long() const { return convert<unsigned long long>(*this); }
#if LONG_MAX > INT_MAX
var_t::operator long() const { return convert<long>(*this); }
var_t::operator unsigned long() const { return convert<unsigned long>(*this); }
#endif
var_t::operator float() const { return convert<float>(*this); }
var_t::operator double() const { return convert<double>(*this); }

// These operators look at raw bits, not at convert: a double -0.0 has a nonzero bit pattern and
// counts as true here while bool conversion gives false; any non-null text counts as true.
bool var_t::operator!() const { return value.raw == 0; }
bool var_t::operator&&(const var_t& other) const { return value.raw != 0 && other.value.raw != 0; }
bool var_t::operator&&(bool other) const { return value.raw != 0 && other; }
bool var_t::operator||(const var_t& other) const { return value.raw != 0 || other.value.raw != 0; }
bool var_t::operator||(bool other) const { return value.raw != 0 || other; }

bool var_t::operator==(const var_t& other) const {
  if (kind == k_text && other.kind == k_text) {
    // Two texts are equal only when both are non-null with equal characters, so two null texts
    // differ.
    return value.text != nullptr && other.value.text != nullptr &&
           strcmp(value.text, other.value.text) == 0;
  }
  // Other pairs compare bit patterns regardless of kind: int32 1 and float 1.0f differ, a NaN
  // equals itself when the bits match, and a text against a number compares the pointer bits.
  return value.raw == other.value.raw;
}

bool var_t::operator!=(const var_t& other) const { return !(*this == other); }

// Each ordering operator tests the code from order, so code 2 makes all four false.
bool var_t::operator<(const var_t& other) const { return order(*this, other) == -1; }
bool var_t::operator>(const var_t& other) const { return order(*this, other) == 1; }
bool var_t::operator<=(const var_t& other) const {
  const int o = order(*this, other);
  return o == -1 || o == 0;
}
bool var_t::operator>=(const var_t& other) const {
  const int o = order(*this, other);
  return o == 1 || o == 0;
}

var_t var_t::operator+(const var_t& other) const { return arith(op_t::add, *this, other); }
var_t var_t::operator-(const var_t& other) const { return arith(op_t::sub, *this, other); }
var_t var_t::operator*(const var_t& other) const { return arith(op_t::mul, *this, other); }
var_t var_t::operator/(const var_t& other) const { return arith(op_t::div, *this, other); }

var_t var_t::operator%(const var_t& other) const {
  // The result kind follows the left operand only.
  switch (kind) {
    case k_bool:
    case k_int8:
      // The stored byte is read as signed char for both bool and int8; the result is int32.
      return var_t(safe_mod<int>(static_cast<signed char>(value.b), convert<signed char>(other)));
    case k_uint8:
      return small_mod<unsigned char>(*this, other);
    case k_int16:
      return small_mod<short>(*this, other);
    case k_uint16:
      return small_mod<unsigned short>(*this, other);
    case k_int32:
      return mod_as<int>(*this, other);
    case k_uint32:
      return mod_as<unsigned int>(*this, other);
    case k_int64:
      return mod_as<long long>(*this, other);
    case k_uint64:
      return mod_as<unsigned long long>(*this, other);
    case k_float: {
      // The left float is truncated to an integer and then cut to 32 unsigned bits; a zero divisor
      // gives float NaN instead of 0.
      const uint32_t a = static_cast<uint32_t>(trunc_i64(static_cast<double>(value.f32)));
      const uint32_t b = convert<unsigned int>(other);
      if (b == 0) return var_t(std::numeric_limits<float>::quiet_NaN());
      return var_t(static_cast<float>(a % b));
    }
    case k_double: {
      // The left double is truncated to an unsigned 64-bit value; a zero divisor gives double NaN.
      const uint64_t a = trunc_u64(value.f64);
      const uint64_t b = convert<unsigned long long>(other);
      if (b == 0) return var_t(std::numeric_limits<double>::quiet_NaN());
      return var_t(static_cast<double>(a % b));
    }
    default:
      return var_t(0);
  }
}

var_t var_t::operator-() const {
  switch (kind) {
    case k_bool:
    case k_int8:
      // Small kinds are negated in int and come back as int32, so uint8 200 gives -200.
      return var_t(-static_cast<int>(static_cast<signed char>(value.b)));
    case k_uint8:
      return var_t(-static_cast<int>(value.u8));
    case k_int16:
      return var_t(-static_cast<int>(value.i16));
    case k_uint16:
      return var_t(-static_cast<int>(value.u16));
    case k_int32:
      return var_t(wrap_sub<int>(0, value.i32));
    case k_uint32:
      // Unsigned negation wraps: 1 gives 4294967295.
      return var_t(static_cast<unsigned int>(0u - value.u32));
    case k_int64:
      return var_t(static_cast<long long>(wrap_sub<int64_t>(0, value.i64)));
    case k_uint64:
      return var_t(static_cast<unsigned long long>(0ull - value.u64));
    case k_float:
      return var_t(-value.f32);
    case k_double:
      return var_t(-value.f64);
    default:
      return var_t(0);
  }
}

var_t& var_t::operator++() {
  switch (kind) {
    case k_bool:
    case k_int8:
    case k_uint8:
      // The increment works on the unsigned bytes of each width, so int8 127 becomes -128 and a
      // true bool becomes 2.
      value.u8 = static_cast<uint8_t>(value.u8 + 1u);
      break;
    case k_int16:
    case k_uint16:
      value.u16 = static_cast<uint16_t>(value.u16 + 1u);
      break;
    case k_int32:
    case k_uint32:
      value.u32 = value.u32 + 1u;
      break;
    case k_int64:
    case k_uint64:
      value.u64 = value.u64 + 1u;
      break;
    case k_float:
      value.f32 += 1.0f;
      break;
    case k_double:
      value.f64 += 1.0;
      break;
    default:
      break;
  }
  return *this;
}

var_t& var_t::operator--() {
  switch (kind) {
    case k_bool:
    case k_int8:
    case k_uint8:
      // As in ++, the byte wraps: a false bool or a uint8 0 becomes 255, an int8 -128 becomes 127.
      value.u8 = static_cast<uint8_t>(value.u8 - 1u);
      break;
    case k_int16:
    case k_uint16:
      value.u16 = static_cast<uint16_t>(value.u16 - 1u);
      break;
    case k_int32:
    case k_uint32:
      value.u32 = value.u32 - 1u;
      break;
    case k_int64:
    case k_uint64:
      value.u64 = value.u64 - 1u;
      break;
    case k_float:
      value.f32 -= 1.0f;
      break;
    case k_double:
      value.f64 -= 1.0;
      break;
    default:
      break;
  }
  return *this;
}
