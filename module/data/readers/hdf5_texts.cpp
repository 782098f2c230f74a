#include "module/data/readers/hdf5_texts.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace morvit::rd::hdf5 {
namespace {

using count_t = std::uint64_t;
using length_t = std::uint32_t;

// What the library needs to start on a file, and its slowest rate on sound
// texts with room to spare (a sanitizer's build included).
constexpr unsigned texts_base_seconds = 2;
constexpr std::uint64_t texts_bytes_per_second = std::uint64_t{2} << 20;
constexpr unsigned texts_wall_factor = 4;
constexpr unsigned texts_wall_margin = 10;
// A day: far beyond any file, and no overflow in the factors above.
constexpr std::uint64_t texts_most_seconds = 86'400;

template <typename T>
void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T take(std::string_view& in) {
  if (in.size() < sizeof(T)) throw std::runtime_error("The texts handed back end early");
  T value;
  std::memcpy(&value, in.data(), sizeof(T));
  in.remove_prefix(sizeof(T));
  return value;
}

}  // namespace

std::uint64_t texts_payload_limit(std::uint64_t file_size, std::uint64_t rows) {
  // Saturates: a damaged row count must not wrap the limit round to a small one.
  constexpr std::uint64_t most = ~std::uint64_t{0};
  if (rows > (most - sizeof(count_t) - file_size) / sizeof(length_t)) return most;
  return sizeof(count_t) + rows * sizeof(length_t) + file_size;
}

unsigned texts_cpu_seconds(std::uint64_t file_size) {
  return static_cast<unsigned>(
      std::min(texts_base_seconds + file_size / texts_bytes_per_second, texts_most_seconds));
}

unsigned texts_wall_seconds(std::uint64_t file_size) {
  return texts_cpu_seconds(file_size) * texts_wall_factor + texts_wall_margin;
}

void begin_texts(std::string& payload, std::uint64_t rows) { put<count_t>(payload, rows); }

void append_text(std::string& payload, std::string_view text) {
  put<length_t>(payload, static_cast<length_t>(text.size()));
  payload.append(text);
}

std::vector<std::string_view> parse_texts(std::string_view payload, std::uint64_t rows, std::uint64_t file_size) {
  if (payload.size() > texts_payload_limit(file_size, rows)) {
    throw std::runtime_error("The texts handed back are more than the file can hold");
  }
  if (take<count_t>(payload) != rows || rows > payload.size() / sizeof(length_t)) {
    throw std::runtime_error("The texts handed back are not one per row");
  }
  std::vector<std::string_view> texts;
  texts.reserve(rows);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const length_t length = take<length_t>(payload);
    if (payload.size() < length) throw std::runtime_error("The texts handed back end early");
    texts.push_back(payload.substr(0, length));
    payload.remove_prefix(length);
  }
  if (!payload.empty()) throw std::runtime_error("The texts handed back go on past the last row");
  return texts;
}

}  // namespace morvit::rd::hdf5
