#include "module/data/readers/reader_unpacked.h"

#include <chrono>
#include <utility>

#include "base/services/tag.h"
#include "module/data/readers/bit_kernels.h"
#include "module/data/series.h"

namespace morvit::rd {

ReaderUnpacked::ReaderUnpacked(std::uint64_t msb_, std::uint64_t lsb_, double gain_, double bias_,
                               std::string note_, std::uint8_t type_, const std::shared_ptr<TimeSeries>& source_)
    : Reader({}), msb(msb_), lsb(lsb_), gain(gain_), bias(bias_), note(std::move(note_)), type(type_),
      source(source_) {}

void ReaderUnpacked::load(rto_t& request) {
  const bit_kernel_t decode = bit_kernel(type);
  std::shared_ptr<TimeSeries> s = source.lock();
  if (!s) return;
  s->stamp = std::chrono::steady_clock::now();
  if (s->x.empty() || s->y.empty()) {
    s->load();
    trenka::tag::load();
  }
  // Held here, the source's buffers stay alive (and the source loaded) while
  // the copies below reserve memory.
  const trenka::shared_vector<double> sx = s->x;
  const trenka::shared_vector<double> sy = s->y;

  // A sample index not built yet stays so: it costs nothing to share.
  trenka::shared_vector<double> x = sx.deferred() ? sx : trenka::shared_vector<double>();
  if (!sx.deferred()) x.assign(sx.size(), sx.data());
  trenka::shared_vector<double> y;
  const std::uint64_t m = sy.size();
  y.resize(m);
  for (std::uint64_t i = 0; i < m; ++i) y[i] = decode(sy[i], msb, lsb, gain, bias);
  request.x = std::move(x);
  request.y = std::move(y);
}

}  // namespace morvit::rd
