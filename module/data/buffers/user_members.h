#pragma once
// Members the user set: an xdata or ydata of a file series' object that no read
// of that series gave it (another series' y as a time vector, an Array made in
// Python), before the first read or after one. No read replaces them:
//
//   read of the sources (when the series holds no samples and the user set
//   only one member) -> gains and window on what the sources gave
//   -> take_user_members: the series' x (y) becomes a copy of the member
//   -> the object's arrays share the series' buffers, as after any read
//
// A series holding such a copy no longer matches its sources: it counts as
// changed in memory, and memory pressure leaves it loaded.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "module/data/buffers/own_buffers.h"

namespace morvit {

struct ArrayObject;
struct TimeSeriesObject;
class TimeSeries;

// o's member of `field` (x or y) when the user set it: o has a series and the
// member is an Array that no read of that series gave o. Null otherwise.
ArrayObject* set_by_user(const TimeSeriesObject& o, series_field_t field);
bool holds_user_member(const TimeSeriesObject& o);

// A member the user set and the other member differ in length.
class members_differ_t : public std::runtime_error {
 public:
  members_differ_t(const std::string& series, std::uint64_t x, std::uint64_t y);
};

// s takes copies of the members the user set on o as its x and y, in place of
// what its sources gave; s is marked as changed in memory. Members of
// different lengths throw members_differ_t and leave s as it was.
void take_user_members(TimeSeries& s, const TimeSeriesObject& o);

}  // namespace morvit
