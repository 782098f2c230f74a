#include "platform/relvane/relvane.h"

#include <cstdlib>

// A test build may rename the export to play a library that lacks it.
#ifndef RELVANE_EXPORT
#define RELVANE_EXPORT GetLatestVersion
#endif

extern "C" __attribute__((visibility("default"))) const char* RELVANE_EXPORT() {
  const char* answer = std::getenv("OMBRIX_TEST_RELVANE_VERSION");
  return answer != nullptr ? answer : "";
}
