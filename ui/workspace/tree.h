#pragma once
// The data tree of the data workspace: the variables of the interpreter's
// workspace as rows, filtered by words or regular expressions and by the
// classes that pattern detection assigns.
//
//   any worker: update_step1 -> lock -> host update -> count -> filter snapshot
//               -> update_step2 (filter pass, flag bits) -> update_step3 (rows)
//               -> tasks::push(install) -> unlock
//   main thread: install (move, sort, anchor reset) -> draw and select
//   Detect: on_pattern -> pattern_job thread -> Node::pattern on a copy,
//           rebuilding every 20 rows
//
// Filter edits are coalesced: every change of the settings bumps a
// generation; a filter thread whose generation is no longer the newest when
// it holds the lock leaves the work to the newer one, and a root built from
// an older snapshot than the installed one is dropped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shell/button.h"
#include "ui/shell/text_fields.h"
#include "ui/workspace/tree_node.h"

namespace selkar::tb4 {

// What a rebuild reads of the panel's widgets; the main thread publishes a
// copy, workers take it under a lock.
struct filter_settings_t {
  std::string text;
  bool exact_match = true;
  bool show_common = true;
  bool show_binary = true;
  bool show_constant = true;
  std::uint64_t generation = 0;
};

// One rebuild's own state, on the worker that runs it.
struct rebuild_t {
  python::IPythonWrap* host = nullptr;
  filter_settings_t settings;
  std::shared_ptr<Root> root;
  std::uint64_t shown = 0;
  std::uint64_t total = 0;
  std::string count_text;
};

class Tree;

// The private copy of the rows a detection walks.
struct pattern_record_t {
  Root root;
  Tree* tree = nullptr;
  double tini = 0.0;
  double tend = 0.0;
};

// "   <shown> / <total>".
std::string make_count_text(std::uint64_t shown, std::uint64_t total);

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  // Any thread: rebuilds from the interpreter and posts the new root to the
  // main thread; nothing when the interpreter is not initialised. An
  // exception releases the lock and leaves.
  void update_step1();
  // Filter pass and build pass of one rebuild (lock held).
  void update_step2(rebuild_t& work);
  void update_step3(rebuild_t& work);

  // Main thread: the checkbox and text fields below changed; publishes them
  // for the workers under a new generation.
  void publish_settings();
  // Main thread: the filter field reported an edit (every key with
  // auto_update, Enter without).
  void on_filter_text();

  // Main thread, every frame: the panel in `region`, and its toolbar and
  // filter row in `area`.
  void refresh(const gfx::gto_t& region);
  void draw_filter(const gfx::gto_t& area);
  // The rows the clipper shows, from the list of open rows.
  void draw_rows(const gfx::gto_t& region);

  // Actions.
  void on_filter();
  void on_pattern();
  void on_stop();
  void on_clear();
  void on_update();

  // Thread bodies (callable directly).
  // `entered`: the text was submitted with Enter (auto_update unchecked).
  void filter_job(std::uint64_t generation, bool entered, std::string text);
  static void pattern_job(std::unique_ptr<pattern_record_t> record);

  // Main thread: the deselection pass of one frame (skipped while a menu or
  // drag claimed the release), and the end of the frame's row drawing.
  void deselect_pass(bool released, bool shift);
  static void end_rows(bool left_held);

  // A series picked for the preview. Its load may take long and must not fall
  // between the two clicks of a double click (the loop would stamp the second
  // click after it): the preview takes it in the first frame past the
  // double-click time, and a later pick replaces it.
  static void pick_preview(std::string_view name);
  // Each frame: shows a picked series whose double-click time has passed.
  static void show_picked_preview();

  // Names of the selected time-series rows, pre-order from the installed
  // root; valid until the next root is installed.
  std::vector<std::string_view> selected_names() const;
  std::vector<std::string_view> selected_full_names() const;

  // The detection percentage (progress × 100 / shown); none while idle or
  // when nothing is shown.
  std::optional<std::uint64_t> percent() const;
  // Filter button target height of the filter row (0 closed).
  float filter_target() const { return filter_height.to; }

  widgets::Button filter_button;
  widgets::Button detect_button;
  widgets::Button stop_button;
  widgets::Button clear_button;
  bool auto_update = true;
  bool exact_match = true;
  bool show_common = true;
  bool show_binary = true;
  bool show_constant = true;
  widgets::InputText filter_text;
  widgets::history_t filter_history;
  bool focus_request = false;
  struct filter_height_t {
    float current = 0.0f;
    float from = 0.0f;
    float to = 0.0f;
    std::int64_t elapsed_ms = 0;
  } filter_height;
  Root root;
  std::uint64_t containers = 0;
  std::atomic<std::uint64_t> progress{0};
  std::uint64_t shown = 0;
  std::uint64_t total = 0;
  std::string count_text;
  // The pointer is over the panel.
  bool hovered = false;
  // The enabled Filter button was drawn this frame, so its own Ctrl+F chord
  // answers the key and the workspace's does not.
  bool filter_chord_drawn = false;

  // The series waiting for the preview, and the frame time it waits for.
  struct picked_t {
    std::string name;
    double due = 0.0;
  };
  static inline std::optional<picked_t> picked;

  // The installed root that selected_names reads.
  static inline Root* current_root = nullptr;

 private:
  // The rebuild; with `only_generation` not 0 it is skipped when the settings
  // moved on to a newer generation meanwhile.
  void rebuild(std::uint64_t only_generation);
  void install(rebuild_t& work);
  // The progress callback of a detection.
  void step_progress();
  // Lists the rows shown, in drawing order: every row whose ancestors are
  // all open (the open state as ImGui keeps it for the "Nodes" window).
  void list_open_rows();

  struct open_row_t {
    Node* row = nullptr;
    int depth = 0;
    bool open = false;
  };
  std::vector<open_row_t> open_rows_;
  std::uint64_t open_rows_version_ = 0;
  bool open_rows_stale_ = true;

  mutable std::mutex settings_lock_;
  filter_settings_t settings_;
  std::uint64_t installed_generation_ = 0;
};

}  // namespace selkar::tb4
