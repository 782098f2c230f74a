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
#include <vector>

namespace trenka {

// A process-wide object that is never destroyed (it stays reachable, so leak
// checkers do not count it). Hold the reference in a static:
//   static auto& registry = trenka::lasting<registry_t>();
template <typename T, typename... Args>
T& lasting(Args&&... args) {
  return *new T(std::forward<Args>(args)...);
}

// Per-thread items for thread-local state of that kind: trivially
// destructible, its storage made on the first push and freed when taken, so
// a thread that ends between scopes leaves nothing behind and the main
// thread's copy works after its thread-locals are gone.
//   thread_local trenka::thread_list<T> items;
template <typename T>
class thread_list {
 public:
  const std::vector<T>& items() const { return items_ != nullptr ? *items_ : none(); }

  template <typename... Args>
  void push(Args&&... args) {
    if (items_ == nullptr) items_ = new std::vector<T>();
    try {
      items_->emplace_back(std::forward<Args>(args)...);
    } catch (...) {
      if (items_->empty()) release();
      throw;
    }
  }

  // Everything pushed, in order; the list is empty after.
  std::vector<T> take() {
    std::vector<T> out;
    if (items_ != nullptr) out = std::move(*items_);
    release();
    return out;
  }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T>& empty = lasting<std::vector<T>>();
    return empty;
  }
  void release() {
    delete items_;
    items_ = nullptr;
  }

  std::vector<T>* items_ = nullptr;
};

}  // namespace trenka
