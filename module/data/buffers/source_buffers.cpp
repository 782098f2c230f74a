/*
 * Keeps a registry of source buffers, keyed by their data address. Each entry holds a weak
 * reference to the buffer and a count of reader holds. keep_source, add_reader_hold and
 * drop_reader_hold all go through note, which adjusts the count or creates the entry.
 * forget_source removes an entry only when no reader holds it. source_holds returns -1 for a
 * buffer with no entry.
 */
#include "module/data/buffers/source_buffers.h"
#include "base/services/lasting.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace morvit {

namespace {

struct source_t {
  trenka::weak_shared_vector<double> buffer;
  // This count never goes below zero, because note clamps it.
  long reader_holds = 0;
};

struct registry_t {
  std::mutex mutex;
  std::unordered_map<const double*, source_t> sources;
};

registry_t& registry() {
  static auto& r = trenka::lasting<registry_t>();
  return r;
}

// Adds `holds` reader holds to v's entry, made when missing.
void note(const trenka::shared_vector<double>& v, long holds) {
  if (v.stored() == nullptr) return;
  registry_t& r = registry();
  const std::lock_guard lock(r.mutex);
  // Gone buffers leave; their addresses may come back for other buffers.
  for (auto it = r.sources.begin(); it != r.sources.end();) {
    it = it->second.buffer.expired() ? r.sources.erase(it) : std::next(it);
  }
  const auto it = r.sources.find(v.data());
  // A matching address alone is not enough; the entry must also name this very buffer, otherwise
  // the entry is replaced.
  if (it != r.sources.end() && it->second.buffer.names(v)) {
    // Dropping more holds than were added stops at 0: a count of 0 dropped once stays 0.
    it->second.reader_holds = std::max(0L, it->second.reader_holds + holds);
    return;
  }
  r.sources.insert_or_assign(v.data(), source_t{trenka::weak_shared_vector<double>(v), std::max(0L, holds)});
}
}  // namespace

void keep_source(const trenka::shared_vector<double>& v) { note(v, 0); }
void add_reader_hold(const trenka::shared_vector<double>& v) { note(v, 1); }
void drop_reader_hold(const trenka::shared_vector<double>& v) { note(v, -1); }

void forget_source(const trenka::shared_vector<double>& v) {
  if (v.stored() == nullptr) return;
  registry_t& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto it = r.sources.find(v.data());
  if (it != r.sources.end() && it->second.buffer.names(v) && it->second.reader_holds == 0) r.sources.erase(it);
}

long source_holds(const trenka::shared_vector<double>& v) {
  // A deferred index stands for the shared one, which no holder may write.
  if (v.deferred()) return 0;
  if (v.stored() == nullptr) return -1;
  registry_t& r = registry();
  const std::lock_guard lock(r.mutex);
  const auto it = r.sources.find(v.data());
  if (it == r.sources.end() || !it->second.buffer.names(v)) return -1;
  return it->second.reader_holds;
}

}  // namespace morvit
