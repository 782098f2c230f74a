#pragma once
// Small runnable models for processing and run tests: links with a path of
// two points, a subsystem dropped with its ports, and a model tab run waited
// for to the end, posted tasks included.
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "tests/ui/modelbuilder/subsystem_model.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"

namespace ombrix::test {

// The link from output `from_port` of `from` to input `to_port` of `to`, in `holder`.
inline void connect(selkar::tb3::ViewBlockSubSys& holder, selkar::tb3::ViewBlock* from, std::int16_t from_port,
                    selkar::tb3::ViewBlock* to, std::int16_t to_port) {
  holder.links.links.push_back({from, to, from_port, to_port, {{0.0f, 0.0f}, {10.0f, 10.0f}}});
}

// A new subsystem in `into`.
inline std::shared_ptr<selkar::tb3::ViewBlockSubSys> drop_subsystem(selkar::tb3::ViewBlockSubSys& into) {
  return std::dynamic_pointer_cast<selkar::tb3::ViewBlockSubSys>(drop(into, "subsys"));
}

// Sets the text property `key` of `block`.
inline void set_text(selkar::tb3::ViewBlock& block, const char* key, const char* text) {
  block.properties->properties[key].value = var_t(text);
}

// Waits for the model tab's run: its thread ended and every task it posted
// ran here; false when it has not ended within a minute.
inline bool finish_run(selkar::tb3::TB3& tab) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (selkar::Status::running_jobs.load() > 0 || tab.running.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    selkar::tasks::drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();
  return true;
}

}  // namespace ombrix::test
