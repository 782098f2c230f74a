#include <gtest/gtest.h>

namespace ombrix::test {
void install_temp_home_listener();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ombrix::test::install_temp_home_listener();
  return RUN_ALL_TESTS();
}
