#include "platform/os/calendar.h"

#include <time.h>

namespace ombrix::os {

bool utc_fields(std::int64_t t, std::tm& out) {
  const time_t value = static_cast<time_t>(t);
  return ::gmtime_r(&value, &out) != nullptr;
}

bool local_fields(std::int64_t t, std::tm& out) {
  const time_t value = static_cast<time_t>(t);
  // localtime_r need not re-read TZ; tzset makes a changed TZ take effect.
  ::tzset();
  return ::localtime_r(&value, &out) != nullptr;
}

std::int64_t utc_seconds(std::tm& fields) { return static_cast<std::int64_t>(::timegm(&fields)); }

}  // namespace ombrix::os
