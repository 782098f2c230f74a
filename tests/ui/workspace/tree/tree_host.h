#pragma once
// The tree tests' host: a fake interpreter host serves as the shell's host for
// one test, with the main thread's task queue run empty before and after.
#include <gtest/gtest.h>

#include "tests/support/fake_host.h"
#include "ui/shell/python.h"
#include "ui/shell/tasks.h"

namespace ombrix::test {

// Runs every queued main-thread task, also those queued meanwhile.
inline void drain_tasks() {
  while (selkar::tasks::pending() > 0) selkar::tasks::drain();
}

template <typename Host>
class TreeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drain_tasks();
    selkar::Python::host_override = &host_;
  }
  void TearDown() override {
    drain_tasks();
    selkar::Python::host_override = nullptr;
  }

  Host host_;
};

}  // namespace ombrix::test
