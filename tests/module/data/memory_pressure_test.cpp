/*
 * Tests Bank::on_memory_pressure. When memory used exceeds the budget in trenka::mem::memory_bank,
 * it unloads registered series, oldest stamp first, until the budget holds. A series stays loaded
 * when its samples are still needed elsewhere: a vector copy, an Array referenced by more than its
 * object, a member the user set, changes in memory, data made in Python, a live window or a pin.
 * It also stays loaded when the call runs on a thread other than the one holding the interpreter
 * lock. The fixture saves the budget and restores it after each test.
 */
#include <Python.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/services/mem.h"
#include "module/data/bank.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/user_members.h"
#include "module/data/buffers/written_buffers.h"
#include "module/data/readers/live_source.h"
#include "module/data/readers/reader_detached.h"
#include "module/data/series.h"
#include "tests/module/data/fake_reader.h"
#include "tests/module/data/fake_records.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;
using namespace std::chrono_literals;

constexpr std::uint64_t samples = 1000;
// 2 × 1000 × 8 = 16000 bytes per loaded series.
constexpr std::uint64_t series_bytes = 2 * samples * sizeof(double);  // x and y

class MemoryPressure : public ::testing::Test {
 protected:
  void SetUp() override {
    rd::bank = std::make_unique<rd::Bank>();
    // Tests overwrite the budget; it is restored in TearDown before the bank goes.
    saved_bank_ = trenka::mem::memory_bank.load();
  }
  void TearDown() override {
    trenka::mem::memory_bank = saved_bank_;
    rd::bank.reset();
  }

  // A registered, loaded series of `samples` values stamped `age` ago.
  std::shared_ptr<TimeSeries> loaded(const char* name, std::chrono::seconds age) {
    doubles x, y;
    for (std::uint64_t i = 0; i < samples; ++i) {
      x.push_back(static_cast<double>(i));
      // The age shifts y, so each series' samples differ and a re-read can be checked against
      // them.
      y.push_back(static_cast<double>(i) * 0.5 + static_cast<double>(age.count()));
    }
    auto reader = std::make_shared<FakeReader>(std::map<std::string, samples_t>{{name, {x, y}}});
    auto s = std::make_shared<TimeSeries>(name, name);
    s->add_reader(reader);
    rd::bank->insert(s);
    EXPECT_EQ(s->load(), status_ok);
    // Set after the load, so the series keeps the age passed in.
    s->stamp = std::chrono::steady_clock::now() - age;
    return s;
  }

  // A budget that is `over` bytes short of what is used now.
  void exceed_budget_by(std::uint64_t over) {
    const std::uint64_t used = trenka::mem::memory_used.load();
    // Clamped at 0 so an `over` above usage cannot wrap the unsigned subtraction; used 50000, over
    // 24000 gives a budget of 26000.
    trenka::mem::memory_bank = used > over ? used - over : 0;
  }

 private:
  std::uint64_t saved_bank_ = 0;
};

TEST_F(MemoryPressure, NothingHappensWithinTheBudget) {
  auto s = loaded("a", 1s);
  // One byte above usage: no shortfall.
  trenka::mem::memory_bank = trenka::mem::memory_used.load() + 1;
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(s->loaded());
}

TEST_F(MemoryPressure, UnloadsOldestFirstUntilTheBudgetHolds) {
  auto newest = loaded("newest", 1s);
  auto oldest = loaded("oldest", 3s);
  auto middle = loaded("middle", 2s);
  const doubles oldest_y = values(oldest->y);
  // 24000 bytes short: unloading the oldest frees 16000, still 8000 short, so the middle one goes
  // too and the newest stays.
  exceed_budget_by(series_bytes + series_bytes / 2);
  rd::bank->on_memory_pressure();
  EXPECT_FALSE(oldest->loaded());
  EXPECT_FALSE(middle->loaded());
  EXPECT_TRUE(newest->loaded());
  // The next load reads the same samples again.
  EXPECT_EQ(oldest->load(), status_ok);
  EXPECT_EQ(values(oldest->y), oldest_y);
}

TEST_F(MemoryPressure, RunsFromEveryReservation) {
  auto s = loaded("a", 1s);
  // callback_reserve runs on reservation: reserve(10) below triggers the pressure while the budget
  // is one byte short.
  trenka::mem::callback_reserve = [] { rd::bank->on_memory_pressure(); };
  exceed_budget_by(1);
  trenka::shared_vector<double> more;
  more.reserve(10);
  // Cleared at once, so later reservations do not run the callback.
  trenka::mem::callback_reserve = nullptr;
  EXPECT_FALSE(s->loaded());
}

TEST_F(MemoryPressure, AnotherHolderKeepsASeriesLoaded) {
  auto s = loaded("a", 2s);
  // This copy shares the y buffer: even ten series short, s stays loaded.
  const trenka::shared_vector<double> chart_copy = s->y;
  exceed_budget_by(series_bytes * 10);
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(s->loaded());
}

// The object's own arrays: held by the object alone (refs 1) or also by a
// variable of the user's (refs 2).
struct own_arrays_case_t {
  const char* name;
  // The reference count set on both fake arrays.
  Py_ssize_t refs;
  // Whether the series is expected to be unloaded.
  bool unloaded;
};

class OwnArrays : public MemoryPressure, public ::testing::WithParamInterface<own_arrays_case_t> {};

TEST_P(OwnArrays, AreDroppedOnlyWhenNobodyElseHoldsThem) {
  fake_types types;
  // A no-op dealloc, because the fakes own their storage.
  types.array()->tp_dealloc = [](PyObject*) {};  // the fakes own their storage
  auto s = loaded("a", 2s);
  const doubles y = values(s->y);
  fake_array xa(types.array(), s->x);
  fake_array ya(types.array(), s->y);
  Py_SET_REFCNT(xa.object(), GetParam().refs);
  Py_SET_REFCNT(ya.object(), GetParam().refs);
  TimeSeriesObject owner{};
  owner.flags = flags_new_series;
  owner.xdata = xa.object();
  owner.ydata = ya.object();
  s->owner = &owner;
  exceed_budget_by(1);
  rd::bank->on_memory_pressure();
  EXPECT_EQ(!s->loaded(), GetParam().unloaded);
  // Unloading also releases the object's ydata, leaving it null.
  EXPECT_EQ(owner.ydata == nullptr, GetParam().unloaded);
  // Whoever still holds an array keeps its samples.
  EXPECT_EQ(values(ya.record()->data), y);
  // Cleared before `owner`, a local, goes out of scope while the series stays in the bank.
  s->owner = nullptr;
}

INSTANTIATE_TEST_SUITE_P(MemoryPressure, OwnArrays,
                         ::testing::Values(own_arrays_case_t{"object_only", 1, true},
                                           own_arrays_case_t{"held_by_user", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A member the user set on the object (its own time vector, or values) after
// the read: memory pressure leaves the series loaded while the member waits
// for the next read, and after that read took it; a re-read from the sources
// takes it again.
struct user_member_case_t {
  const char* name;
  // The object member the user set.
  PyObject* TimeSeriesObject::*member;
  // The member the object took from the read.
  PyObject* TimeSeriesObject::*other_member;
  // The series vector matching `member`.
  trenka::shared_vector<double> TimeSeries::*axis;
  // The series vector matching `other_member`.
  trenka::shared_vector<double> TimeSeries::*other;
};

// Lets gtest print a case by its name.
void PrintTo(const user_member_case_t& c, std::ostream* os) { *os << c.name; }

class UserMembers : public MemoryPressure, public ::testing::WithParamInterface<user_member_case_t> {};

// An Array the object took from its series at a read: tagged with the
// series' id, held by the object alone.
void given_by_read(fake_array& a, const TimeSeries& s) {
  // The series id tag with a count of 1 marks the array as one taken from this series at a read.
  a.record()->series_id = s.id;
  Py_SET_REFCNT(a.object(), 1);
}

TEST_P(UserMembers, AreKeptByPressureAndByAReRead) {
  const user_member_case_t& c = GetParam();
  fake_types types;
  types.array()->tp_dealloc = [](PyObject*) {};  // the fakes own their storage
  auto s = loaded("a", 2s);
  const doubles from_file = values((*s).*c.other);
  doubles mine;
  // The user's values, 100 + 0.5 i, differ from the file's.
  for (std::uint64_t i = 0; i < samples; ++i) mine.push_back(100.0 + 0.5 * static_cast<double>(i));
  fake_array user(types.array(), vec(mine));
  Py_SET_REFCNT(user.object(), 1);
  fake_array kept(types.array(), (*s).*c.other);
  given_by_read(kept, *s);
  TimeSeriesObject owner{};
  owner.flags = flags_new_series;
  owner.series = s;
  owner.*c.member = user.object();
  owner.*c.other_member = kept.object();
  s->owner = &owner;
  ASSERT_TRUE(holds_user_member(owner));
  exceed_budget_by(1);
  rd::bank->on_memory_pressure();
  ASSERT_TRUE(s->loaded());
  EXPECT_EQ(owner.*c.member, user.object());

  // The read takes a copy: the series' own buffer, with the user's values.
  take_user_members(*s, owner);
  EXPECT_TRUE(s->modified);
  EXPECT_EQ(values((*s).*c.axis), mine);
  EXPECT_FALSE(((*s).*c.axis).same_buffer(user.record()->data));
  EXPECT_EQ(values((*s).*c.other), from_file);
  fake_array own(types.array(), (*s).*c.axis);
  given_by_read(own, *s);
  owner.*c.member = own.object();
  // Now the member is the series' own tagged buffer, so no user member is held; the series stays
  // loaded since the take set `modified`.
  EXPECT_FALSE(holds_user_member(owner));
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(s->loaded());

  // Read again from the sources, the series takes the member again.
  owner.*c.member = user.object();
  // Both vectors are dropped, so load reads from the reader again; the take then restores the
  // user's values, and the user's array is left unchanged.
  s->x.reset();
  s->y.reset();
  ASSERT_EQ(s->load(), status_ok);
  take_user_members(*s, owner);
  EXPECT_EQ(values((*s).*c.axis), mine);
  EXPECT_EQ(values((*s).*c.other), from_file);
  EXPECT_EQ(values(user.record()->data), mine);
  s->owner = nullptr;
}

TEST_F(MemoryPressure, AMemberOfAnotherLengthLeavesTheSeriesAsItWas) {
  fake_types types;
  auto s = loaded("a", 2s);
  const doubles x = values(s->x);
  const doubles y = values(s->y);
  // Three values against the series' 1000: take_user_members throws, and x, y and `modified` stay
  // as they were.
  fake_array user(types.array(), vec({1, 2, 3}));
  TimeSeriesObject owner{};
  owner.series = s;
  owner.xdata = user.object();
  EXPECT_THROW(take_user_members(*s, owner), members_differ_t);
  EXPECT_EQ(values(s->x), x);
  EXPECT_EQ(values(s->y), y);
  EXPECT_FALSE(s->modified);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryPressure, UserMembers,
    ::testing::Values(user_member_case_t{"time_vector", &TimeSeriesObject::xdata, &TimeSeriesObject::ydata,
                                         &TimeSeries::x, &TimeSeries::y},
                      user_member_case_t{"values", &TimeSeriesObject::ydata, &TimeSeriesObject::xdata, &TimeSeries::y,
                                         &TimeSeries::x}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPressure, KeepsSeriesChangedInMemory) {
  auto changed = loaded("changed", 3s);
  changed->modified = true;
  auto written = loaded("written", 2s);
  trenka::shared_vector<double> through_array = written->y;  // an Array's view of the samples
  // The buffer is marked written through an Array, and the copy is then dropped: `written` still
  // counts as modified and stays loaded.
  note_written(through_array);
  through_array.reset();
  exceed_budget_by(series_bytes * 10);
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(changed->loaded());
  EXPECT_TRUE(written->loaded());
  EXPECT_TRUE(written->modified);
}

TEST_F(MemoryPressure, NeverDropsDataMadeInPython) {
  fake_types types;
  fake_array xa(types.array(), vec({0, 1, 2}));
  fake_array ya(types.array(), vec({7, 8, 9}));
  TimeSeriesObject object{};
  object.xdata = xa.object();
  object.ydata = ya.object();
  // A series whose samples come from the object's arrays; its load shares the Array's buffer.
  const std::uint64_t id = rd::bank->insert_detached("made", &object);
  auto s = rd::bank->find(id);
  ASSERT_EQ(s->load(), status_ok);
  EXPECT_EQ(s->y.data(), ya.record()->data.data());  // shared, not copied
  // A hundred seconds old with the budget short, yet the data made in Python is kept.
  s->stamp = std::chrono::steady_clock::now() - 100s;
  exceed_budget_by(1);
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(s->loaded());
  EXPECT_EQ(values(ya.record()->data), (doubles{7, 8, 9}));
}

// A live source with no samples, used only to make the series a live window.
class LiveFake : public FakeReader, public rd::LiveSource {
 public:
  LiveFake() : FakeReader({}) {}
  void start() override {}
  void stop() override {}
};

TEST_F(MemoryPressure, NeverDropsALiveWindow) {
  auto s = std::make_shared<TimeSeries>("live", "live");
  s->add_reader(std::make_shared<LiveFake>());
  rd::bank->insert(s);
  // rt_reserve gives the series a live window, which pressure never drops.
  s->rt_reserve(10);
  s->stamp = std::chrono::steady_clock::now() - 100s;
  exceed_budget_by(1);
  rd::bank->on_memory_pressure();
  EXPECT_TRUE(s->loaded());
}

TEST_F(MemoryPressure, WaitsForAThreadThatHoldsTheInterpreterLock) {
  ASSERT_TRUE(Py_IsInitialized());
  auto s = loaded("a", 2s);
  exceed_budget_by(1);
  // The main thread holds the lock: another thread must not touch the series.
  std::thread other([] { rd::bank->on_memory_pressure(); });
  other.join();
  EXPECT_TRUE(s->loaded());
  // On the main thread, which holds the lock, the same call unloads it.
  rd::bank->on_memory_pressure();
  EXPECT_FALSE(s->loaded());
}

TEST_F(MemoryPressure, LeavesAPinnedSeriesAlone) {
  auto s = loaded("a", 2s);
  {
    // While the pin lives, pressure skips the series; once the pin ends, the next call unloads it.
    const series_pin_t pin(*s);
    exceed_budget_by(1);
    rd::bank->on_memory_pressure();
    EXPECT_TRUE(s->loaded());
  }
  rd::bank->on_memory_pressure();
  EXPECT_FALSE(s->loaded());
}

}  // namespace

}  // namespace morvit::test
