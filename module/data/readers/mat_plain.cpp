/*
 * Reads the numbers of uncompressed MAT arrays at the file positions a listing gave, using
 * positioned reads that must return every byte asked for. find_plain_numbers walks a version 5
 * element with find_numbers. find_v4_numbers first checks that the five stored header words and
 * the name still match the listed place, and only then reports the data's type, count and
 * position. read_stored_numbers splits the asked range into chunks read on a few threads;
 * machine-order doubles are copied directly, and other types are converted through a bounded
 * buffer.
 */
#include "module/data/readers/mat_plain.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <type_traits>

#include "module/data/readers/mat_numbers.h"
#include "module/data/readers/text_chunks.h"

namespace morvit::rd {

namespace {

// Numbers are read in ranges of this many (one huge page of doubles), on up to
// so many threads: reading is memory-bound.
constexpr std::size_t plain_range = std::size_t{1} << 18;
constexpr std::size_t max_plain_readers = 4;
// Stored bytes read at a time for numbers converted on the way.
constexpr std::size_t run_bytes = std::size_t{1} << 16;
constexpr std::size_t v4_header_bytes = 20;

// Stored numbers [first, first + n) of the array, converted through one buffer.
template <typename T>
bool read_converted(int fd, const numeric_array_t& array, bool swap, std::size_t first, std::size_t n, double* out) {
  const std::size_t size = size_of_type(array.type);
  // Numbers per buffered read: with 2-byte numbers, 65536 / 2 = 32768. The caller has already
  // rejected a size of zero.
  const std::size_t per_run = run_bytes / size;
  std::vector<unsigned char> run(per_run * size);
  // A stride-1 pick over the array's full count, starting at first and covering n numbers, which
  // convert_picked uses to place each number in out.
  const number_pick_t all{static_cast<std::size_t>(array.count), first, 1, n};
  for (std::size_t at = first; at < first + n; at += per_run) {
    // Only the last run is shorter: with first 0 and n 100000, the runs are 32768, 32768, 32768
    // and 1696 numbers.
    const std::size_t m = std::min(per_run, first + n - at);
    // The position is computed in 64 bits so that at * size cannot overflow a narrower size_t.
    if (!read_exactly(fd, array.at + std::uint64_t{at} * size, run.data(), m * size)) return false;
    convert_picked<T>(array.type, run.data(), swap, at, m, all, out);
  }
  return true;
}

}  // namespace

walk_status_t find_plain_numbers(int fd, const element_place_t& place, bool swap, const listed_header_t& header,
                                 std::span<const listed_field_t> fields, numeric_array_t& out) {
  file_bytes_t in(fd);
  return find_numbers(in, place.at, place.at + place.bytes, swap, &header, fields, out);
}

walk_status_t find_v4_numbers(int fd, const v4_place_t& place, numeric_array_t& out) {
  unsigned char header[v4_header_bytes];
  std::string name(place.words[4], '\0');
  if (!read_exactly(fd, place.at, header, sizeof header) ||
      !read_exactly(fd, place.at + sizeof header, name.data(), name.size())) {
    return walk_status_t::cut;
  }
  for (int k = 0; k < 5; ++k) {
    // A word that differs means the file no longer holds the listed matrix at this place.
    if (tag_word(header + 4 * k, place.swap) != place.words[k]) return walk_status_t::other_element;
  }
  // The stored name is cut at its first NUL; without one, min keeps its full length.
  name.resize(std::min(name.size(), name.find('\0')));
  if (name != place.name) return walk_status_t::other_element;
  if (place.data_type() == 0) return walk_status_t::other_layout;
  out = {place.data_type(), place.count(), place.data_at()};
  return walk_status_t::found;
}

std::uint64_t v4_end(const v4_place_t& place) {
  // When the fourth header word is nonzero, the stored data span twice the count.
  const std::uint64_t parts = place.words[3] != 0 ? 2 : 1;
  return place.data_at() + place.count() * size_of_type(place.data_type()) * parts;
}

template <typename T>
bool read_stored_numbers(int fd, const numeric_array_t& array, bool swap, std::size_t first, std::size_t n,
                         double* out) {
  const std::size_t size = size_of_type(array.type);
  // Written as n > count - first so that first + n cannot wrap around.
  if (size == 0 || first > array.count || n > array.count - first) return false;
  // Rounds up: n = 600000 gives 3 ranges of 262144, 262144 and 75712 numbers.
  const std::size_t ranges = (n + plain_range - 1) / plain_range;
  std::atomic<bool> whole{true};
  run_chunks(ranges, std::min<std::size_t>(max_plain_readers, hardware_threads()), [&](std::size_t k) {
    const std::size_t begin = k * plain_range;
    const std::size_t count = std::min(n - begin, plain_range);
    // Doubles in the machine's order go straight into the samples.
    const bool read = std::is_same_v<T, double> && array.type == mat5::mi_double && !swap
                          ? read_exactly(fd, array.at + (std::uint64_t{first} + begin) * size, out + begin, count * size)
                          : read_converted<T>(fd, array, swap, first + begin, count, out + begin);
    // Any short range fails the whole read, even though other ranges may already be written to
    // out.
    if (!read) whole = false;
  });
  return whole;
}

bool read_stored_bytes(int fd, const numeric_array_t& array, std::vector<unsigned char>& out) {
  const std::size_t size = size_of_type(array.type);
  out.assign(static_cast<std::size_t>(array.count) * size, 0);
  // A zero element size fails after out has been emptied.
  return size != 0 && read_exactly(fd, array.at, out.data(), out.size());
}

// Explicitly instantiates the template for the ten classes the header declares it for.
#define MORVIT_STORED_NUMBERS(T) \
  template bool read_stored_numbers<T>(int, const numeric_array_t&, bool, std::size_t, std::size_t, double*);
MORVIT_STORED_NUMBERS(std::int8_t)
MORVIT_STORED_NUMBERS(std::uint8_t)
MORVIT_STORED_NUMBERS(std::int16_t)
MORVIT_STORED_NUMBERS(std::uint16_t)
MORVIT_STORED_NUMBERS(std::int32_t)
MORVIT_STORED_NUMBERS(std::uint32_t)
MORVIT_STORED_NUMBERS(float)
MORVIT_STORED_NUMBERS(double)
MORVIT_STORED_NUMBERS(std::int64_t)
MORVIT_STORED_NUMBERS(std::uint64_t)
#undef MORVIT_STORED_NUMBERS

}  // namespace morvit::rd
