/*
 * Fills the name and release strings from uname, and parses the major and minor numbers from the
 * front of the release.
 */
#include "platform/os/os_version.h"

#include <sys/utsname.h>

#include <cstdio>

namespace ombrix::os {

os_version_t os_version() {
  os_version_t v;
  struct utsname u {};
  if (uname(&u) != 0) return v;
  v.name = u.sysname;
  v.build = u.release;
  // Example: "6.1.0-18-amd64" gives 6 and 1. "6" alone sets major and leaves minor at 0.
  if (std::sscanf(u.release, "%d.%d", &v.major, &v.minor) < 2) v.minor = 0;
  return v;
}

}  // namespace ombrix::os
