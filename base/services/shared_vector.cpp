/*
 * Keeps the process-wide index builder in an atomic pointer and builds an index of n doubles from
 * it, falling back to a buffer of the vector's own.
 */
#include "base/services/shared_vector.h"

namespace trenka {

namespace {

std::atomic<index_builder_t> builder{nullptr};

}  // namespace

void set_index_builder(index_builder_t b) noexcept { builder.store(b); }

index_builder_t index_builder() noexcept { return builder.load(); }

shared_vector<double> build_index(std::uint64_t n) {
  if (const index_builder_t b = index_builder()) {
    shared_vector<double> v = b(n);
    // A builder result shorter than n, or still without stored elements, is dropped for the
    // fallback.
    if (v.size() >= n && v.stored() != nullptr) return v;
  }
  return shared_vector<double>::own_index(n);
}

std::recursive_mutex& index_build_mutex() noexcept {
  static std::recursive_mutex m;
  return m;
}

}  // namespace trenka
