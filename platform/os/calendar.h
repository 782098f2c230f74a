#pragma once
// Calendar fields of a time through the C library's re-entrant calls: UTC and
// local fields of a 64-bit time, and UTC seconds of fields. The local zone is
// whatever TZ gives the C library; nothing here caches it.
#include <cstdint>
#include <ctime>

namespace ombrix::os {

// UTC fields of t; false when the C library cannot represent the year.
bool utc_fields(std::int64_t t, std::tm& out);

// Local-time fields of t in the process's time zone; false as above.
bool local_fields(std::int64_t t, std::tm& out);

// UTC seconds of the fields, out-of-range fields normalised in place
// (61 seconds carry into the next minute, day 0 is the last of the month before).
std::int64_t utc_seconds(std::tm& fields);

}  // namespace ombrix::os
