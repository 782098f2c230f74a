/*
 * Tests format_fatal_message, which writes "Fatal signal N (NAME) at 0xADDR" into a caller's
 * buffer and returns the length written. The cases cover named signals, an unknown number, a zero
 * address and the largest address in lowercase hex without padding, and a buffer too small for the
 * text.
 */
#include "launcher/fatal_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

namespace {

struct message_case {
  int signal;
  std::uintptr_t address;
  const char* expected;
};

const message_case message_cases[] = {
    {SIGSEGV, 0, "Fatal signal 11 (SIGSEGV) at 0x0"},
    {SIGSEGV, 0xdeadbeef, "Fatal signal 11 (SIGSEGV) at 0xdeadbeef"},
    {SIGBUS, 0x7fff00001000, "Fatal signal 7 (SIGBUS) at 0x7fff00001000"},
    {SIGILL, 16, "Fatal signal 4 (SIGILL) at 0x10"},
    {SIGFPE, 1, "Fatal signal 8 (SIGFPE) at 0x1"},
    {SIGABRT, 0, "Fatal signal 6 (SIGABRT) at 0x0"},
    {99, 0, "Fatal signal 99 (unknown) at 0x0"},
    {SIGSEGV, UINTPTR_MAX, "Fatal signal 11 (SIGSEGV) at 0xffffffffffffffff"},
};

class FatalMessage : public ::testing::TestWithParam<message_case> {};

TEST_P(FatalMessage, Text) {
  char out[128];
  const auto& c = GetParam();
  const std::size_t n = ombrix::launcher::format_fatal_message(c.signal, c.address, out, sizeof out);
  EXPECT_EQ(std::string(out, n), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatalMessage, ::testing::ValuesIn(message_cases), [](const auto& info) {
  return "signal_" + std::to_string(info.param.signal) + "_case_" + std::to_string(info.index);
});

// With a size of 8 it writes seven characters and a terminator at index 7, and the '#' fill shows
// no byte past the given size is touched.
TEST(FatalMessage, NeverWritesPastTheBuffer) {
  char out[12];
  std::memset(out, '#', sizeof out);
  const std::size_t n = ombrix::launcher::format_fatal_message(SIGSEGV, 0xabc, out, 8);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(std::string(out, n), "Fatal s");
  EXPECT_EQ(out[7], '\0');
  EXPECT_EQ(out[8], '#');
}

}  // namespace
