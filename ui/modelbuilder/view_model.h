#pragma once
// Between the block views and the block library: the process-wide model of
// parameters and links rebuilt from the views and written back into them,
// the meta model made of the views, the library's verdict shown in the status
// bar and as error marks, and a model run whose values reach the views.
//
//   process(meta)  main thread, start to end:
//     prepare: update_properties_from_frontend -> marks cleared
//              -> meta cleared, a copy of the global model -> build_meta_model
//     check:   IMetaModel::process -> verdict (code, message, ids to mark)
//     show:    message -> marks
//   run (ViewModel::run, or the model tab's background run)
//     prepare, referenced models' files readable (main)
//     -> check, build, run, values (any thread)
//     -> show verdict, "Model executed successfully.", display values (main),
//        each view found through one block index made for the showing
//
// The views, the marks and the global model belong to the main thread. What
// another thread runs works on meta blocks made from copies of the views'
// properties, and its results find their views again by block id, in the
// model they were made from.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/services/var.h"
#include "blocks/result.h"

namespace trenka {
struct link_t;
class IExecModel;
class IMetaModel;
class PropertiesModel;
}  // namespace trenka

namespace selkar::tb3 {

class ViewBlock;
class ViewBlockSubSys;

// The START, END and PERIOD texts of the model tab.
struct time_texts_t {
  std::string start = "0";
  std::string end = "10";
  std::string period = "1";
};

// Which blocks a processing failure marks.
enum class mark_t : std::uint8_t {
  none,
  in_loop,       // IMetaBlock::loop_free answers false
  has_error,     // IMetaBlock::has_error answers true
  disconnected,  // IMetaBlock::connected answers false
};

// The unknown-code result of processing.
inline constexpr int process_unknown = 255;

// What processing answered: 0, the library's code or process_unknown, the
// message (empty on success) and the ids of the blocks to mark.
struct verdict_t {
  int result = 0;
  std::string message;
  std::vector<std::uint64_t> marked;
};

// The last values of one block's inputs after a run.
struct block_values_t {
  std::uint64_t id = 0;
  std::vector<var_t> inputs;
};

// What a run found: the processing verdict, then (only when that was 0) the
// run's own code and the values of the value blocks.
struct run_outcome_t {
  verdict_t verdict;
  std::uint8_t run_code = 0;
  std::vector<block_values_t> values;
};

// The process-wide parameters and links; null until the first rebuild or
// load. Main thread only.
extern std::unique_ptr<trenka::PropertiesModel> global_model;
// The global model, made empty first when there is none.
trenka::PropertiesModel& global_model_or_new();

class ViewModel {
 public:
  // A time text read as a double from its start (no leading blanks or "+";
  // the number ends where it cannot go on); NaN when it does not start with
  // a number or is out of range.
  static double parse_time(std::string_view text);
  // A time as the shortest text that parse_time reads back as the same
  // double, in fixed or exponent form, whichever is shorter (0.001, 1e-05,
  // 1234567, 1.7e+09).
  static std::string print_time(double value);
  // How processing treats library code `code`.
  static mark_t mark_of(result_t code);
  // The result and message of library code `code`, with no marks.
  static verdict_t verdict_of(result_t code);

  // A new global model: ti, tf, ts from the texts, then the links of every
  // subsystem view, depth-first from the root.
  static void update_properties_from_frontend(const time_texts_t& texts);
  // The texts from ti, tf, ts; every view refreshed (a referenced model
  // reloading its file, the references inside it with it); then the links
  // not shown yet, once all of them are in.
  static void update_frontend_from_properties(time_texts_t& texts);
  // True while update_frontend_from_properties refreshes the views: the
  // referenced models read meanwhile leave their links to it.
  static bool refreshing_views();
  // The texts from ti, tf, ts alone.
  static void update_times_from_properties(time_texts_t& texts);
  // A view link for every entry of the global model not shown yet whose
  // ends are both views; the entry is then shown.
  static void update_links_from_properties();
  // The same for `entries`, their ends and holders found by `find`.
  static void show_links(std::span<trenka::link_t> entries, const std::function<ViewBlock*(std::uint64_t)>& find);
  // Every view's meta block into `meta`, depth-first from the root.
  static void build_meta_model(trenka::IMetaModel& meta);

  // Processing on `meta`: the verdict's result, after its message and marks
  // were shown.
  static int process(trenka::IMetaModel& meta, const time_texts_t& texts);
  // Processing, then a run shown in the views: 0 when processing passed
  // (whatever the run answered), else 255.
  static int run(const time_texts_t& texts);

  // The steps of both. Main thread: the global model rebuilt, marks cleared,
  // `meta` filled with the views' meta blocks (`copies`: each made from a
  // copy of its view's properties, so another thread may use it).
  static void prepare(trenka::IMetaModel& meta, const time_texts_t& texts, bool copies);
  // Main thread: the verdict on the referenced models' files: a failure that
  // names the first file a referenced-model view names and that cannot be
  // opened, or whose last reload could not read it (that view marked, the
  // reason LOAD showed), else success.
  static verdict_t check_references();
  // Any thread: the library's verdict on the prepared `meta`.
  static verdict_t check(trenka::IMetaModel& meta);
  // Any thread: check, and when it passes build `exec`, run it and read the
  // value blocks.
  static run_outcome_t execute(trenka::IMetaModel& meta, trenka::IExecModel& exec);
  // Main thread: the message, then the marks on the views of `model`.
  static void show(const verdict_t& verdict, const std::weak_ptr<ViewBlockSubSys>& model);
  // Main thread: the verdict, the success text, then the values. Marks and
  // values reach views only while `model` is still the root: a model
  // replaced meanwhile keeps its views as they are.
  static void show(const run_outcome_t& outcome, const std::weak_ptr<ViewBlockSubSys>& model);
};

}  // namespace selkar::tb3
