#pragma once
// var_t: the tagged scalar of the library. One kind byte and one 8-byte value;
// a narrower value sits in the low bytes and the rest stays zero, because
// `!`, `&&`, `||`, `==` and `!=` look at all eight bytes.
#include <climits>
#include <cstdint>
#include <string>

struct var_t {
  // Kind codes; 2 and 13 are never produced.
  enum : uint8_t {
    k_none = 0,
    k_bool = 1,
    k_int8 = 3,
    k_uint8 = 4,
    k_int16 = 5,
    k_uint16 = 6,
    k_int32 = 7,
    k_uint32 = 8,
    k_int64 = 9,
    k_uint64 = 10,
    k_float = 11,
    k_double = 12,
    k_text = 14,
  };

  union value_t {
    uint64_t raw;
    uint8_t b;  // kind 1: the stored byte (0 or 1, or more after ++)
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f32;
    double f64;
    char* text;  // kind 14: owned, may be null
  };

  uint8_t kind = k_uint64;
  value_t value = {0};

  var_t() = default;
  var_t(bool v);
  var_t(signed char v);
  var_t(unsigned char v);
  var_t(short v);
  var_t(unsigned short v);
  var_t(int v);
  var_t(unsigned int v);
  var_t(long long v);
  var_t(unsigned long long v);
#if LONG_MAX > INT_MAX
  // On LP64 int64_t, uint64_t and size_t are long / unsigned long.
  var_t(long v);
  var_t(unsigned long v);
#endif
  var_t(float v);
  var_t(double v);
  var_t(const char* text);

  var_t(const var_t& other);
  var_t(var_t&& other) noexcept;
  ~var_t();

  var_t& operator=(const var_t& other);
  var_t& operator=(var_t&& other) noexcept;
  var_t& operator=(const std::string& text);

  // Zeroes the value and keeps the kind; a text is freed (null text after).
  void reset();
  std::string to_string() const;

  operator bool() const;
  operator signed char() const;
  operator unsigned char() const;
  operator short() const;
  operator unsigned short() const;
  operator int() const;
  operator unsigned int() const;
  operator long long() const;
  operator unsigned long long() const;
#if LONG_MAX > INT_MAX
  operator long() const;
  operator unsigned long() const;
#endif
  operator float() const;
  operator double() const;

  bool operator!() const;
  bool operator&&(const var_t& other) const;
  bool operator&&(bool other) const;
  bool operator||(const var_t& other) const;
  bool operator||(bool other) const;

  bool operator==(const var_t& other) const;
  bool operator!=(const var_t& other) const;
  bool operator<(const var_t& other) const;
  bool operator>(const var_t& other) const;
  bool operator<=(const var_t& other) const;
  bool operator>=(const var_t& other) const;

  var_t operator+(const var_t& other) const;
  var_t operator-(const var_t& other) const;
  var_t operator*(const var_t& other) const;
  var_t operator/(const var_t& other) const;
  var_t operator%(const var_t& other) const;
  var_t operator-() const;
  var_t& operator++();
  var_t& operator--();

 private:
  void free_text();
};

static_assert(sizeof(var_t) == 16, "var_t is one kind byte and an 8-byte value");
