/*
 * Assigns ids to series and keeps them in the bank's id-keyed map, and removes them again; the
 * bank itself sits in a lasting holder. insert sets the id on the series before it enters the map
 * under the lock. erase takes the entry out under the lock, so the series is destroyed only after
 * the lock is released.
 */
#include "module/data/bank.h"

#include <utility>

#include "base/services/lasting.h"
#include "base/services/num.h"
#include "module/data/container.h"
#include "module/data/readers/reader_detached.h"
#include "module/data/series.h"

namespace morvit::rd {

// A reference into the lasting holder. Code that runs late at exit reaches the holder, which may
// hold a bank or none.
std::unique_ptr<Bank>& bank = trenka::lasting<std::unique_ptr<Bank>>();

// Containers are cleared before series, so containers drop their weak pointers first and the
// series are then released.
Bank::~Bank() {
  containers.clear();
  series.clear();
}

std::uint64_t Bank::insert(std::shared_ptr<TimeSeries> s) {
  // The id is made before the lock is taken and written into the series, so the series already
  // carries its key when the map receives it.
  const std::uint64_t id = trenka::num::create_id();
  s->id = id;
  std::lock_guard<std::mutex> held(lock);
  series.emplace(id, std::move(s));
  return id;
}

std::uint64_t Bank::insert_detached(std::string_view name, TimeSeriesObject* object) {
  auto s = std::make_shared<TimeSeries>(name, name);
  s->owner = object;
  // The series' only reader wraps the Python object, so its samples come from that object's
  // arrays.
  s->add_reader(std::make_shared<ReaderDetached>(object));
  return insert(std::move(s));
}

std::shared_ptr<TimeSeries> Bank::find(std::uint64_t id) const {
  auto it = series.find(id);
  return it == series.end() ? nullptr : it->second;
}

void Bank::erase(std::uint64_t id) {
  // Declared outside the locked block so that the moved-out pointer dies after the lock_guard has
  // released the mutex.
  std::shared_ptr<TimeSeries> gone;
  {
    std::lock_guard<std::mutex> held(lock);
    auto it = series.find(id);
    if (it == series.end()) return;
    gone = std::move(it->second);
    series.erase(it);
  }
  // The series (and buffers whose last holder it was) go outside the lock.
}

}  // namespace morvit::rd
