// ombrix.reset("pattern") walks the bank's series and sets the pattern code of
// every series object to 1; it sends no message.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "module/api/functions.h"
#include "module/api/messages.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/series.h"

namespace {

// Starts the interpreter once for the whole binary, without Python's signal handlers, before any
// test builds Python objects.
class EmbeddedPython : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!Py_IsInitialized()) Py_InitializeEx(0);
  }
};

// Registered during static initialization so it runs before the first test; gtest takes ownership
// of the environment object.
const ::testing::Environment* const python_environment = ::testing::AddGlobalTestEnvironment(new EmbeddedPython);

// option is the text passed to reset; before and after are the flags of each series object around
// the call.
struct pattern_case_t {
  const char* option;
  std::uint64_t before;
  std::uint64_t after;
};

class ResetPattern : public ::testing::TestWithParam<pattern_case_t> {
 protected:
  // Swaps in a fresh bank and a handler that only counts posts, so the test sees just its own
  // series and can check that nothing was sent; TearDown puts the saved globals back.
  void SetUp() override {
    saved_bank_ = std::move(morvit::rd::bank);
    saved_handler_ = std::move(morvit::fn::ui_callback);
    morvit::rd::bank = std::make_unique<morvit::rd::Bank>();
    morvit::fn::ui_callback =
        std::make_unique<morvit::fn::handler_t>([this](std::shared_ptr<trenka::ilc::msgdata_t>) { ++posted_; });
  }
  void TearDown() override {
    morvit::rd::bank = std::move(saved_bank_);
    morvit::fn::ui_callback = std::move(saved_handler_);
  }

  int posted_ = 0;

 private:
  std::unique_ptr<morvit::rd::Bank> saved_bank_;
  std::unique_ptr<morvit::fn::handler_t> saved_handler_;
};

TEST_P(ResetPattern, SetsThePatternCodeOfEverySeriesObject) {
  const pattern_case_t& c = GetParam();
  // Zero-initialized records serve as the series objects that reset reaches through each series'
  // owner.
  morvit::TimeSeriesObject records[2] = {};
  records[0].flags = c.before;
  records[1].flags = c.before;
  for (auto& record : records) {
    auto series = std::make_shared<morvit::TimeSeries>("s", "s");
    series->owner = &record;
    morvit::rd::bank->insert(series);
  }
  // A series without a Python object is passed over.
  morvit::rd::bank->insert(std::make_shared<morvit::TimeSeries>("bare", "bare"));

  PyObject* args = Py_BuildValue("(s)", c.option);
  PyObject* result = morvit::fn::misc_reset(nullptr, args, nullptr);
  Py_DECREF(args);
  ASSERT_EQ(result, Py_None);
  Py_DECREF(result);
  EXPECT_EQ(records[0].flags, c.after);
  EXPECT_EQ(records[1].flags, c.after);
  EXPECT_EQ(posted_, 0);
}

// The option matches regardless of case, and only the low three bits change, becoming 1: 0x86 (low
// bits 110) gives 0x81, 0x3ff (low bits 111) gives 0x3f9, while the higher bits survive.
INSTANTIATE_TEST_SUITE_P(Table, ResetPattern,
                         ::testing::Values(pattern_case_t{"pattern", 0x0, 0x1}, pattern_case_t{"PATTERN", 0x7, 0x1},
                                           pattern_case_t{"Pattern", 0x86, 0x81},
                                           pattern_case_t{"pattern", 0x3ff, 0x3f9}));

// "patterns" is not the pattern option, so reset sends a misc message whose key is the djb2 hash
// of the option text and leaves the flags untouched; with no fixture here, the globals are saved
// and restored by hand.
TEST(ResetOther, SendsTheOptionAndLeavesFlags) {
  auto saved_bank = std::move(morvit::rd::bank);
  auto saved_handler = std::move(morvit::fn::ui_callback);
  morvit::rd::bank = std::make_unique<morvit::rd::Bank>();
  std::uint32_t key = 0;
  morvit::fn::ui_callback = std::make_unique<morvit::fn::handler_t>([&](std::shared_ptr<trenka::ilc::msgdata_t> m) {
    key = static_cast<const trenka::ilc::dto_misc_t*>(m->data.get())->key;
  });
  morvit::TimeSeriesObject record = {};
  record.flags = 0x6;
  auto series = std::make_shared<morvit::TimeSeries>("s", "s");
  series->owner = &record;
  morvit::rd::bank->insert(series);

  PyObject* args = Py_BuildValue("(s)", "patterns");
  PyObject* result = morvit::fn::misc_reset(nullptr, args, nullptr);
  Py_DECREF(args);
  ASSERT_EQ(result, Py_None);
  Py_DECREF(result);
  EXPECT_EQ(record.flags, 0x6u);
  EXPECT_EQ(key, trenka::ilc::djb2("patterns"));
  morvit::rd::bank = std::move(saved_bank);
  morvit::fn::ui_callback = std::move(saved_handler);
}

}  // namespace
