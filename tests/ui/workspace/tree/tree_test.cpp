/*
 * Tests tb4::Tree against a fake interpreter host: SetUp builds a "flight" container with four
 * series of different flags plus an "other" Array, and rebuild publishes the filter settings, runs
 * update_step1 and drains the main-thread tasks that install the built root. The cases cover
 * filter text and regex matching, the class boxes, byte-wise sorting, popup choice, selection,
 * filter history and the progress percentage. LockingHost puts a real recursive mutex behind the
 * lock calls for the concurrent rebuild test. HeldHost stalls its first update so that a rebuild
 * with older settings posts its root after a newer one.
 */
#include "ui/workspace/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/workspace/tree/tree_host.h"

namespace {

using ombrix::test::drain_tasks;
using ombrix::test::FakeHost;
using ombrix::test::FakeObject;
namespace tb4 = selkar::tb4;

// A host whose lock is a real one, as the interpreter's is.
class LockingHost : public FakeHost {
 public:
  // Locks before the base call and unlocks after gil_release, so the fake's depth counter only
  // changes under the mutex; the mutex is recursive, so a thread that already holds it can call
  // ensure again without deadlock.
  int gil_ensure() override {
    mutex_.lock();
    return FakeHost::gil_ensure();
  }
  void gil_release() override {
    FakeHost::gil_release();
    mutex_.unlock();
  }

 private:
  std::recursive_mutex mutex_;
};

// Builds a fake object whose full name is its name, with the given flags, marked only when its
// type is "TimeSeries"; for example "flight.speed" with 0x81 becomes a marked series.
std::shared_ptr<FakeObject> object(std::string name, std::string key, std::string main_name, std::string type,
                                   std::int64_t flags) {
  auto made = std::make_shared<FakeObject>(std::move(name), std::move(type));
  made->key = std::move(key);
  made->main_name = std::move(main_name);
  made->full_name = made->name;
  made->set_flags(flags);
  made->marked = made->type_name == "TimeSeries";
  return made;
}

// Rows in pre-order below the root, as "name" strings.
void names(const tb4::Node& row, std::vector<std::string>& out) {
  // Walks depth-first and never adds the root itself, so a root with one child that has one child
  // yields two names.
  for (const auto& child : row.children) {
    out.push_back(child.name);
    names(child, out);
  }
}

std::vector<std::string> names(const tb4::Node& root) {
  std::vector<std::string> out;
  names(root, out);
  return out;
}

// Returns the first row with that name in pre-order, or nullptr; the pointer is only valid until
// the next rebuild replaces the rows.
const tb4::Node* find(const tb4::Node& row, const std::string& name) {
  for (const auto& child : row.children) {
    if (child.name == name) return &child;
    if (const auto* found = find(child, name)) return found;
  }
  return nullptr;
}

class TreeTest : public ombrix::test::TreeHostTest<LockingHost> {
 protected:
  // The anchor, menu and deselect countdown are statics of Node shared by every tree, so each test
  // starts them from known values. Six objects are added: flight, its four series and other, which
  // the "/ 6" counts below rely on.
  void SetUp() override {
    TreeHostTest::SetUp();
    tb4::Node::anchor = {};
    tb4::Node::menu_active = false;
    tb4::Node::deselect_countdown = -1;
    // The class-mask cases expect flags 1 and 0x81 to count as common, 0x82 as binary and 0x84 as
    // constant.
    flight_ = host_.add(object("flight", "flight", "flight", "Container", 1));
    flight_->children.push_back(object("flight.speed", "speed", "speed", "TimeSeries", 0x81));
    flight_->children.push_back(object("flight.speed_raw", "speed_raw", "speed_raw", "TimeSeries", 0x81));
    flight_->children.push_back(object("flight.gear", "gear", "gear", "TimeSeries", 0x82));
    flight_->children.push_back(object("flight.alt", "alt", "alt", "TimeSeries", 0x84));
    host_.add(object("other", "other", "other", "Array", 1));
  }
  // Publishing the settings before update_step1 lets the rebuild pick up the new text; draining
  // then installs the root it posted.
  void rebuild(const std::string& text, bool exact = true) {
    tree_.filter_text.text = text;
    tree_.exact_match = exact;
    tree_.publish_settings();
    tree_.update_step1();
    drain_tasks();
  }

  std::shared_ptr<FakeObject> flight_;
  tb4::Tree tree_;
};

struct filter_case_t {
  std::string label;
  std::string text;
  bool exact;
  std::vector<std::string> rows;      // pre-order
  std::vector<std::string> matching;  // rows with bit 0x40
  // Shown rows, then a slash, then all rows, with the shown count right-aligned to width 4, as in
  // "   4 / 6".
  std::string count_text;
};

class TreeFilterPass : public TreeTest, public ::testing::WithParamInterface<filter_case_t> {};

// Each listed row must carry the filtered bit exactly when the text is non-empty, and the shown
// bit always.
TEST_P(TreeFilterPass, ShowsMatchesWithContext) {
  const auto& c = GetParam();
  rebuild(c.text, c.exact);
  EXPECT_EQ(names(tree_.root), c.rows);
  std::vector<std::string> matching;
  for (const auto& name : names(tree_.root)) {
    const auto* row = find(tree_.root, name);
    EXPECT_EQ((row->flags & tb4::flag_filtered) != 0, !c.text.empty()) << name;
    EXPECT_NE(row->flags & tb4::flag_shown, 0) << name;
    if ((row->flags & tb4::flag_matches) != 0) matching.push_back(name);
  }
  EXPECT_EQ(matching, c.matching);
  EXPECT_EQ(tree_.count_text, c.count_text);
  EXPECT_EQ(tree_.total, 6u);
  // Hidden objects carry no shown bit on the host side either.
  for (const auto& child : flight_->children) {
    const bool listed = std::count(c.rows.begin(), c.rows.end(), std::string(child->get_name())) == 1;
    EXPECT_EQ((child->get_flags() & tb4::flag_shown) != 0, listed) << child->get_name();
  }
}

// Top-level rows stay as context even without a match, as "nothing" shows with 2 of 6. "SPEED"
// matches regardless of case, and "-raw" drops speed_raw. A matching container keeps all its
// children but is the only row marked. "^GEAR" matches the row whose key is gear, and in "gear ["
// the broken word still leaves gear matched.
INSTANTIATE_TEST_SUITE_P(
    Texts, TreeFilterPass,
    ::testing::Values(
        filter_case_t{"empty",
                      "",
                      true,
                      {"flight", "flight.alt", "flight.gear", "flight.speed", "flight.speed_raw", "other"},
                      {"flight", "flight.alt", "flight.gear", "flight.speed", "flight.speed_raw", "other"},
                      "   6 / 6"},
        filter_case_t{"word",
                      "SPEED",
                      true,
                      {"flight", "flight.speed", "flight.speed_raw", "other"},
                      {"flight.speed", "flight.speed_raw"},
                      "   4 / 6"},
        filter_case_t{
            "word_exclude", "speed -raw", true, {"flight", "flight.speed", "other"}, {"flight.speed"}, "   3 / 6"},
        filter_case_t{"container_matches",
                      "flight",
                      true,
                      {"flight", "flight.alt", "flight.gear", "flight.speed", "flight.speed_raw", "other"},
                      {"flight"},
                      "   6 / 6"},
        filter_case_t{"regex", "^GEAR", false, {"flight", "flight.gear", "other"}, {"flight.gear"}, "   3 / 6"},
        filter_case_t{
            "regex_bad_word", "gear [", false, {"flight", "flight.gear", "other"}, {"flight.gear"}, "   3 / 6"},
        filter_case_t{"nothing", "zzz", true, {"flight", "other"}, {}, "   2 / 6"}),
    [](const auto& info) { return info.param.label; });

// Adding the group and torque makes 8 objects; the match keeps flight and group as its ancestors,
// and other stays at the top level, giving 4 shown.
TEST_F(TreeTest, DeeperMatchKeepsItsAncestors) {
  auto group = object("flight.group", "group", "group", "Container", 1);
  group->children.push_back(object("flight.group.torque", "torque", "torque", "TimeSeries", 0x81));
  flight_->children.push_back(group);
  rebuild("torque");
  EXPECT_EQ(names(tree_.root), (std::vector<std::string>{"flight", "flight.group", "flight.group.torque", "other"}));
  EXPECT_EQ(tree_.count_text, "   4 / 8");
}

struct class_case_t {
  std::string label;
  bool common, binary, constant;
  std::vector<std::string> rows;
};

class TreeClassMask : public TreeTest, public ::testing::WithParamInterface<class_case_t> {};

// The class boxes are set before rebuild so the new root is built with them; in the "none" case
// flight stays as a parent with no children.
TEST_P(TreeClassMask, HidesLeavesKeepsParents) {
  const auto& c = GetParam();
  tree_.show_common = c.common;
  tree_.show_binary = c.binary;
  tree_.show_constant = c.constant;
  rebuild("");
  EXPECT_EQ(names(tree_.root), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, TreeClassMask,
    ::testing::Values(
        class_case_t{"all",
                     true,
                     true,
                     true,
                     {"flight", "flight.alt", "flight.gear", "flight.speed", "flight.speed_raw", "other"}},
        class_case_t{"none", false, false, false, {"flight"}},
        class_case_t{"binary", false, true, false, {"flight", "flight.gear"}},
        class_case_t{"constant", false, false, true, {"flight", "flight.alt"}},
        class_case_t{"common", true, false, false, {"flight", "flight.speed", "flight.speed_raw", "other"}}),
    [](const auto& info) { return info.param.label; });

// flight and run give 2 containers; the Result and Array rows add none. A row's label is its key,
// "speed", not its full name.
TEST_F(TreeTest, RootRowsShowKeysAndCountContainers) {
  host_.add(object("run", "run", "run", "Container", 1));
  host_.add(object("res", "res", "res", "Result", 1));
  rebuild("");
  EXPECT_EQ(tree_.containers, 2u);
  const auto* speed = find(tree_.root, "flight.speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->label, "speed");
  EXPECT_EQ(tb4::Tree::current_root, &tree_.root);
}

// Byte order puts digits before upper case, '_', lower case and bytes above 0x7f, so "10" comes
// before "2" and the key starting with byte 0xC3 comes last.
TEST_F(TreeTest, SortsByteWise) {
  for (const char* key : {"b", "B", "a", "10", "2", "\xc3\xa9", "_"}) host_.add(object(key, key, "m", "Array", 1));
  rebuild("");
  std::vector<std::string> labels;
  for (const auto& row : tree_.root.children) labels.push_back(row.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"10", "2", "B", "_", "a", "b", "flight", "other", "\xc3\xa9"}));
}

// target<popup_t> gives a pointer only when popup holds a member pointer of exactly that type, so
// this also checks how popup is stored. A TimeSeries gets the series popup only when bit 0x80 is
// set, a Result gets the container popup, and any other type gets popup_other.
TEST_F(TreeTest, PopupChosenByTypeAndSeriesBit) {
  const tb4::Node series("s", "s", "s", "s", "TimeSeries", 0x81);
  const tb4::Node plain_series("s", "s", "s", "s", "TimeSeries", 0x01);
  const tb4::Node result("r", "r", "r", "r", "Result", 1);
  const tb4::Node mesh("m", "m", "m", "m", "Mesh", 1);
  using popup_t = bool (tb4::Node::*)();
  auto target = [](const tb4::Node& row) { return *row.popup.target<popup_t>(); };
  EXPECT_EQ(target(series), &tb4::Node::popup_timeseries);
  EXPECT_EQ(target(plain_series), &tb4::Node::popup_other);
  EXPECT_EQ(target(result), &tb4::Node::popup_container);
  EXPECT_EQ(target(mesh), &tb4::Node::popup_other);
  EXPECT_NE(series.id, result.id);
}

// Only series rows are returned: flight and other are selected but left out, and gear is
// deselected, leaving the three series in pre-order.
TEST_F(TreeTest, SelectedNamesArePreOrderSeriesOnly) {
  rebuild("");
  for (auto& row : tree_.root.children) {
    row.selected = true;
    for (auto& child : row.children) child.selected = child.name != "flight.gear";
  }
  const auto selected = tree_.selected_names();
  EXPECT_EQ(std::vector<std::string>(selected.begin(), selected.end()),
            (std::vector<std::string>{"flight.alt", "flight.speed", "flight.speed_raw"}));
  EXPECT_EQ(tree_.selected_full_names().size(), 3u);
  rebuild("");
  EXPECT_TRUE(tree_.selected_names().empty()) << "a rebuild clears the selection";
}

// A click sets the anchor as held, and installing a rebuilt root puts it back to its default with
// held and none both false.
TEST_F(TreeTest, InstallResetsTheAnchor) {
  rebuild("");
  tree_.root.children[0].on_click(false);
  EXPECT_TRUE(tb4::Node::anchor.held);
  rebuild("");
  EXPECT_FALSE(tb4::Node::anchor.held);
  EXPECT_FALSE(tb4::Node::anchor.none);
}

// With the interpreter not initialized, update_step1 posts no task and never calls the host's
// update.
TEST_F(TreeTest, NothingWithoutInterpreter) {
  host_.initialized = false;
  tree_.update_step1();
  EXPECT_EQ(selkar::tasks::pending(), 0u);
  EXPECT_EQ(host_.update_count(), 0);
}

// The two publish_settings calls give generations 1 and 2; a job whose generation is not the
// newest returns before touching the host.
TEST_F(TreeTest, StaleFilterJobLeavesTheWorkToTheNewest) {
  tree_.filter_text.text = "sp";
  tree_.publish_settings();
  tree_.filter_text.text = "speed -raw";
  tree_.publish_settings();
  // The first job's generation is no longer the newest: it does nothing.
  tree_.filter_job(1, false, "sp");
  EXPECT_EQ(host_.update_count(), 0);
  tree_.filter_job(2, false, "speed -raw");
  drain_tasks();
  EXPECT_EQ(host_.update_count(), 1);
  EXPECT_EQ(tree_.count_text, "   3 / 6");
}

// An entered filter is added to the history even when repeated, an empty one is not, and the entry
// also requests focus for the filter field.
TEST_F(TreeTest, EnteredFilterGoesToHistory) {
  tree_.filter_text.text = "gear";
  tree_.publish_settings();
  tree_.filter_job(1, true, "gear");
  tree_.filter_job(1, true, "gear");
  tree_.filter_job(1, true, "");
  drain_tasks();
  EXPECT_TRUE(tree_.focus_request);
  EXPECT_EQ(tree_.filter_history.entries, (std::vector<std::string>{"gear", "gear"}));
  EXPECT_EQ(tree_.filter_history.index, 0u);
}

// progress 9 over 6 shown rows gives 9 * 100 / 6 = 150; there is no percentage while progress is 0
// or no rows are shown.
TEST_F(TreeTest, PercentNeedsProgressAndShownRows) {
  rebuild("");
  EXPECT_FALSE(tree_.percent().has_value());
  tree_.progress = 9;
  EXPECT_EQ(tree_.percent(), 150u);
  rebuild("zzz");
  tree_.shown = 0;
  EXPECT_FALSE(tree_.percent().has_value());
  tree_.progress = 0;
}

// Rebuilds from several threads, under a real lock, while the main thread
// changes the filter and installs what arrives; the last posted root wins.
TEST_F(TreeTest, ConcurrentRebuildsInstallInPostingOrder) {
  // Four workers each rebuild 10 times while the main thread cycles the filter text and installs
  // whatever has been posted. The last text set is texts[9 % 4], "gear", so the final rebuild
  // shows flight, flight.gear and other, and a depth of 0 means every lock was released.
  constexpr int workers = 4;
  constexpr int rounds = 10;
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) {
    threads.emplace_back([this] {
      for (int r = 0; r < rounds; ++r) tree_.update_step1();
    });
  }
  const char* texts[] = {"speed", "gear", "", "speed -raw"};
  for (int r = 0; r < rounds; ++r) {
    tree_.filter_text.text = texts[r % 4];
    tree_.publish_settings();
    selkar::tasks::drain();
  }
  for (auto& thread : threads) thread.join();
  tree_.update_step1();
  drain_tasks();
  EXPECT_EQ(names(tree_.root), (std::vector<std::string>{"flight", "flight.gear", "other"}));
  EXPECT_EQ(tree_.count_text, "   3 / 6");
  EXPECT_EQ(host_.gil_depth(), 0);
}

// A host without a real lock whose first rebuild waits inside update until
// released, so a rebuild that took its settings later posts first.
class HeldHost : public FakeHost {
 public:
  // Only the first call stalls, since exchange hands true to just one caller; it signals entry and
  // then waits until release.
  std::int8_t update() override {
    if (first_.exchange(false)) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return FakeHost::update();
  }
  void wait_entered() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> first_{true};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

class TreeOrder : public ombrix::test::TreeHostTest<HeldHost> {};

// The older thread takes the "speed" settings and stalls in update; meanwhile the "gear" rebuild
// runs fully and posts first, and release lets the older one post second. Both roots are queued,
// but installing the older one after the newer must not win.
TEST_F(TreeOrder, RootFromOlderSettingsIsDropped) {
  host_.add(object("speed", "speed", "speed", "Array", 1));
  host_.add(object("gear", "gear", "gear", "Array", 1));
  tb4::Tree tree;
  tree.filter_text.text = "speed";
  tree.publish_settings();
  std::thread older([&tree] { tree.update_step1(); });
  host_.wait_entered();
  tree.filter_text.text = "gear";
  tree.publish_settings();
  tree.update_step1();
  host_.release();
  older.join();
  ASSERT_EQ(selkar::tasks::pending(), 2u);
  drain_tasks();
  ASSERT_EQ(tree.root.children.size(), 2u);
  // Both rows stay (top level); only the newest text marks its match.
  for (const auto& row : tree.root.children) {
    EXPECT_EQ((row.flags & tb4::flag_matches) != 0, row.name == "gear") << row.name;
  }
}

}  // namespace
