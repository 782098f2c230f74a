/*
 * Rebuilds the data tree from the interpreter's objects on worker threads and installs the result
 * on the main thread. rebuild snapshots the published filter settings under the host lock and
 * counts every object. A filter pass (update_step2) sets each object's shown, matches and filtered
 * flags, and a build pass (update_step3) turns the shown objects into a fresh Root of rows.
 * install is posted to the task queue and drops any root built from an older settings generation
 * than the one installed. Pattern detection walks a copy of the installed root on its own thread;
 * on_stop ends it by zeroing the shared atomic progress.
 */
#include "ui/workspace/tree.h"

#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "base/services/exc.h"
#include "base/services/log.h"
#include "base/services/sys.h"
#include "ui/shell/frame_stats.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"
#include "ui/shell/python.h"
#include "ui/shell/redraw.h"
#include "ui/shell/tasks.h"
#include "ui/shell/trace.h"
#include "ui/workspace/tb4_class.h"
#include "ui/workspace/tree_filter.h"

namespace selkar::tb4 {

namespace {

// GLFW key codes of the chords.
constexpr int key_f = 70;
constexpr int key_f8 = 297;
// The filter row's open height before DPI scaling; on_filter scales it.
constexpr float filter_row_open = 52.0f;
// Detection rebuilds the tree after every this many rows.
constexpr std::uint64_t pattern_rebuild_rows = 20;

// Counts each object and all of its descendants, shown or not, which gives the total in the count
// text.
std::uint64_t count_objects(python::wrap_list_t::iterator begin, python::wrap_list_t::iterator end) {
  std::uint64_t count = 0;
  for (auto it = begin; it != end; ++it) {
    count += 1 + count_objects((*it)->children_begin(), (*it)->children_end());
  }
  return count;
}

// Visits an object with depth budget `budget`; true when it leads to a match.
bool filter_object(python::IPythonWrapObject& object, int budget, const Filter* filter, std::uint64_t& shown) {
  // With no filter, every object matches.
  const bool matches = filter == nullptr || filter->match(object.get_key(), object.get_main_name());
  // A match gives its children a budget of 1, and a non-match passes its own budget minus 1.
  // Top-level objects start with a budget of 1, so they are always shown. Children of a match are
  // shown as well, and so is every ancestor of a match. For example, with P > C (match) > G > H: P
  // and G get child budget 0 and are shown, while H gets -1 and is hidden.
  const int child_budget = matches ? 1 : budget - 1;
  bool leads = matches;
  for (auto it = object.children_begin(); it != object.children_end(); ++it) {
    // The call comes before `||`, so every child is visited and flagged even once `leads` is true.
    leads = filter_object(**it, child_budget, filter, shown) || leads;
  }
  if (filter != nullptr) {
    // flag_filtered marks every object while a filter is active; the draw code opens rows with
    // this flag by default.
    object.set_flag_on(flag_filtered);
  } else {
    object.set_flag_off(flag_filtered);
  }
  // A hidden object is not counted, and its matches flag is left untouched.
  if (child_budget < 0 && !leads) {
    object.set_flag_off(flag_shown);
    return false;
  }
  ++shown;
  object.set_flag_on(flag_shown);
  if (matches) {
    object.set_flag_on(flag_matches);
  } else {
    object.set_flag_off(flag_matches);
  }
  return leads;
}

// An object becomes a row only when it is shown and either has children or carries one of the
// class bits in `mask`. A hidden object drops its whole subtree, and a row with children is kept
// even if all of its children drop.
void build_object(python::IPythonWrapObject& object, Node& parent, std::int32_t mask) {
  const auto flags = static_cast<std::int32_t>(object.get_flags());
  const bool has_children = object.children_begin() != object.children_end();
  const bool kept = has_children || (flags & mask) != 0;
  if ((flags & flag_shown) == 0 || !kept) return;
  Node* row = parent.add(object.get_name(), object.get_key(), object.get_full_name(), object.get_main_name(),
                         object.get_type_name(), flags);
  // `row` stays valid: only its own children grow below.
  for (auto it = object.children_begin(); it != object.children_end(); ++it) build_object(**it, *row, mask);
}

// Walks in pre-order, and keeps recursing below rows that are not selected. A selected time-series
// leaf is still collected when its parent is not selected.
void collect(const Node& row, std::string Node::*field, std::vector<std::string_view>& out) {
  if (row.selected && (row.flags & flag_timeseries) != 0 && (row.flags & flag_children) == 0) {
    out.emplace_back(row.*field);
  }
  for (const Node& child : row.children) collect(child, field, out);
}

// Runs a thread body; what escapes it is logged, not fatal.
void start_thread(std::string_view name, std::function<void()> body) {
  // The name is copied because the view need not outlive the caller. The thread is detached and
  // never joined.
  std::thread([name = std::string(name), body = std::move(body)] {
    trenka::sys::set_thread_name(name);
    try {
      body();
    } catch (const std::exception& error) {
      trenka::log::write(trenka::log::warn, std::string("tree rebuild failed: ") + error.what());
    } catch (...) {
      trenka::log::write(trenka::log::warn, "tree rebuild failed");
    }
  }).detach();
}

void set_button(widgets::Button& button, std::string_view icon, std::string_view tooltip, int key, bool ctrl,
                std::function<void()> action) {
  button.set(icon, tooltip, std::move(action));
  button.chord.key = key;
  button.chord.ctrl = ctrl;
}

}  // namespace

// For example, 12 shown of 340 gives "   12 / 340".
std::string make_count_text(std::uint64_t shown, std::uint64_t total) {
  return "   " + std::to_string(shown) + " / " + std::to_string(total);
}

Tree::Tree() {
  set_button(filter_button, "\xee\xa0\xbc", "Filter\nCtrl+F", key_f, true, [this] { on_filter(); });
  set_button(detect_button, "\xee\xa0\x9b",
             "Detect Pattern\nDetect pattern and highlight variables with a color-coded scheme.\nIt's applied to "
             "visible variables, within current global time window\nF8",
             key_f8, false, [this] { on_pattern(); });
  set_button(stop_button, "\xef\x80\x83", "Stop Pattern Detection", -1, false, [this] { on_stop(); });
  set_button(clear_button, "\xee\xa1\x8c", "Clear Pattern Color", -1, false, [this] { on_clear(); });
  filter_text.set_label("filter");
  filter_text.on_change = [this] { on_filter_text(); };
}

Tree::~Tree() {
  // The static pointer is cleared only if it still refers to this tree's root, so selected_names
  // then returns nothing.
  if (current_root == &root) current_root = nullptr;
}

// Generation 0 is never skipped by rebuild.
void Tree::update_step1() { rebuild(0); }

void Tree::rebuild(std::uint64_t only_generation) {
  trace_t trace("update_step1");
  python::IPythonWrap* host = Python::host();
  if (host == nullptr || !host->is_initialized()) return;
  auto work = std::make_shared<rebuild_t>();
  work->host = host;
  // The host lock is held until return, including the filter pass, the build pass and the posting
  // of install.
  const host_lock_t lock(host);
  // Taken under the interpreter lock, so the last rebuild sees the newest text.
  {
    std::lock_guard held(settings_lock_);
    work->settings = settings_;
  }
  // A newer filter edit was published while this thread waited for the lock, and its own thread
  // will rebuild instead. For example, typing "ab" quickly publishes generations 5 and 6;
  // whichever of the two threads takes the lock sees 6, so only thread 6 goes on.
  if (only_generation != 0 && work->settings.generation != only_generation) return;
  host->update();
  work->total = count_objects(host->objects().begin(), host->objects().end());
  update_step2(*work);
  update_step3(*work);
  // The shared work stays alive in the posted task until install runs on the main thread.
  tasks::push([this, work] { install(*work); });
  raise_frames_2();
}

void Tree::update_step2(rebuild_t& work) {
  std::unique_ptr<Filter> filter;
  // Empty text means no filter at all. Otherwise an exact-match filter or a regular-expression
  // filter is built, depending on the checkbox.
  if (!work.settings.text.empty()) {
    if (work.settings.exact_match) {
      filter = std::make_unique<FilterMatch>(work.settings.text);
    } else {
      filter = std::make_unique<FilterRegex>(work.settings.text);
    }
  }
  work.shown = 0;
  for (auto& object : work.host->objects()) filter_object(*object, 1, filter.get(), work.shown);
  work.count_text = make_count_text(work.shown, work.total);
}

void Tree::update_step3(rebuild_t& work) {
  // For example, with only BINARY checked the mask is flag_binary, and a childless object is kept
  // only if it is flagged binary.
  const std::int32_t mask = (work.settings.show_common ? flag_common : 0) |
                            (work.settings.show_binary ? flag_binary : 0) |
                            (work.settings.show_constant ? flag_constant : 0);
  work.root = std::make_shared<Root>();
  for (auto& object : work.host->objects()) build_object(*object, *work.root, mask);
}

void Tree::install(rebuild_t& work) {
  // An equal generation is still installed, so rebuilds that reuse the current settings (a
  // detection's progress, on_stop) replace the rows.
  if (work.settings.generation < installed_generation_) return;
  installed_generation_ = work.settings.generation;
  frame_stats::note("tree.install");
  root = std::move(*work.root);
  // Bumping rows_version makes draw_rows list the open rows again from the new root.
  ++Node::rows_version;
  // containers is taken before the rows are sorted.
  containers = root.containers;
  root.sort();
  current_root = &root;
  Node::anchor = anchor_t{};
  shown = work.shown;
  total = work.total;
  count_text = std::move(work.count_text);
  // Tests and reports read the tree's size here.
  trenka::log::write_format(trenka::log::debug, "Tree rows: {:d} shown of {:d}", shown, total);
}

// Each call makes a new generation, even when nothing changed, which makes any filter thread still
// waiting give way.
void Tree::publish_settings() {
  std::lock_guard held(settings_lock_);
  settings_.text = filter_text.text;
  settings_.exact_match = exact_match;
  settings_.show_common = show_common;
  settings_.show_binary = show_binary;
  settings_.show_constant = show_constant;
  ++settings_.generation;
}

void Tree::on_filter_text() {
  publish_settings();
  std::uint64_t generation = 0;
  {
    std::lock_guard held(settings_lock_);
    generation = settings_.generation;
  }
  // The text is copied here on the main thread; a filter submitted with Enter is marked as
  // entered.
  start_thread("ombrixFilter", [this, generation, entered = !auto_update, text = filter_text.text] {
    filter_job(generation, entered, text);
  });
}

void Tree::filter_job(std::uint64_t generation, bool entered, std::string text) {
  rebuild(generation);
  // Only a submitted filter refocuses the field and adds its non-empty text to the history, with
  // the history index reset to 0. This happens on the main thread.
  if (!entered) return;
  tasks::push([this, text = std::move(text)] {
    focus_request = true;
    if (text.empty()) return;
    filter_history.entries.push_back(text);
    filter_history.index = 0;
  });
}

void Tree::on_filter() {
  // The target is 0 while filter_button is selected, and otherwise the open height scaled by DPI
  // (52 at scale 1.5 gives 78). The animation restarts only when the target actually changes.
  const float target = filter_button.selected ? 0.0f : metrics::scaled(Platform::dpi_scale, filter_row_open);
  if (target != filter_height.to) {
    filter_height.from = filter_height.current;
    filter_height.to = target;
    filter_height.elapsed_ms = 0;
  }
  focus_request = true;
}

void Tree::on_pattern() {
  trace_t trace("on_pattern");
  python::IPythonWrap* host = Python::host();
  if (host == nullptr || !host->is_initialized()) return;
  auto record = std::make_unique<pattern_record_t>();
  // The walk runs on a copy of the installed root with the current view window, so install can
  // replace `root` while detection goes on.
  record->root = root;
  record->tree = this;
  record->tini = workspace.cronos.view_min;
  record->tend = workspace.cronos.view_max;
  // std::function needs a copyable callable, so the record travels in a shared_ptr and is moved
  // back into a unique_ptr inside the thread.
  start_thread("ombrixPattern", [record = std::shared_ptr<pattern_record_t>(std::move(record))]() mutable {
    pattern_job(std::make_unique<pattern_record_t>(std::move(*record)));
  });
}

void Tree::pattern_job(std::unique_ptr<pattern_record_t> record) {
  Tree& tree = *record->tree;
  // A nonzero progress means a detection is running; it starts at 1.
  tree.progress.store(1);
  try {
    record->root.pattern(record->tini, record->tend, [&tree] { tree.step_progress(); });
  } catch (...) {
    // The stop request and any failure end the walk quietly.
  }
  tree.progress.store(0);
  // The copied rows are freed before the final rebuild.
  record.reset();
  tree.update_step1();
}

void Tree::step_progress() {
  std::uint64_t value = progress.load();
  do {
    // A stop between the check and the count must not be undone by it.
    if (value == 0) throw trenka::exc::control_t("Stop detection");
  } while (!progress.compare_exchange_weak(value, value + 1));
  // This rebuilds on the detection thread: every 20th row, when 19 becomes 20, 39 becomes 40, and
  // so on.
  if ((value + 1) % pattern_rebuild_rows == 0) update_step1();
}

void Tree::on_stop() {
  trace_t trace("on_stop");
  // The next progress step of the walk sees 0 and ends it.
  progress.store(0);
}

void Tree::on_clear() {
  trace_t trace("on_clear");
  Python::process_text("ombrix.reset('pattern')", false);
}

void Tree::on_update() {
  publish_settings();
  // update_step1 passes generation 0, so this rebuild is never skipped for a newer one.
  start_thread("ombrixUpdate", [this] { update_step1(); });
}

void Tree::deselect_pass(bool released, bool shift) {
  // The release belongs to an open menu, so rows keep their selection.
  if (Node::menu_active && released) return;
  // Without a release, a countdown or a new selection the pass changes
  // nothing: an idle frame skips the walk over every row.
  if (!released && Node::deselect_countdown < 0 && !Node::selection_changed) return;
  Node::selection_changed = false;
  for (Node& row : root.children) row.deselect(released, shift);
}

void Tree::end_rows(bool left_held) {
  // The menu claim lasts until the left button is up.
  if (!left_held) Node::menu_active = false;
}

std::vector<std::string_view> Tree::selected_names() const {
  std::vector<std::string_view> out;
  if (current_root != nullptr) collect(*current_root, &Node::name, out);
  return out;
}

std::vector<std::string_view> Tree::selected_full_names() const {
  std::vector<std::string_view> out;
  if (current_root != nullptr) collect(*current_root, &Node::full_name, out);
  return out;
}

std::optional<std::uint64_t> Tree::percent() const {
  const std::uint64_t value = progress.load();
  if (value == 0 || shown == 0) return std::nullopt;
  // Progress counts from 1. For example, 51 with 200 rows shown gives 5100 / 200 = 25.
  return value * 100 / shown;
}

}  // namespace selkar::tb4
