#pragma once
// What every test of the tree's context menus starts from and leaves behind:
// the fake host as the bridge's interpreter, the menus' process-wide values
// and counters at their start values, no real-time source, the time view
// unset, and no job still running.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/fake_host.h"
#include "ui/shell/app_window.h"
#include "ui/shell/python.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/workspace/node_actions.h"
#include "ui/workspace/tb4_class.h"

namespace node_test {

// Waits until no Python job runs, then runs the tasks they posted; false when
// jobs still run after `limit`.
inline bool settle(std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (selkar::Status::running_jobs.load() > 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();
  return true;
}

inline void reset_menus() {
  selkar::tb4::node_values = {};
  selkar::tb4::node_counters = {};
  selkar::tb4::Node::deselect_countdown = -1;
  selkar::realtime_online = false;
  selkar::tb4::workspace.cronos.view_min = selkar::tb4::view_unset;
  selkar::tb4::workspace.cronos.view_max = -selkar::tb4::view_unset;
}

class NodeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    selkar::Python::host_override = &host_;
    reset_menus();
    selkar::Status::clear();
    settle();
  }
  void TearDown() override {
    EXPECT_TRUE(settle());
    selkar::Python::host_override = nullptr;
    selkar::realtime_online = false;
  }

  ombrix::test::FakeHost host_;
};

}  // namespace node_test
