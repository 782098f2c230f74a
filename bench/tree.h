#pragma once
// The full names of a reader's variables (the leaves of its tree), in order.
#include <string>
#include <vector>

#include "module/data/readers/reader.h"

namespace ombrix::bench {

inline void leaves(const morvit::rd::entry_t& entry, std::vector<std::string>& out) {
  if (entry.children.empty() && !entry.full_name.empty()) out.push_back(entry.full_name);
  for (const auto& child : entry.children) leaves(child, out);
}

inline std::vector<std::string> leaves(const morvit::rd::Reader& reader) {
  std::vector<std::string> out;
  leaves(reader.root, out);
  return out;
}

// Loads one variable; its sample count.
inline std::size_t load(morvit::rd::Reader& reader, const std::string& full_name) {
  morvit::rd::rto_t request;
  request.main_name = full_name;
  request.full_name = full_name;
  reader.load(request);
  return request.y.size();
}

// Loads every variable in one batch; their sample count.
inline std::size_t load_all_batch(morvit::rd::Reader& reader) {
  const std::vector<std::string> names = leaves(reader);
  std::vector<morvit::rd::rto_t> requests(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    requests[k].main_name = names[k];
    requests[k].full_name = names[k];
  }
  reader.load_batch(requests);
  std::size_t total = 0;
  for (const auto& request : requests) total += request.y.size();
  return total;
}

}  // namespace ombrix::bench
