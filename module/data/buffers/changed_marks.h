#pragma once
// Marks on the object of a series read from a source whose x or y Python
// changed: samples written in place (through the object, its arrays or an
// Array sharing their buffer), a gain applied now or kept for the next read,
// an axis set or replaced. A script that opens the source again gets the
// samples as the source gives them, so the workspace script draws such a
// series as loaded and says so. A series the module made has no mark.
#include <memory>

#include "module/data/buffers/own_buffers.h"

namespace morvit {

struct ArrayObject;
struct TimeSeriesObject;
class TimeSeries;

// o's mark for the axis of `field` (x or y), when a source backs it.
void mark_changed(TimeSeriesObject& o, series_field_t field);
// The mark of s's object, when it has one.
void mark_changed(const TimeSeries& s, series_field_t field);

// The series whose object took a as its own x or y at a load, while it lives.
std::shared_ptr<TimeSeries> loaded_for(const ArrayObject& a);
// Once a holds the buffer a write goes to (own_before_write): the mark of a
// series that holds that buffer as its x or y.
void mark_written(const ArrayObject& a, const TimeSeries& s);

}  // namespace morvit
