#pragma once
// Copy on write for the buffers series share: series of one file share their
// x (a time column read once, the sample index of one length), a new x may be
// another series' y. A series about to write into such a buffer in place
// takes a copy first, and its own Python array follows it, so the write
// reaches the series and its arrays and no other series.
#include <vector>

#include "base/services/shared_vector.h"

namespace morvit {

class TimeSeries;
struct ArrayObject;

using series_field_t = trenka::shared_vector<double> TimeSeries::*;

// Whether a series outside `group` holds v's buffer.
bool held_beyond(const trenka::shared_vector<double>& v, const std::vector<const TimeSeries*>& group);

// Gives the group's series the field (x or y) in buffers no one outside the
// group holds: one copy for each buffer another series or a reader holds,
// taken by every member that held it and by the members' own arrays over it.
// A buffer only a reader's cache names is left in place (the cache forgets
// it), so that the charts over it see the write.
void own_field(const std::vector<TimeSeries*>& group, series_field_t field);

// Before a write in place through the Array a: when it is a series' own x or y
// array and another series or a source shares its buffer, that series copies
// first (and a with it). A series read from a source whose samples the write
// then reaches is marked as changed (changed_marks.h).
void own_before_write(ArrayObject& a);

}  // namespace morvit
