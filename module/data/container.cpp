/*
 * Builds and searches a container's family tree of series: insert_reader scans each reader and
 * either registers a series per entry, recursing through build_family, or only notes the top-level
 * names. find resolves plain or dotted names through the same map. get_paths and the real-time
 * calls work on the reader list, and only the first reader is ever started or stopped.
 */
#include "module/data/container.h"

#include "base/services/num.h"
#include "module/data/readers/archives.h"
#include "module/data/readers/live_source.h"
#include "module/data/report.h"

namespace morvit {

Container::Container() : id(trenka::num::create_id()) {}

void Container::insert_reader(std::shared_ptr<rd::Reader> reader, bool register_series) {
  trace_scope traced("insert_reader");
  if (!reader) return;
  const deferred_notices_t deferred;
  readers.push_back(reader);
  reader->scan();
  if (!register_series) {
    // try_emplace leaves an existing entry as it is and otherwise adds an empty weak pointer, so
    // find on such a name gives an expired pointer.
    for (const rd::entry_t& e : reader->root.children) family.try_emplace(e.name);
    return;
  }
  for (const rd::entry_t& e : reader->root.children) {
    std::shared_ptr<TimeSeries> s = child(e.name, e.full_name);
    s->add_reader(reader);
    build_family(s, reader, e.children);
  }
}

void build_family(const std::shared_ptr<TimeSeries>& parent, const std::shared_ptr<rd::Reader>& reader,
                  const std::vector<rd::entry_t>& entries) {
  trace_scope traced("build_family");
  for (const rd::entry_t& e : entries) {
    std::shared_ptr<TimeSeries> c = parent->child(e.name, e.full_name);
    c->add_reader(reader);
    build_family(c, reader, e.children);
  }
}

namespace {

// The series of a name in map, or of a dotted name down the tree below it
// ("IMU[1].AccX" is child AccX of IMU[1]); a whole name is tried before its
// parts, so a name holding a dot is found as it is.
std::weak_ptr<TimeSeries> find_in(const series_map_t& map, std::string_view name) {
  if (auto it = map.find(std::string(name)); it != map.end()) return it->second;
  // Each dot is tried from left to right as a split point; a prefix naming an absent or expired
  // series, or one whose subtree lacks the rest, moves on to the next dot. For "A.B.C" it tries
  // "A" with "B.C", then "A.B" with "C".
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1)) {
    const auto it = map.find(std::string(name.substr(0, dot)));
    if (it == map.end()) continue;
    if (const std::shared_ptr<TimeSeries> parent = it->second.lock()) {
      std::weak_ptr<TimeSeries> found = find_in(parent->children, name.substr(dot + 1));
      if (!found.expired()) return found;
    }
  }
  return {};
}

}  // namespace

std::weak_ptr<TimeSeries> Container::find(std::string_view name) const { return find_in(family, name); }

std::shared_ptr<TimeSeries> Container::child(std::string_view main, std::string_view full) {
  return child_in(family, main, full);
}

std::vector<std::string> Container::get_paths() const {
  std::vector<std::string> paths;
  paths.reserve(readers.size());
  for (const auto& reader : readers) {
    std::string path = reader->path.string();
    // A reader path that archive_of maps to an archive is reported as that archive's path.
    if (const std::string* archive = rd::archive_of(path)) path = *archive;
    paths.push_back(std::move(path));
  }
  return paths;
}

void Container::rt_start() {
  if (readers.empty()) return;
  // The dynamic_cast makes the call do nothing when the first reader is not a live source.
  if (auto* live = dynamic_cast<rd::LiveSource*>(readers.front().get())) live->start();
}

void Container::rt_stop() {
  if (readers.empty()) return;
  if (auto* live = dynamic_cast<rd::LiveSource*>(readers.front().get())) live->stop();
}

}  // namespace morvit
