#pragma once
// The kernel's name and version (uname): "Linux", 6, 1, "6.1.0-18-amd64".
// Fields that cannot be read stay 0 / empty.
#include <string>

namespace ombrix::os {

struct os_version_t {
  std::string name;
  int major = 0;
  int minor = 0;
  std::string build;
};

os_version_t os_version();

}  // namespace ombrix::os
