#pragma once
// A reader that cuts a bit field out of another series: one per row of the
// unpack table that names that series.
#include <cstdint>
#include <memory>
#include <string>

#include "module/data/readers/reader.h"

namespace morvit {
class TimeSeries;
}

namespace morvit::rd {

class ReaderUnpacked : public Reader {
 public:
  ReaderUnpacked(std::uint64_t msb, std::uint64_t lsb, double gain, double bias, std::string note,
                 std::uint8_t type, const std::shared_ptr<TimeSeries>& source);

  void scan() override {}
  // Loads the source when needed and decodes each of its y values; the request
  // stays empty once the source series is gone.
  void load(rto_t& request) override;
  // Only while the source series exists.
  bool reloadable() const override { return !source.expired(); }

  std::uint64_t msb;
  std::uint64_t lsb;
  double gain;
  double bias;
  std::string note;
  std::uint8_t type;
  // Weak: the source may be destroyed before the derived series.
  std::weak_ptr<TimeSeries> source;
};

}  // namespace morvit::rd
