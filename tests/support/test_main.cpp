#include <gtest/gtest.h>

namespace ombrix::test {
void install_temp_home_listener();
}

// Read by AddressSanitizer in sanitizer runs: a huge malloc that a hostile
// file asks of a format library gives null there, as it does without ASan,
// instead of stopping the run.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ombrix::test::install_temp_home_listener();
  return RUN_ALL_TESTS();
}
