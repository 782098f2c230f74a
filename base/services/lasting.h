#pragma once
// Exit order. A host left to process exit finalises the interpreter from its
// own static destructor, after every static made later than it (the module's,
// the plug-ins', most function-local ones) is already gone; finalisation then
// frees Python objects whose destructors reach registries, caches, tables and
// the log, and runs Python exit functions that may call anything. The rule:
// process-wide state that Python-owned objects or module functions can reach
// is made by `lasting` and never destroyed, so it outlives any finalisation.
// Thread-local state of that kind is trivially destructible (the main
// thread's thread-locals die before any static).
#include <utility>

namespace trenka {

// A process-wide object that is never destroyed (it stays reachable, so leak
// checkers do not count it). Hold the reference in a static:
//   static auto& registry = trenka::lasting<registry_t>();
template <typename T, typename... Args>
T& lasting(Args&&... args) {
  return *new T(std::forward<Args>(args)...);
}

}  // namespace trenka
