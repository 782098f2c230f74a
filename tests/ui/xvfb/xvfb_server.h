#pragma once
// A private X server for one test program: Xvfb on a display it picks itself
// (-displayfd), with DISPLAY pointing at it while the object lives. Ends only
// the server it started.
#include <sys/types.h>

#include <string>

namespace ombrix::test {

class XvfbServer {
 public:
  // Throws std::runtime_error when Xvfb cannot be started.
  explicit XvfbServer(const std::string& screen = "1920x1080x24");
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace ombrix::test
