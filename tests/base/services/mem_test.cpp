/*
 * Tests the memory accounting in mem.h: the byte budget derived from physical memory and a
 * percentage setting, its storage and logging at init, and how reserve, release and
 * require_within_budget act on the shared atomic counters. MemTest zeroes memory_used and clears
 * callback_reserve before and after each test, and calls shut afterwards, because these globals
 * would otherwise carry over into the next test. The budget table and require tests call the
 * functions directly, while the init and release tests run a full session so the debug log lines
 * can be checked.
 */
#include "base/services/mem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/exc.h"
#include "platform/os/memory_info.h"
#include "tests/base/services/session.h"

namespace {

using ombrix::test::AppSession;
using ombrix::test::log_lines;
using ombrix::test::write_settings;

// 16 GiB in bytes (16 × 1024³), the machine size in most budget cases.
constexpr std::uint64_t gib16 = 17'179'869'184;

struct budget_case {
  const char* name;
  // Physical memory in bytes.
  std::uint64_t sys;
  // Percentage text; null means no setting.
  const char* setting;
  std::uint64_t bank;
};

class BudgetTest : public ::testing::TestWithParam<budget_case> {};

TEST_P(BudgetTest, Bank) {
  const auto& c = GetParam();
  EXPECT_EQ(trenka::mem::budget_for(c.sys, c.setting), c.bank);
}

// 80% of 16 GiB is 13 743 895 347.2, giving 13 743 895 347. Percentages under 5, zero or negative
// act as 5 (858 993 459). Unparsable or missing text acts as 80, and anything over 100 is held at
// the whole memory. The result is never below 1 MiB (1 048 576), so a 1 000 000-byte machine, or
// an unknown size of 0, still gets 1 048 576.
INSTANTIATE_TEST_SUITE_P(
    Table, BudgetTest,
    ::testing::Values(budget_case{"eighty", gib16, "80", 13'743'895'347},
                      budget_case{"one_is_floored_to_five", gib16, "1", 858'993'459},
                      budget_case{"zero", gib16, "0", 858'993'459},
                      budget_case{"negative", gib16, "-20", 858'993'459},
                      budget_case{"fifty", gib16, "50", 8'589'934'592},
                      budget_case{"fraction", 1'000'000'000, "12.5", 125'000'000},
                      budget_case{"not_a_number", gib16, "lots", 13'743'895'347},
                      budget_case{"no_text", gib16, nullptr, 13'743'895'347},
                      budget_case{"tiny_machine", 1'000'000, "80", 1'048'576},
                      budget_case{"hundred_is_the_whole_memory", gib16, "100", gib16},
                      budget_case{"two_hundred_is_capped_at_the_whole_memory", gib16, "200", gib16},
                      budget_case{"just_above_hundred", gib16, "100.5", gib16},
                      budget_case{"twenty_three_digits", gib16, "99999999999999999999999", gib16},
                      budget_case{"capped_then_floored", 1'000'000, "200", 1'048'576},
                      budget_case{"no_memory_known", 0, "80", 1'048'576}),
    [](const auto& info) { return std::string(info.param.name); });

class MemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    trenka::mem::memory_used = 0;
    trenka::mem::callback_reserve = nullptr;
  }
  void TearDown() override {
    trenka::shut();
    trenka::mem::memory_used = 0;
    trenka::mem::callback_reserve = nullptr;
  }
};

// With setting 50, the budget is half of memory_sys but at least 1 MiB, and both numbers appear in
// debug lines.
TEST_F(MemTest, InitReadsTheSetting) {
  write_settings("Debug", "50");
  AppSession s;
  auto sys = trenka::mem::memory_sys.load();
  ASSERT_GT(sys, 0u);
  EXPECT_EQ(trenka::mem::memory_bank.load(), std::max<std::uint64_t>(sys / 2, 1'048'576));
  auto lines = log_lines();
  auto has = [&](const std::string& tail) {
    for (const auto& l : lines) {
      if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(
      has(" ## debug ## bytes memory bank: " + std::to_string(trenka::mem::memory_bank.load())));
  EXPECT_TRUE(has(" ## debug ## bytes memory sys: " + std::to_string(sys)));
}

// A 23-digit setting, far beyond any percentage, leaves the budget at the whole memory, or 1 MiB
// if that is larger.
TEST_F(MemTest, InitCapsTheSettingAtTheWholeMemory) {
  write_settings("Warning", "99999999999999999999999");
  AppSession s;
  EXPECT_EQ(trenka::mem::memory_bank.load(), std::max<std::uint64_t>(trenka::mem::memory_sys.load(), 1'048'576));
}

// reserve adds to memory_used and needs no callback. Once callback_reserve is set, it runs before
// the addition: it sees 10 before reserving 5 and 15 before reserving 7, ending at 22.
TEST_F(MemTest, ReserveCallsTheCallbackFirst) {
  std::vector<std::uint64_t> seen;
  trenka::mem::reserve(10);
  EXPECT_EQ(trenka::mem::memory_used.load(), 10u);
  trenka::mem::callback_reserve = [&] { seen.push_back(trenka::mem::memory_used.load()); };
  trenka::mem::reserve(5);
  trenka::mem::reserve(7);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{10, 15}));
  EXPECT_EQ(trenka::mem::memory_used.load(), 22u);
}

struct release_case {
  const char* name;
  std::uint64_t used;
  std::uint64_t release;
  std::uint64_t after;
  bool warning;
};

class ReleaseTest : public MemTest, public ::testing::WithParamInterface<release_case> {};

// release subtracts from memory_used and logs the amount at debug. Releasing more than is in use
// leaves 0 rather than wrapping and logs a warning, as in 100 − 101 and 0 − 5.
TEST_P(ReleaseTest, Accounting) {
  const auto& c = GetParam();
  write_settings("Debug");
  AppSession s;
  trenka::mem::memory_used = c.used;
  trenka::mem::release(c.release);
  EXPECT_EQ(trenka::mem::memory_used.load(), c.after);
  bool warned = false;
  for (const auto& l : log_lines())
    warned |= l.find(" ## warn ## bytes to be released") != std::string::npos;
  EXPECT_EQ(warned, c.warning);
  bool released_line = false;
  for (const auto& l : log_lines()) {
    released_line |= l.find(" ## debug ## bytes to be released: " + std::to_string(c.release)) !=
                     std::string::npos;
  }
  EXPECT_TRUE(released_line);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleaseTest,
                         ::testing::Values(release_case{"part", 100, 40, 60, false},
                                           release_case{"all", 100, 100, 0, false},
                                           release_case{"more_than_used", 100, 101, 0, true},
                                           release_case{"from_zero", 0, 5, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A need the budget could never hold is refused before any allocation, with
// the need and the budget in the message; memory_used plays no part (unloading
// can free it).
struct require_case {
  const char* name;
  std::uint64_t bank;
  // Preset in memory_used to show it does not change the answer.
  std::uint64_t used;
  std::uint64_t need;
  const char* refusal;  // null: allowed
};

class RequireTest : public MemTest, public ::testing::WithParamInterface<require_case> {};

// Sets the budget and usage directly, then expects either no exception or a memory_t whose text,
// read directly and through its std::bad_alloc base, is exactly the refusal; memory_bank is
// restored for later tests.
TEST_P(RequireTest, RefusesOnlyWhatCannotFit) {
  const auto& c = GetParam();
  const std::uint64_t saved = trenka::mem::memory_bank.load();
  trenka::mem::memory_bank = c.bank;
  trenka::mem::memory_used = c.used;
  try {
    trenka::mem::require_within_budget(c.need, "Dataset 'x'");
    EXPECT_EQ(c.refusal, nullptr);
  } catch (const trenka::exc::memory_t& e) {
    ASSERT_NE(c.refusal, nullptr) << e.what();
    EXPECT_EQ(std::string(e.what()), c.refusal);
    const std::bad_alloc& as_bad_alloc = e;
    EXPECT_STREQ(as_bad_alloc.what(), c.refusal);
  }
  trenka::mem::memory_bank = saved;
}

// A need equal to the budget passes and one byte more is refused; the largest 64-bit value is
// refused with its full decimal in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, RequireTest,
    ::testing::Values(
        require_case{"within", 1000, 0, 999, nullptr}, require_case{"exactly_the_budget", 1000, 0, 1000, nullptr},
        require_case{"within_though_much_is_used", 1000, 990, 1000, nullptr},
        require_case{"one_byte_over", 1000, 0, 1001,
                     "Dataset 'x' needs 1001 bytes, more than the memory budget of 1000 bytes"},
        require_case{"all_addresses", 1000, 0, ~std::uint64_t{0},
                     "Dataset 'x' needs 18446744073709551615 bytes, more than the memory budget of 1000 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the budget is set (0), the machine's default share stands in.
TEST_F(MemTest, RequireBeforeInitUsesTheDefaultShare) {
  // The expected share comes from budget_for on the machine's physical memory with no setting;
  // exactly that many bytes pass, and one more is refused with both numbers in the text.
  const std::uint64_t saved = trenka::mem::memory_bank.load();
  trenka::mem::memory_bank = 0;
  const std::uint64_t bank = trenka::mem::budget_for(ombrix::os::total_physical_memory(), nullptr);
  EXPECT_NO_THROW(trenka::mem::require_within_budget(bank, "x"));
  try {
    trenka::mem::require_within_budget(bank + 1, "x");
    ADD_FAILURE() << "not refused";
  } catch (const trenka::exc::memory_t& e) {
    EXPECT_EQ(std::string(e.what()), "x needs " + std::to_string(bank + 1) +
                                         " bytes, more than the memory budget of " + std::to_string(bank) + " bytes");
  }
  trenka::mem::memory_bank = saved;
}

}  // namespace
