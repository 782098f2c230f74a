#pragma once
// FNV-1a over bytes, 64 bits: names made from texts or file contents (cache
// folders, archive keys). Not for anything an attacker chooses to collide.
#include <cstdint>
#include <string_view>

namespace trenka {

inline constexpr std::uint64_t fnv1a_64_offset = 14695981039346656037ull;
inline constexpr std::uint64_t fnv1a_64_prime = 1099511628211ull;

// The hash of `bytes`, continued from `hash` (the hash of what came before).
constexpr std::uint64_t fnv1a_64(std::string_view bytes, std::uint64_t hash = fnv1a_64_offset) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= fnv1a_64_prime;
  }
  return hash;
}

}  // namespace trenka
