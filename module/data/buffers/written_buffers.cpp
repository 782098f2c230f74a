/*
 * Keeps one set of buffer addresses, reached through a static reference and guarded by one mutex;
 * note_written adds to it, was_written looks addresses up and forget_written removes them.
 */
#include "module/data/buffers/written_buffers.h"
#include "base/services/lasting.h"

#include <mutex>
#include <unordered_set>

namespace morvit {

namespace {

struct written_t {
  std::mutex mutex;
  std::unordered_set<const double*> buffers;
};

written_t& written() {
  static auto& w = trenka::lasting<written_t>();
  return w;
}

}  // namespace

void note_written(const trenka::shared_vector<double>& v) {
  // A buffer with no other holder, or with nothing stored, is not recorded, since no other holder
  // shares its samples.
  if (v.use_count() <= 1 || v.stored() == nullptr) return;
  written_t& w = written();
  const std::lock_guard lock(w.mutex);
  w.buffers.insert(v.stored());
}

bool was_written(const double* data) {
  if (data == nullptr) return false;
  written_t& w = written();
  const std::lock_guard lock(w.mutex);
  return w.buffers.count(data) != 0;
}

void forget_written(const double* data) {
  if (data == nullptr) return;
  written_t& w = written();
  const std::lock_guard lock(w.mutex);
  w.buffers.erase(data);
}

}  // namespace morvit
