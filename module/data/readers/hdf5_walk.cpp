#include "module/data/readers/hdf5_walk.h"

#include <H5Cpp.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

namespace morvit::rd::hdf5 {
namespace {

// Groups nested deeper than this are listed but not walked.
constexpr int max_depth = 128;

// Identity of a group object: file number and address in it.
using object_id_t = std::pair<unsigned long, std::uint64_t>;

object_id_t identity_of(const H5::Group& group) {
  H5O_info_t info{};
  if (H5Oget_info2(group.getId(), &info, H5O_INFO_BASIC) < 0) {
    throw std::runtime_error("Could not query an HDF5 group");
  }
  return {info.fileno, static_cast<std::uint64_t>(info.addr)};
}

class Walker {
 public:
  explicit Walker(const walk_notice_t& notice) : notice_(notice) {}

  void run(const H5::Group& top, entry_t& root) {
    visited_.insert(identity_of(top));
    walk_group(top, root, 0);
  }

 private:
  void walk_group(const H5::Group& group, entry_t& entry, int depth) {
    const hsize_t count = group.getNumObjs();
    entry.children.reserve(count);
    for (hsize_t i = 0; i < count; ++i) {
      const std::string name = group.getObjnameByIdx(i);
      const H5G_obj_t kind = group.getObjTypeByIdx(i);
      if (kind != H5G_DATASET && kind != H5G_GROUP) continue;
      entry.children.push_back({name, entry.full_name + name + "/", {}});
      if (kind == H5G_DATASET) continue;
      entry_t& child = entry.children.back();
      const H5::Group inner = group.openGroup(name);
      if (!visited_.insert(identity_of(inner)).second) {
        tell("Group '" + child.full_name + "' links to a group already listed and is not walked again");
      } else if (depth + 1 >= max_depth) {
        tell("Group '" + child.full_name + "' is nested too deeply and is not walked");
      } else {
        walk_group(inner, child, depth + 1);
      }
    }
  }

  void tell(const std::string& text) const {
    if (notice_) notice_(text);
  }

  const walk_notice_t& notice_;
  std::set<object_id_t> visited_;
};

}  // namespace

void walk(const H5::Group& top, entry_t& root, const walk_notice_t& notice) { Walker(notice).run(top, root); }

}  // namespace morvit::rd::hdf5
