// The helper functions at the top of the generated files.
#include <string_view>

#include "blocks/coder.h"

namespace trenka::coder {

// Helpers of the generated C: the simulator's own steps written out.
const std::string_view c_helpers = R"(#define K_PI 3.1415926535897931
#define K_UNIT (1.0 / 9007199254740992.0)
#define K_TWO63 9223372036854775808.0
#define K_TWO64 18446744073709551616.0

static inline double lerp(double a, double b, double t) {
  double x;
  if ((a <= 0 && b >= 0) || (a >= 0 && b <= 0)) return t * b + (1 - t) * a;
  if (t == 1) return b;
  x = a + t * (b - a);
  return (t > 1) == (b > a) ? (b < x ? x : b) : (b > x ? x : b);
}

/* Whether offset x lies in an on interval [m P, m P + on) of a square wave of
   period P, each edge moved to the first step at or after it. */
static inline int square_edges(double x, double on, double period, double reach) {
  double m;
  if (!isfinite(period)) return x < on - reach;
  m = floor((x + reach) / period);
  if ((m + 1.0) * period - reach <= x) m += 1.0;
  else if (m * period - reach > x) m -= 1.0;
  return x < m * period + on - reach;
}

static inline int wrap_word(double x, uint64_t* word) {
  double r;
  if (!isfinite(x)) return 0;
  r = fmod(trunc(x), K_TWO64);
  if (r >= 0.0) *word = (uint64_t)r;
  else if (r >= -K_TWO63) *word = (uint64_t)(int64_t)r;
  else *word = (uint64_t)(r + K_TWO64);
  return 1;
}

static inline double cast_bool(double x) { return x != 0.0 ? 1.0 : 0.0; }
static inline double cast_f32(double x) { return (double)(float)x; }
static inline double cast_f64(double x) { return x; }
#define CAST_WORD(name, type) \
  static inline double cast_##name(double x) { \
    uint64_t w = 0; \
    if (!wrap_word(x, &w)) return 0.0; \
    return (double)(type)w; \
  }
CAST_WORD(i8, int8_t)
CAST_WORD(i16, int16_t)
CAST_WORD(i32, int32_t)
CAST_WORD(i64, int64_t)
CAST_WORD(u8, uint8_t)
CAST_WORD(u16, uint16_t)
CAST_WORD(u32, uint32_t)
CAST_WORD(u64, uint64_t)

static inline double unpack(double x, double msb, double lsb, double gain, double bias) {
  double t;
  uint64_t word, high, low, width, mask, field;
  if (!isfinite(x)) return NAN;
  t = trunc(x);
  if (t >= K_TWO64 || t < -K_TWO63) return NAN;
  word = t >= 0 ? (uint64_t)t : (uint64_t)(int64_t)t;
  high = (uint64_t)msb;
  low = (uint64_t)lsb;
  width = high >= 64 ? 64 : high + 1;
  mask = width >= 64 ? ~(uint64_t)0 : (((uint64_t)1 << width) - 1);
  field = low >= 64 ? 0 : (word & mask) >> low;
  return (double)field * gain + bias;
}

/* The table segment of x: breakpoints i0, i1 and the position between them. */
static inline double segment(double x, const double* xs, int n, int* i0, int* i1) {
  double width;
  int i = 1;
  *i0 = 0;
  *i1 = 0;
  if (n < 2) return 0.0;
  if (x <= xs[0]) {
    *i1 = 1;
  } else if (x >= xs[n - 1]) {
    *i0 = n - 2;
    *i1 = n - 1;
  } else {
    while (i < n - 1 && !(x < xs[i])) ++i;
    *i0 = i - 1;
    *i1 = i;
  }
  width = xs[*i1] - xs[*i0];
  if (width == 0.0) return *i0 == 0 && x <= xs[0] ? 0.0 : 1.0;
  return (x - xs[*i0]) / width;
}

static inline double lut1d(double x, const double* xs, const double* ys, int n) {
  int i0, i1;
  double width;
  if (isnan(x)) return NAN;
  if (x <= xs[0]) return ys[0];
  if (x >= xs[n - 1]) return ys[n - 1];
  (void)segment(x, xs, n, &i0, &i1);
  width = xs[i1] - xs[i0];
  return ys[i0] + (ys[i1] - ys[i0]) * (x - xs[i0]) / width;
}

static inline double lut2d(double x, double y, const double* xs, const double* ys,
                           const double* zs, int nx, int ny) {
  int x0, x1, y0, y1;
  double hx, hy, tx, ty;
  if (isnan(x) || isnan(y)) return NAN;
  hx = xs[0] < xs[nx - 1] ? xs[nx - 1] : xs[0];
  hy = ys[0] < ys[ny - 1] ? ys[ny - 1] : ys[0];
  x = x < xs[0] ? xs[0] : (hx < x ? hx : x);
  y = y < ys[0] ? ys[0] : (hy < y ? hy : y);
  tx = segment(x, xs, nx, &x0, &x1);
  ty = segment(y, ys, ny, &y0, &y1);
  return (1 - tx) * ((1 - ty) * zs[x0 * ny + y0] + ty * zs[x0 * ny + y1]) +
         tx * ((1 - ty) * zs[x1 * ny + y0] + ty * zs[x1 * ny + y1]);
}

/* 64-bit Mersenne twister; slot 312 holds the position. */
static inline void mt_seed(uint64_t* mt, uint64_t seed) {
  int i;
  mt[0] = seed;
  for (i = 1; i < 312; ++i) mt[i] = 6364136223846793005ULL * (mt[i - 1] ^ (mt[i - 1] >> 62)) + (uint64_t)i;
  mt[312] = 312;
}

static inline uint64_t mt_next(uint64_t* mt) {
  uint64_t x;
  int i;
  if (mt[312] >= 312) {
    for (i = 0; i < 312; ++i) {
      x = (mt[i] & 0xFFFFFFFF80000000ULL) | (mt[(i + 1) % 312] & 0x7FFFFFFFULL);
      mt[i] = mt[(i + 156) % 312] ^ (x >> 1) ^ ((x & 1) ? 0xB5026F5AA96619E9ULL : 0);
    }
    mt[312] = 0;
  }
  x = mt[mt[312]++];
  x ^= (x >> 29) & 0x5555555555555555ULL;
  x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
  x ^= (x << 37) & 0xFFF7EEE000000000ULL;
  x ^= x >> 43;
  return x;
}
)";

// Helpers of the generated Python: C's results where Python's math raises.
const std::string_view py_helpers = R"(K_PI = 3.141592653589793
K_UNIT = 1.0 / 9007199254740992.0
K_INF = float('inf')
K_NAN = float('nan')
M64 = 0xFFFFFFFFFFFFFFFF


def _c(f, x):
    try:
        return f(x)
    except (ValueError, OverflowError):
        return K_NAN


def _sqrt(x):
    return K_NAN if x < 0.0 else math.sqrt(x)


def _log(x):
    if x == 0.0:
        return -K_INF
    if x < 0.0:
        return K_NAN
    return math.log(x)


def _fmod(a, b):
    try:
        return math.fmod(a, b)
    except ValueError:
        return K_NAN


def _div(a, b):
    try:
        return a / b
    except ZeroDivisionError:
        if a != a or a == 0.0:
            return K_NAN
        return math.copysign(K_INF, a) * math.copysign(1.0, b)


def _odd(b):
    return math.isfinite(b) and b == math.floor(b) and math.fmod(b, 2.0) != 0.0


def _pow(a, b):
    try:
        return math.pow(a, b)
    except ValueError:
        if a == 0.0 and b < 0.0:
            return math.copysign(K_INF, a) if _odd(b) else K_INF
        return K_NAN
    except OverflowError:
        return -K_INF if a < 0.0 and _odd(b) else K_INF


def _fmax(a, b):
    return a if a >= b or b != b else b


def _fmin(a, b):
    return a if a <= b or b != b else b


def lerp(a, b, t):
    if (a <= 0 and b >= 0) or (a >= 0 and b <= 0):
        return t * b + (1 - t) * a
    if t == 1:
        return b
    x = a + t * (b - a)
    return (x if b < x else b) if (t > 1) == (b > a) else (x if b > x else b)


def _square_edges(x, on, period, reach):
    if not math.isfinite(period):
        return x < on - reach
    m = float(math.floor((x + reach) / period))
    if (m + 1.0) * period - reach <= x:
        m += 1.0
    elif m * period - reach > x:
        m -= 1.0
    return x < m * period + on - reach


def _within(t, tf, ts):
    """Whether step time t is not above tf, within t's grid tolerance."""
    return t <= tf + min(max(1e-9 * ts, 4.0 * math.ulp(t)), ts / 4.0)


def _signed(x, bits):
    if not math.isfinite(x):
        return 0.0
    w = int(x) & ((1 << bits) - 1)
    return float(w - (1 << bits) if w >> (bits - 1) else w)


def _unsigned(x, bits):
    return float(int(x) & ((1 << bits) - 1)) if math.isfinite(x) else 0.0


def cast_bool(x):
    return 1.0 if x != 0.0 else 0.0


def cast_f32(x):
    try:
        return struct.unpack('f', struct.pack('f', x))[0]
    except OverflowError:
        return math.copysign(K_INF, x)


def cast_f64(x):
    return x


def unpack(x, msb, lsb, gain, bias):
    if not math.isfinite(x):
        return K_NAN
    t = math.trunc(x)
    if t >= 1 << 64 or t < -(1 << 63):
        return K_NAN
    word = t & M64
    high = int(msb)
    low = int(lsb)
    width = 64 if high >= 64 else high + 1
    mask = M64 if width >= 64 else (1 << width) - 1
    field = 0 if low >= 64 else (word & mask) >> low
    return float(field) * gain + bias


def _segment(x, xs, n):
    if n < 2:
        return 0, 0, 0.0
    if x <= xs[0]:
        i0, i1 = 0, 1
    elif x >= xs[n - 1]:
        i0, i1 = n - 2, n - 1
    else:
        i = 1
        while i < n - 1 and not (x < xs[i]):
            i += 1
        i0, i1 = i - 1, i
    width = xs[i1] - xs[i0]
    if width == 0.0:
        return i0, i1, (0.0 if i0 == 0 and x <= xs[0] else 1.0)
    return i0, i1, (x - xs[i0]) / width


def lut1d(x, xs, ys, n):
    if x != x:
        return K_NAN
    if x <= xs[0]:
        return ys[0]
    if x >= xs[n - 1]:
        return ys[n - 1]
    i0, i1, _ = _segment(x, xs, n)
    return ys[i0] + (ys[i1] - ys[i0]) * (x - xs[i0]) / (xs[i1] - xs[i0])


def lut2d(x, y, xs, ys, zs, nx, ny):
    if x != x or y != y:
        return K_NAN
    hx = xs[nx - 1] if xs[0] < xs[nx - 1] else xs[0]
    hy = ys[ny - 1] if ys[0] < ys[ny - 1] else ys[0]
    x = xs[0] if x < xs[0] else (hx if hx < x else x)
    y = ys[0] if y < ys[0] else (hy if hy < y else y)
    x0, x1, tx = _segment(x, xs, nx)
    y0, y1, ty = _segment(y, ys, ny)
    return ((1 - tx) * ((1 - ty) * zs[x0 * ny + y0] + ty * zs[x0 * ny + y1]) +
            tx * ((1 - ty) * zs[x1 * ny + y0] + ty * zs[x1 * ny + y1]))


class _MT64:
    """64-bit Mersenne twister."""

    def __init__(self, seed):
        mt = [0] * 312
        mt[0] = seed & M64
        for i in range(1, 312):
            mt[i] = (6364136223846793005 * (mt[i - 1] ^ (mt[i - 1] >> 62)) + i) & M64
        self.mt = mt
        self.i = 312

    def next(self):
        mt = self.mt
        if self.i >= 312:
            for i in range(312):
                x = (mt[i] & 0xFFFFFFFF80000000) | (mt[(i + 1) % 312] & 0x7FFFFFFF)
                mt[i] = mt[(i + 156) % 312] ^ (x >> 1) ^ (0xB5026F5AA96619E9 if x & 1 else 0)
            self.i = 0
        x = mt[self.i]
        self.i += 1
        x ^= (x >> 29) & 0x5555555555555555
        x ^= (x << 17) & 0x71D67FFFEDA60000
        x ^= (x << 37) & 0xFFF7EEE000000000
        x ^= x >> 43
        return x & M64
)";

}  // namespace trenka::coder
