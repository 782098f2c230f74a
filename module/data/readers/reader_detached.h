#pragma once
// A reader over the arrays of a series object made in Python: it hands out the
// object's x and y themselves (shared, not copied).
#include "module/data/readers/reader.h"

namespace morvit {
struct TimeSeriesObject;
}

namespace morvit::rd {

class ReaderDetached : public Reader {
 public:
  explicit ReaderDetached(TimeSeriesObject* object);

  void scan() override {}
  // Leaves the request empty unless both arrays of the object are Arrays.
  void load(rto_t& request) override;
  // The arrays are the only copy of the data.
  bool reloadable() const override { return false; }

  TimeSeriesObject* series_object;  // not owned
};

}  // namespace morvit::rd
