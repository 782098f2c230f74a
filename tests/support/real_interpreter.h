#pragma once
// The real embedded interpreter of the program folder (build/bin), with the
// ombrix module imported into the workspace, as the application starts it.
// Once per test process; CTest runs every test in a process of its own.
#include <string>

#include "base/python/host.h"
#include "base/services/app.h"

namespace ombrix::test {

// The started host, or null when the library has none.
inline python::IPythonWrap* start_real_interpreter() {
  std::string argv0 = std::string(OMBRIX_BIN_DIR) + "/ombrix_app";
  char* argv[] = {argv0.data(), nullptr};
  trenka::init_app(1, argv);
  python::IPythonWrap* host = python::wrap();
  if (host != nullptr) host->initialize_full();
  return host;
}

}  // namespace ombrix::test
