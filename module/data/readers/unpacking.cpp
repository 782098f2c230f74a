/*
 * Adds derived child series from the unpack table. Container::unpack loads the table once and,
 * only when it has rows, asks each family series still alive to unpack. Each row for a series adds
 * a ReaderUnpacked over that series to the child named by its target.
 */
#include <memory>

#include "base/services/unpack.h"
#include "module/data/readers/reader_unpacked.h"
#include "module/data/container.h"
#include "module/data/series.h"

namespace morvit {

void TimeSeries::unpack() {
  for (const std::uint64_t i : trenka::unpack::list_rows(main_name)) {
    const trenka::unpack::row_t row = trenka::unpack::get(i);
    // msb and lsb are passed counted from the row's base: msb 12, lsb 8, base 8 give 4 and 0.
    auto reader = std::make_shared<rd::ReaderUnpacked>(row.msb - row.base, row.lsb - row.base, row.gain,
                                                       row.bias, row.note, row.type, shared_from_this());
    std::shared_ptr<TimeSeries> c = child(row.target, full_name + "." + row.target);
    // A series unpacked again adds nothing to children already derived.
    if (!c->derived || c->readers.empty()) c->readers.push_back(reader);
    c->derived = true;
  }
}

void Container::unpack() {
  trenka::unpack::load();
  if (trenka::unpack::is_empty()) return;
  for (auto& [name, weak] : family) {
    if (auto s = weak.lock()) s->unpack();
  }
}

}  // namespace morvit
