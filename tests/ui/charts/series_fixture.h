#pragma once
// Chart-command records and in-memory workspaces of files' containers that
// the series tests name series in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/services/ilc.h"
#include "base/services/shared_vector.h"
#include "tests/support/fake_host.h"

namespace ombrix::test::series_fixture {

// 0, 1, ..., count - 1.
inline trenka::shared_vector<double> samples(std::size_t count) {
  trenka::shared_vector<double> v;
  v.reserve(count);
  for (std::size_t i = 0; i < count; ++i) v.push_back(static_cast<double>(i));
  return v;
}

// A chart command's record of `name` with nx, ny and nz samples 0, 1, ...
inline trenka::ilc::dto_chart_t record(const char* name, std::size_t nx, std::size_t ny, std::size_t nz) {
  trenka::ilc::dto_chart_t r;
  r.name = name;
  r.full_name = "engine.rpm";
  r.x.data = samples(nx);
  r.y.data = samples(ny);
  r.z.data = samples(nz);
  return r;
}

// Wrappers as the host names them: a child's name is its path from the
// top-level variable ("c.Speed__kt_"). An object met by several paths is
// walked under the first met only, so an alias met later has no children.
inline std::shared_ptr<FakeObject> member(FakeObject& parent, const std::string& key, const char* type,
                                          std::uint64_t id, const char* full_name = "") {
  auto child = parent.add_child(std::make_shared<FakeObject>(key, type, id));
  child->name = parent.name + "." + key;
  child->full_name = full_name;
  return child;
}

// A group of the container's own tree, apart from the rows the workspace
// walk gave it (which met the group by another variable first).
inline FakeObject& own_group(FakeObject& container, const std::string& key) {
  auto group = std::make_shared<FakeObject>(key, "object", 0);
  container.own_members.push_back(group);
  return *group;
}

// c = Container('c.csv'): Altitude__m_ (11) and Speed__kt_ (12), read from the file.
inline std::shared_ptr<FakeObject> csv_container(FakeHost& host, const char* name) {
  auto c = host.add(name, "Container", 10);
  member(*c, "Altitude__m_", "TimeSeries", 11, "Altitude [m]");
  member(*c, "Speed__kt_", "TimeSeries", 12, "Speed [kt]");
  return c;
}

// The source of a series the script cannot open again, and why.
inline trenka::ilc::dto_source_t lost_source(const char* why) {
  trenka::ilc::dto_source_t source;
  source.lost = why;
  return source;
}

}  // namespace ombrix::test::series_fixture
