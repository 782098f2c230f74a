#include "module/data/readers/reader.h"

#include <utility>

#include "module/data/report.h"

namespace morvit::rd {

Reader::Reader(std::filesystem::path p) : path(std::move(p)) {}

Reader::~Reader() {
  index.clear();
  root = entry_t{};
  path.clear();
}

std::string Reader::join(std::string_view parent, std::string_view name) {
  std::string full;
  if (parent.empty()) return std::string(name);
  full.reserve(parent.size() + 1 + name.size());
  full.append(parent).append(".").append(name);
  return full;
}

// The whole vector is checked: a fall anywhere would break the merge by x and
// every binary search on time.
bool Reader::check_time(trenka::shared_vector<double> x) const {
  const std::uint64_t n = x.size();
  if (n == 0) return false;
  // The sample index of two or more samples rises: not built to be checked.
  if (x.deferred() && n > 1) return false;
  bool valid = x[n - 1] > x[0];
  for (std::uint64_t i = 0; valid && i + 1 < n; ++i) {
    if (!(x[i] <= x[i + 1])) valid = false;
  }
  if (valid) return false;
  for (std::uint64_t i = 0; i < n; ++i) x[i] = static_cast<double>(i);
  notice_time_replaced();
  return true;
}

void Reader::notice_time_replaced() const {
  notice("The source provided an invalid time vector");
  notice("A strictly increasing vector of indexes will be used instead for file '{:s}'", path.string());
}

void Reader::load_batch(std::vector<rto_t>& requests) {
  for (rto_t& request : requests) load(request);
}

}  // namespace morvit::rd
