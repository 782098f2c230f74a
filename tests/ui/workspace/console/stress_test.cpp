// Eight threads append to the console while the main thread takes the output
// in the way a frame does: nothing is lost and each thread's lines keep their
// order. Run under ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/workspace/output_console.h"

namespace {

using selkar::tb4::Console;

constexpr int writers = 8;
constexpr int lines_per_writer = 2000;

TEST(ConsoleStress, EightWritersLoseNothingAndKeepTheirOrder) {
  // A clock that never leaves a gap: no stamp lines.
  Console console([] { return std::int64_t{0}; });
  console.set_text({});
  std::atomic<int> running{writers};
  std::vector<std::thread> threads;
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&console, &running, w] {
      for (int i = 0; i < lines_per_writer; ++i) {
        const std::string line = std::to_string(w) + ":" + std::to_string(i) + "\n";
        if (i % 2 == 0) {
          console.append_stdout(line);
        } else {
          console.append_stderr(line);
        }
      }
      running.fetch_sub(1);
    });
  }
  // The main thread: frames take the output; some also hold the lock a while
  // as a long frame would have.
  std::size_t frames = 0;
  while (running.load() > 0) {
    console.text();
    if (++frames % 16 == 0) {
      std::lock_guard guard(console.lock());
      std::this_thread::yield();
    }
  }
  for (std::thread& t : threads) t.join();

  const std::string& text = console.text();
  std::vector<int> next(writers, 0);
  std::size_t at = 0;
  int lines = 0;
  while (at < text.size()) {
    const std::size_t colon = text.find(':', at);
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(colon, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const int w = std::stoi(text.substr(at, colon - at));
    const int i = std::stoi(text.substr(colon + 1, end - colon - 1));
    ASSERT_GE(w, 0);
    ASSERT_LT(w, writers);
    ASSERT_EQ(i, next[w]) << "writer " << w << " out of order";
    ++next[w];
    ++lines;
    at = end + 1;
  }
  EXPECT_EQ(lines, writers * lines_per_writer);
  EXPECT_TRUE(console.take_output_mark());
  EXPECT_FALSE(console.take_output_mark());
}

}  // namespace
