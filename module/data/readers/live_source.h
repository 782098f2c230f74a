#pragma once
// A reader over a live source that is started and stopped explicitly. The
// container starts and stops its first reader when it is one of these.

namespace morvit::rd {

class LiveSource {
 public:
  virtual ~LiveSource() = default;
  // Each throws std::runtime_error when the source cannot be started or stopped.
  virtual void start() = 0;
  virtual void stop() = 0;
};

}  // namespace morvit::rd
