/*
 * Checks that the shared Python session runs a print and captures its output.
 */
#include "tests/base/python/python_session.h"

TEST(Smoke, RunsText) {
  auto& host = ombrix::test::python_session();
  EXPECT_EQ(host.run_text("print('hello')", true), 0);
  EXPECT_EQ(ombrix::test::captured().take_out(), "hello\n");
}
