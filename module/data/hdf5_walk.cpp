/*
 * Walks an HDF5 group tree into entry_t records, listing datasets and groups and skipping every
 * other object kind. Each group is identified by file number and address, so a group reached twice
 * through links is listed but not walked again, and nesting depth is capped. With open_datasets
 * each dataset's header is read so the library parses its space and type, and a dataset it refuses
 * does not stop the walk.
 */
#include "module/data/hdf5_walk.h"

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

object_id_t identity_of(const H5::Group &group) {
  H5O_info_t info{};
  if (H5Oget_info2(group.getId(), &info, H5O_INFO_BASIC) < 0) {
    throw std::runtime_error("Could not query an HDF5 group");
  }
  return {info.fileno, static_cast<std::uint64_t>(info.addr)};
}

class Walker {
 public:
  explicit Walker(const walk_options_t &options) : options_(options) {}

  void run(const H5::Group &top, entry_t &root) {
    // The top group is marked as visited first, so a link back to it is not walked.
    visited_.insert(identity_of(top));
    walk_group(top, root, 0);
  }

 private:
  void walk_group(const H5::Group &group, entry_t &entry, int depth) {
    const hsize_t count = group.getNumObjs();
    entry.children.reserve(count);
    for (hsize_t i = 0; i < count; ++i) {
      const std::string name = group.getObjnameByIdx(i);
      const H5G_obj_t kind = group.getObjTypeByIdx(i);
      if (kind != H5G_DATASET && kind != H5G_GROUP) continue;
      // A child's full name extends its parent's with its own name and a slash: a parent "a/" with
      // child "b" gives "a/b/".
      entry.children.push_back({name, entry.full_name + name + "/", {}});
      if (kind == H5G_DATASET) {
        if (options_.open_datasets) open_dataset(group, name);
        continue;
      }
      entry_t &child = entry.children.back();
      const H5::Group inner = group.openGroup(name);
      // insert returns false as its second member when this identity was already visited.
      if (!visited_.insert(identity_of(inner)).second) {
        tell("Group '" + child.full_name + "' links to a group already listed and is not walked again");
      } else if (depth + 1 >= max_depth) {
        tell("Group '" + child.full_name + "' is nested too deeply and is not walked");
      } else {
        walk_group(inner, child, depth + 1);
      }
    }
  }

  // A dataset the library refuses is that dataset's load error; the walk goes
  // on.
  static void open_dataset(const H5::Group &group, const std::string &name) {
    // Only H5::Exception is swallowed; any other exception ends the walk.
    try {
      read_dataset_header(group, name);
    } catch (const H5::Exception &) {
    }
  }

  static void read_dataset_header(const H5::Group &group, const std::string &name) {
    const H5::DataSet dataset = group.openDataSet(name);
    const H5::DataSpace space = dataset.getSpace();
    const int rank = space.getSimpleExtentNdims();
    // Checking the rank first keeps the fixed array of H5S_MAX_RANK entries from being overrun; a
    // scalar space or a negative result reads no dimensions.
    if (rank > 0 && rank <= H5S_MAX_RANK) {
      hsize_t dims[H5S_MAX_RANK] = {};
      space.getSimpleExtentDims(dims);
    }
    const H5::DataType type = dataset.getDataType();
    // The results are discarded: the calls only make the library parse the type.
    if (type.getClass() == H5T_STRING) (void)dataset.getStrType().isVariableStr();
    (void)type.getSize();
  }

  void tell(const std::string &text) const {
    if (options_.notice) options_.notice(text);
  }

  const walk_options_t &options_;
  std::set<object_id_t> visited_;
};

}  // namespace

void walk(const H5::Group &top, entry_t &root, const walk_options_t &options) { Walker(options).run(top, root); }

}  // namespace morvit::rd::hdf5
