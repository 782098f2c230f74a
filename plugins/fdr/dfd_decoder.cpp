#include "plugins/fdr/dfd_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/fdr/file_handle.h"

namespace fdrdeck {

namespace {

// Block layout: a header with the time, a check byte and the block type, then
// 2714 words of 12 bits packed two to three bytes; word 0 is the sync word.
constexpr std::size_t kBlockSize = 4096;
constexpr std::size_t kSecondsAt = 10;
constexpr std::size_t kMillisecondsAt = 14;
constexpr std::size_t kCheckAt = 22;
constexpr std::size_t kTypeAt = 23;
constexpr std::size_t kWordsAt = 24;
constexpr unsigned kMaxCheck = 4;
constexpr unsigned kWordBlockType = 2;
constexpr uint32_t kLastWord = 2713;
constexpr std::array<uint32_t, 4> kSyncWords{0x247, 0x5B8, 0xA47, 0xDB8};
constexpr int32_t kWordBits = 12;
constexpr int32_t kMaxRawBits = 32;

using Block = std::array<unsigned char, kBlockSize>;

uint32_t u16_at(const Block& block, std::size_t at) {
  return block[at] | static_cast<uint32_t>(block[at + 1]) << 8;
}

uint32_t u32_at(const Block& block, std::size_t at) {
  return u16_at(block, at) | u16_at(block, at + 2) << 16;
}

// Word w is the 16-bit value at data byte floor(1.5 w): its low 12 bits for
// an even w, its high 12 bits for an odd one.
uint32_t word_at(const Block& block, uint32_t w) {
  const uint32_t pair = u16_at(block, kWordsAt + w + w / 2);
  return (w & 1u) != 0 ? pair >> 4 : pair & 0xFFFu;
}

bool well_formed(const Component& c) {
  return c.mask == 0 || (c.low_bit >= 0 && c.low_bit <= c.high_bit && c.high_bit < kWordBits);
}

// Which blocks give samples: all of them when component 0 lists all four
// subframes, else those whose sync word is one of the listed subframes'.
class SubframeFilter {
 public:
  explicit SubframeFilter(const Component& first) {
    for (uint32_t s : first.subframes)
      if (s < kSyncWords.size()) listed_[s] = true;
    for (bool l : listed_) count_ += l ? 1 : 0;
  }

  bool keeps(const Block& block) const {
    if (count_ == kSyncWords.size()) return true;
    const uint32_t sync = word_at(block, 0);
    for (std::size_t s = 0; s < kSyncWords.size(); ++s)
      if (listed_[s] && kSyncWords[s] == sync) return true;
    return false;
  }

  // Of every four blocks, how many carry samples.
  std::size_t per_four_blocks() const { return count_; }

 private:
  std::array<bool, 4> listed_{};
  std::size_t count_ = 0;
};

// Where one component's bits of a sample sit: the data byte of its word, the
// shift that brings an odd word down, its mask and low bit, its bit count.
struct Piece {
  std::size_t at;
  uint32_t word_shift;
  uint32_t mask;
  int32_t low_bit;
  int32_t bits;
};

// One sample of every block: its pieces, component 0 first, and its place i
// in component 0's word list, which puts it i/n of a second after the block
// time.
struct SamplePlan {
  std::array<Piece, kMaxComponents> pieces;
  std::size_t count;
  uint64_t index;
};

constexpr uint64_t kMillisecondsPerSecond = 1000;

int bit_width(unsigned __int128 v) {
  const auto high = static_cast<uint64_t>(v >> 64);
  return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<uint64_t>(v));
}

// The double nearest to num / den: the quotient taken to at least 55 bits in
// integers, a last bit set when the rest is not zero standing for that rest,
// so that the one rounding of the conversion is that of the exact quotient.
double nearest_quotient(unsigned __int128 num, unsigned __int128 den) {
  constexpr int kept = 56;
  if (num == 0) return 0.0;
  const int shift = std::max(0, kept + bit_width(den) - bit_width(num));
  const unsigned __int128 scaled = num << shift;
  const auto bits = static_cast<uint64_t>(scaled / den) | (scaled % den != 0 ? 1u : 0u);
  return std::ldexp(static_cast<double>(bits), -shift);
}

// The time of sample i of n in a block: block time + i/n as the double
// nearest to ((s·1000 + ms)·n + 1000·i) / (1000·n), one rounding.
double sample_time(uint64_t block_ms, uint64_t i, uint64_t n) {
  constexpr uint64_t exact = uint64_t{1} << 53;
  const unsigned __int128 num = static_cast<unsigned __int128>(block_ms) * n + kMillisecondsPerSecond * i;
  const unsigned __int128 den = static_cast<unsigned __int128>(kMillisecondsPerSecond) * n;
  if (num <= exact && den <= exact) return static_cast<double>(num) / static_cast<double>(den);
  return nearest_quotient(num, den);
}

// Component 0 always takes part, components 1 and 2 when their word lists
// are not empty. A sample is planned only when every list reaches it and its
// words lie inside the block; none when the bit layout is broken.
std::vector<SamplePlan> plan_samples(const Parameter& p) {
  std::vector<SamplePlan> plan;
  const auto& components = p.components;
  int32_t total = 0;
  for (std::size_t c = 0; c < kMaxComponents; ++c) {
    if (!well_formed(components[c])) return plan;
    if (c == 0 || !components[c].words.empty()) total += components[c].bits();
  }
  const std::size_t n = components[0].words.size();
  if (components[0].mask == 0 || total > kMaxRawBits) return plan;
  for (std::size_t i = 0; i < n; ++i) {
    SamplePlan sample{{}, 0, i};
    bool inside = true;
    for (std::size_t c = 0; c < kMaxComponents && inside; ++c) {
      const Component& component = components[c];
      if (c > 0 && component.words.empty()) continue;
      inside = i < component.words.size() && component.words[i] <= kLastWord;
      if (!inside) break;
      const uint32_t w = component.words[i];
      sample.pieces[sample.count++] = {kWordsAt + w + w / 2, (w & 1u) != 0 ? 4u : 0u, component.mask,
                                       component.low_bit, component.bits()};
    }
    if (inside) plan.push_back(sample);
  }
  return plan;
}

bool word_block(const Block& block) {
  if (block[kTypeAt] != kWordBlockType || block[kCheckAt] > kMaxCheck) return false;
  const uint32_t sync = word_at(block, 0);
  for (uint32_t s : kSyncWords)
    if (s == sync) return true;
  return false;
}

}  // namespace

recording_check_t check_recording(const char* path) {
  recording_check_t out;
  const std::string name(path);
  const File file = open_file(path, "rb");
  if (!file) {
    std::error_code error;
    const bool exists = std::filesystem::exists(name, error);
    out.error = exists ? "File '" + name + "' is not a regular file\n" : "File '" + name + "' does not exist\n";
    return out;
  }
  Block block;
  std::size_t whole = 0;
  bool found = false;
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, kBlockSize, file.get())) == kBlockSize) {
    ++whole;
    if (word_block(block)) {
      found = true;
      break;
    }
  }
  if (!found) {
    out.error = whole == 0 && got == 0 ? "File '" + name + "' is empty\n"
                                       : "File '" + name + "' is not a flight-data recording\n";
    return out;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(name, error);
  if (!error && size % kBlockSize != 0) {
    out.note = "File '" + name + "' ends in a cut block: its last " + std::to_string(size % kBlockSize) +
               " bytes are not read\n";
  }
  return out;
}

void read_dfd(Parameter& parameter, const char* path) {
  if (!parameter.times.empty()) return;
  const std::vector<SamplePlan> plan = plan_samples(parameter);
  if (plan.empty()) return;
  const File file = open_file(path, "rb");
  if (!file) return;

  // Room for every sample the whole blocks can give, so that the lists never
  // grow while decoding.
  const SubframeFilter filter(parameter.components[0]);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!error) {
    const std::size_t room = (size / kBlockSize * filter.per_four_blocks() + 3) / 4 * plan.size() + 1;
    parameter.times.reserve(room);
    parameter.values.reserve(room);
  }

  // The sign bit counts every line read for the parameter, a fourth line
  // merged into component 2 too; beyond 32 bits no raw value holds it.
  const int32_t total = parameter.total_bits;
  const uint32_t sign_bit = total >= 1 && total <= kMaxRawBits ? 1u << (total - 1) : 0u;
  const bool twos_complement = parameter.sign_mode == kTwosComplement;
  const double scale = parameter.scale;
  const uint64_t words = parameter.components[0].words.size();
  auto& times = parameter.times;
  auto& values = parameter.values;
  Block block;
  while (std::fread(block.data(), 1, kBlockSize, file.get()) == kBlockSize) {
    if (block[kTypeAt] != kWordBlockType || block[kCheckAt] > kMaxCheck || !filter.keeps(block)) continue;
    const uint64_t block_ms = u32_at(block, kSecondsAt) * kMillisecondsPerSecond + u16_at(block, kMillisecondsAt);
    // The block's samples are written in place: one size change per block.
    const std::size_t at = times.size();
    times.resize(at + plan.size());
    values.resize(at + plan.size());
    double* time_out = times.data() + at;
    double* value_out = values.data() + at;
    for (const SamplePlan& sample : plan) {
      uint64_t raw = 0;
      for (std::size_t k = 0; k < sample.count; ++k) {
        const Piece& piece = sample.pieces[k];
        raw =
            raw << piece.bits | ((u16_at(block, piece.at) >> piece.word_shift) & piece.mask) >> piece.low_bit;
      }
      const auto raw32 = static_cast<uint32_t>(raw);
      double value = raw32;
      if (twos_complement) value -= 2.0 * (raw32 & sign_bit);
      *time_out++ = sample_time(block_ms, sample.index, words);
      *value_out++ = value * scale;
    }
  }
}

}  // namespace fdrdeck
