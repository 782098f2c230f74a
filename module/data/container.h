#pragma once
// A container: the readers of one opened source (and of the files merged into
// it later), and the top level of their family tree of series.
//
//   insert_reader -> reader.scan -> child per top-level entry -> build_family
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/data/readers/reader.h"
#include "module/data/series.h"

namespace morvit {

struct ContainerObject;

// Made with make_shared.
class Container {
 public:
  Container();
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  // Appends and scans the reader; with register_series the family tree gets a
  // registered series per entry, without it only the top-level names are noted.
  void insert_reader(std::shared_ptr<rd::Reader> reader, bool register_series);
  // A top-level name, or a dotted path to a series below one ("GPS.Alt").
  std::weak_ptr<TimeSeries> find(std::string_view name) const;
  std::shared_ptr<TimeSeries> child(std::string_view main, std::string_view full);
  // The derived series of the unpack table, for every live top-level series.
  void unpack();
  // One source path per reader; an archive's first extracted file is reported
  // as the archive.
  std::vector<std::string> get_paths() const;
  void rt_start();
  void rt_stop();

  ContainerObject* owner = nullptr;  // not owned
  std::uint64_t id;
  std::vector<std::shared_ptr<rd::Reader>> readers;
  series_map_t family;
};

// The recursive step of insert_reader: a child of parent per entry, each given
// the reader, then the entry's own children.
void build_family(const std::shared_ptr<TimeSeries>& parent, const std::shared_ptr<rd::Reader>& reader,
                  const std::vector<rd::entry_t>& entries);

}  // namespace morvit
