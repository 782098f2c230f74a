#include "module/data/readers/hdf5_walk.h"

#include <H5Cpp.h>

#include <cstdint>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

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

// A group or dataset that a hard link of the group names.
struct member_t {
  std::string name;
  bool is_group = false;
  object_id_t identity;
};

// What one pass over a group's links collects. The pass runs inside the
// library's C frames, so nothing may be thrown there: a failure is kept and
// raised once the library has returned.
struct listing_t {
  std::vector<member_t> members;
  std::exception_ptr failure;
  bool lookup_failed = false;
};

herr_t list_member(hid_t group, const char* name, const H5L_info_t* link, void* data) noexcept {
  auto& listing = *static_cast<listing_t*>(data);
  // Soft, external and user-defined links name no object of this file.
  if (link->type != H5L_TYPE_HARD) return 0;
  H5O_info_t info{};
  if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0) {
    listing.lookup_failed = true;
    return -1;
  }
  if (info.type != H5O_TYPE_GROUP && info.type != H5O_TYPE_DATASET) return 0;
  try {
    listing.members.push_back(
        {name, info.type == H5O_TYPE_GROUP, {info.fileno, static_cast<std::uint64_t>(info.addr)}});
  } catch (...) {
    listing.failure = std::current_exception();
    return -1;
  }
  return 0;
}

// The group's groups and datasets in one pass, in the order of the library's
// name index (names by their bytes). Each lookup by index would rebuild or
// rewalk that index: a pass costs as much as the members.
std::vector<member_t> members_of(const H5::Group& group) {
  listing_t listing;
  hsize_t at = 0;
  if (H5Literate(group.getId(), H5_INDEX_NAME, H5_ITER_INC, &at, list_member, &listing) < 0) {
    if (listing.failure) std::rethrow_exception(listing.failure);
    throw H5::GroupIException("walk", listing.lookup_failed ? "H5Oget_info_by_name2 failed" : "H5Literate failed");
  }
  return std::move(listing.members);
}

class Walker {
 public:
  explicit Walker(const walk_notice_t& notice) : notice_(notice) {}

  void run(const H5::Group& top, entry_t& root) {
    visited_.insert(identity_of(top));
    walk_group(top, root, 0);
  }

 private:
  // The members are listed first, then the groups among them walked in that
  // order: a group counts as walked once its own walk starts, so of two links
  // to one group the first listed is walked.
  void walk_group(const H5::Group& group, entry_t& entry, int depth) {
    const std::vector<member_t> members = members_of(group);
    entry.children.reserve(members.size());
    for (const member_t& member : members) {
      entry.children.push_back({member.name, entry.full_name + member.name + "/", {}});
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (!members[i].is_group) continue;
      entry_t& child = entry.children[i];
      if (!visited_.insert(members[i].identity).second) {
        tell("Group '" + child.full_name + "' links to a group already listed and is not walked again");
      } else if (depth + 1 >= max_depth) {
        tell("Group '" + child.full_name + "' is nested too deeply and is not walked");
      } else {
        walk_group(group.openGroup(members[i].name), child, depth + 1);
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
