/*
 * Carries the model between the block views and the global PropertiesModel, and runs the checks
 * and the simulation. update_properties_from_frontend builds a fresh global model from the time
 * texts and every subsystem's links; update_frontend_from_properties goes the other way. process
 * and run both call prepare (rebuild properties, clear error flags, fill the meta model) and check
 * referenced files before meta processing. run then also builds and executes. Result codes map
 * through a fixed table to marks. Marks and values reach the views only while the root subsystem
 * is still the one checked.
 */
#include "ui/modelbuilder/view_model.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <limits>
#include <system_error>

#include "base/services/format.h"
#include "base/services/log.h"
#include "blocks/blocks.h"
#include "blocks/result_text.h"
#include "platform/os/open_regular.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/view_block_subsys.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {

// update_properties_from_frontend replaces this wholesale, and global_model_or_new creates it
// empty when absent.
std::unique_ptr<trenka::PropertiesModel> global_model;

namespace {

namespace result = trenka::result;

// NaN stands for a time that is unset or could not be parsed.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
// This buffer holds the shortest round-trip text of any double, at most 24 characters.
constexpr std::size_t time_text_size = 32;
constexpr std::string_view unknown_message = "Unknown error during model meta-processing.";
constexpr std::string_view run_done = "Model executed successfully.";

// The codes processing knows, with what each marks; any other code is unknown.
struct code_row_t {
  result_t code;
  mark_t mark;
};
// A code listed with mark none is known but marks no blocks. verdict_of uses the table only to
// tell known codes from unknown ones.
constexpr std::array<code_row_t, 14> code_rows = {{
    {result::algebraic_loop, mark_t::in_loop},
    {result::disconnected_cast, mark_t::has_error},
    {result::disconnected_from, mark_t::has_error},
    {result::disconnected_goto, mark_t::has_error},
    {result::disconnected_port, mark_t::disconnected},
    {result::target_in_use, mark_t::has_error},
    {result::dimensions_mismatch, mark_t::has_error},
    {result::too_many_inports, mark_t::has_error},
    {result::invalid_properties, mark_t::has_error},
    {result::expression_type_cast, mark_t::has_error},
    {result::expression_evaluation, mark_t::has_error},
    {result::bad_sampling_period, mark_t::none},
    {result::bad_time_range, mark_t::none},
    {result::ok, mark_t::none},
}};

const code_row_t* find_row(result_t code) {
  const auto it =
      std::find_if(code_rows.begin(), code_rows.end(), [code](const code_row_t& r) { return r.code == code; });
  return it == code_rows.end() ? nullptr : &*it;
}

bool is_marked(const trenka::IMetaBlock& block, mark_t mark) {
  switch (mark) {
    case mark_t::in_loop:
      return !block.loop_free();
    case mark_t::has_error:
      return block.has_error();
    case mark_t::disconnected:
      return !block.connected();
    case mark_t::none:
      break;
  }
  return false;
}

// A path coordinate as a whole number: truncated, kept within int32, 0 for NaN.
std::int32_t whole(float v) {
  // The bounds are doubles so clamping happens before the conversion; a float outside int32 cast
  // directly would be undefined. For example, -3.7 gives -3 and 3e10 gives 2147483647.
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(static_cast<double>(v)), low, high));
}

// An unset value becomes NaN, which print_time writes as "nan".
double time_value(const var_t& v) { return v.kind == var_t::k_none ? not_a_number : static_cast<double>(v); }

bool is_current(const std::weak_ptr<ViewBlockSubSys>& model) {
  const std::shared_ptr<ViewBlockSubSys> shown = model.lock();
  // A model dropped or replaced since the work started is not current, so its results are not put
  // on the views.
  return shown != nullptr && shown == root_subsystem;
}

void for_each_view(const std::function<void(ViewBlock*)>& f) {
  if (root_subsystem) root_subsystem->for_each(f);
}

// Why `file` cannot be opened for reading, as the block library says it; empty when it can.
std::string why_unreadable(const std::filesystem::path& file) {
  int error = 0;
  // open_regular_file reports through `error`. not_regular_file gets its own text; any other value
  // is read as an errno.
  std::FILE* opened = ombrix::os::open_regular_file(file, error);
  if (opened != nullptr) {
    std::fclose(opened);
    return {};
  }
  if (error == ombrix::os::not_regular_file) return "not a regular file";
  return trenka::format("cannot open the file ({:s})", std::strerror(error));
}

// This is the nesting depth of refreshing_t scopes; refreshing_views reports whether it is above
// zero.
int views_being_refreshed = 0;

class refreshing_t {
 public:
  // The counter is a scope guard, so it goes back down even when a view's update throws.
  refreshing_t() { ++views_being_refreshed; }
  ~refreshing_t() { --views_being_refreshed; }
  refreshing_t(const refreshing_t&) = delete;
  refreshing_t& operator=(const refreshing_t&) = delete;
};

// `top`, then the views under it depth first. A referenced model's views
// are left out: reading its file refreshed them (and the references inside)
// already.
void refresh_tree(ViewBlockSubSys& top) {
  top.update_from_properties();
  top.walk_below([](ViewBlock& view) {
    view.update_from_properties();
    // A reference view is itself updated, but its children are skipped.
    return dynamic_cast<ViewBlockRefSys*>(&view) != nullptr ? ViewBlockSubSys::step_t::skip
                                                           : ViewBlockSubSys::step_t::descend;
  });
}

}  // namespace

trenka::PropertiesModel& global_model_or_new() {
  if (!global_model) global_model = std::make_unique<trenka::PropertiesModel>();
  return *global_model;
}

// from_chars parses a leading number only and accepts no leading space or '+'. So "0.5s" gives
// 0.5, while " 1", "" and out-of-range text give NaN.
double ViewModel::parse_time(std::string_view text) {
  double value = not_a_number;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : not_a_number;
}

std::string ViewModel::print_time(double value) {
  std::array<char, time_text_size> text{};
  // This is the shortest text that reads back to the same double: 0.1 prints as "0.1".
  const auto printed = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), printed.ptr);
}

mark_t ViewModel::mark_of(result_t code) {
  const code_row_t* row = find_row(code);
  return row != nullptr ? row->mark : mark_t::none;
}

verdict_t ViewModel::verdict_of(result_t code) {
  // ok gives an empty verdict. An unlisted code becomes process_unknown with a generic message; a
  // listed code gets the library's text plus a period.
  if (code == result::ok) return {};
  if (find_row(code) == nullptr) return {process_unknown, std::string(unknown_message), {}};
  return {code, std::string(result::text(code)) + ".", {}};
}

void ViewModel::update_properties_from_frontend(const time_texts_t& texts) {
  // The new model is filled completely and replaces global_model only at the end. Links with a
  // null end are left out, and points are cut to whole numbers by `whole`. Each link is named from
  // its two block names.
  auto model = std::make_unique<trenka::PropertiesModel>();
  model->set("ti", var_t(parse_time(texts.start)));
  model->set("tf", var_t(parse_time(texts.end)));
  model->set("ts", var_t(parse_time(texts.period)));
  for_each_view([&model](ViewBlock* view) {
    const auto* holder = dynamic_cast<const ViewBlockSubSys*>(view);
    if (holder == nullptr) return;
    // A subsystem inside a referenced model is part of that model too.
    const bool reference =
        dynamic_cast<const ViewBlockRefSys*>(holder) != nullptr || holder->properties->reference != 0;
    for (const link_t& link : holder->links.links) {
      if (link.source == nullptr || link.destination == nullptr) continue;
      std::vector<trenka::point_t> points;
      points.reserve(link.path.size());
      for (const point_t& p : link.path) points.push_back({whole(p.x), whole(p.y)});
      const trenka::PropertiesBlock& from = *link.source->properties;
      const trenka::PropertiesBlock& to = *link.destination->properties;
      model->insert_link(from.id, to.id, link.source_port, link.destination_port, from.name + "_" + to.name,
                         std::move(points), reference);
    }
  });
  global_model = std::move(model);
}

void ViewModel::update_times_from_properties(time_texts_t& texts) {
  const trenka::PropertiesModel& model = global_model_or_new();
  texts.start = print_time(time_value(model.get("ti")));
  texts.end = print_time(time_value(model.get("tf")));
  texts.period = print_time(time_value(model.get("ts")));
}

void ViewModel::update_frontend_from_properties(time_texts_t& texts) {
  const BlockIndex::scope_t index;
  update_times_from_properties(texts);
  {
    // The scope closes before the links are shown, so refreshing_views is true only while views
    // update.
    const refreshing_t refreshing;
    if (root_subsystem) refresh_tree(*root_subsystem);
  }
  // Once, with every referenced model in.
  update_links_from_properties();
}

bool ViewModel::refreshing_views() { return views_being_refreshed > 0; }

void ViewModel::update_links_from_properties() {
  if (!global_model) return;
  const BlockIndex::scope_t index;
  show_links(global_model->links, find_block_by_id);
}

void ViewModel::show_links(std::span<trenka::link_t> entries, const std::function<ViewBlock*(std::uint64_t)>& find) {
  for (trenka::link_t& entry : entries) {
    // Entries already shown, or with fewer than two points, are skipped. Setting `shown` keeps a
    // repeated call from inserting a link twice.
    if (entry.shown || entry.points.size() < 2) continue;
    ViewBlock* source = find(entry.from_id);
    ViewBlock* destination = find(entry.to_id);
    if (source == nullptr || destination == nullptr) continue;
    // The link goes into the subsystem whose id is the source block's parent; a parent that is not
    // a subsystem drops the entry.
    auto* holder = dynamic_cast<ViewBlockSubSys*>(find(source->properties->parent));
    if (holder == nullptr) continue;
    link_t link{source, destination, entry.from_port, entry.to_port, {}};
    link.path.reserve(entry.points.size());
    for (const trenka::point_t& p : entry.points)
      link.path.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    holder->links.insert(link);
    entry.shown = true;
  }
}

void ViewModel::build_meta_model(trenka::IMetaModel& meta) {
  for_each_view([&meta](ViewBlock* view) {
    // Views whose create_meta_block returns null add no block.
    if (std::unique_ptr<trenka::IMetaBlock> block = view->create_meta_block()) meta.insert_block(std::move(block));
  });
}

void ViewModel::prepare(trenka::IMetaModel& meta, const time_texts_t& texts, bool copies) {
  update_properties_from_frontend(texts);
  // Error flags are cleared first, so only this check's marks remain.
  for_each_view([](ViewBlock* view) { view->error = false; });
  meta.clear();
  // The meta model gets its own copy of the global properties.
  meta.set_properties(std::make_shared<trenka::PropertiesModel>(*global_model));
  if (!copies) {
    build_meta_model(meta);
    return;
  }
  // With copies, each block is built by the factory from a copy of its view's properties instead
  // of through the view.
  for_each_view([&meta](ViewBlock* view) {
    auto copy = std::make_shared<trenka::PropertiesBlock>(*view->properties);
    if (std::unique_ptr<trenka::IMetaBlock> block = trenka::factory::create(view->type(), std::move(copy))) {
      meta.insert_block(std::move(block));
    }
  });
}

verdict_t ViewModel::check_references() {
  verdict_t verdict;
  // A nested reference's file is found through its holders.
  const BlockIndex::scope_t index;
  // Why each file cannot be opened, empty when it can: a model of many
  // references names the same few files over and over.
  std::unordered_map<std::string, std::string> opened;
  for_each_view([&](ViewBlock* view) {
    const auto* reference = dynamic_cast<const ViewBlockRefSys*>(view);
    // Once one reference fails, the rest of the walk does nothing, so the verdict names the first
    // failing reference only.
    if (reference == nullptr || verdict.result != 0) return;
    const std::filesystem::path file = reference->reference_file().file;
    if (file.empty()) return;
    const auto [it, added] = opened.try_emplace(file.string());
    // The file is probed only the first time it is named; try_emplace adds an empty reason that
    // this fills in.
    if (added) it->second = why_unreadable(file);
    // A file that opens but that the last reload could not read leaves the block empty.
    const std::string& why = it->second.empty() ? reference->failure() : it->second;
    if (why.empty()) return;
    verdict.result = result::invalid_properties;
    verdict.message = trenka::format("Cannot read the referenced model '{:s}': {:s}.", file.string(), why);
    verdict.marked.push_back(view->properties->id);
  });
  return verdict;
}

verdict_t ViewModel::check(trenka::IMetaModel& meta) {
  const result_t code = meta.process();
  verdict_t verdict = verdict_of(code);
  // A refusal that says why is shown with its reason.
  const std::string why = meta.refusal();
  // The reason is added only for a listed code. An unlisted code's verdict carries
  // process_unknown, so it keeps the generic message.
  if (!why.empty() && verdict.result == code) verdict.message = std::string(result::text(code)) + ": " + why + ".";
  const mark_t mark = mark_of(code);
  if (mark == mark_t::none) return verdict;
  for (const auto& block : meta) {
    if (block != nullptr && is_marked(*block, mark)) verdict.marked.push_back(block->id());
  }
  return verdict;
}

run_outcome_t ViewModel::execute(trenka::IMetaModel& meta, trenka::IExecModel& exec) {
  run_outcome_t outcome;
  outcome.verdict = check(meta);
  if (outcome.verdict.result != 0) return outcome;
  // The run's times are the processed model's.
  exec.set_properties(meta.properties());
  // A build failure is logged, and the run is still attempted.
  if (const result_t built = meta.build(&exec); built != result::ok) {
    trenka::log::write_format(trenka::log::error, "The model could not be built: code {:d}", static_cast<int>(built));
  }
  outcome.run_code = exec.run();
  if (outcome.run_code != 0) {
    trenka::log::write_format(trenka::log::error, "The simulation failed: code {:d}",
                              static_cast<int>(outcome.run_code));
  }
  for (const auto& block : exec) {
    // Each executed block gives one value per input, read into a vector of input_count entries.
    block_values_t values{block->id(), std::vector<var_t>(block->input_count())};
    for (std::size_t i = 0; i < values.inputs.size(); ++i) block->read(i, values.inputs[i]);
    outcome.values.push_back(std::move(values));
  }
  return outcome;
}

void ViewModel::show(const verdict_t& verdict, const std::weak_ptr<ViewBlockSubSys>& model) {
  if (!verdict.message.empty()) Status::show_text_fail(verdict.message);
  // The message is shown even when the model is no longer current; marks are not.
  if (verdict.marked.empty() || !is_current(model)) return;
  // Marks and values find their views through one index, not a walk each.
  const BlockIndex::scope_t index;
  for (const std::uint64_t id : verdict.marked) {
    if (ViewBlock* view = find_block_by_id(id)) view->error = true;
  }
  raise_frames_2();
}

void ViewModel::show(const run_outcome_t& outcome, const std::weak_ptr<ViewBlockSubSys>& model) {
  show(outcome.verdict, model);
  if (outcome.verdict.result != 0) return;
  // The success text appears only for run code 0. A failed run shows no status here and was logged
  // in execute.
  if (outcome.run_code == 0) Status::show_text_done(run_done);
  if (!is_current(model)) return;
  const BlockIndex::scope_t index;
  for (const block_values_t& values : outcome.values) {
    ViewBlock* view = find_block_by_id(values.id);
    if (view == nullptr) continue;
    // Values beyond the view's input count are dropped: a view with 2 inputs and 3 values gets 2.
    const std::size_t n = std::min<std::size_t>(view->properties->n_in, values.inputs.size());
    for (std::size_t i = 0; i < n; ++i) view->set_value(i, values.inputs[i]);
  }
  raise_frames_2();
}

// Returns the verdict's own code, or the reference check's code if that fails first.
int ViewModel::process(trenka::IMetaModel& meta, const time_texts_t& texts) {
  trace_t trace("process");
  prepare(meta, texts, false);
  if (const verdict_t missing = check_references(); missing.result != 0) {
    show(missing, root_subsystem);
    return missing.result;
  }
  const verdict_t verdict = check(meta);
  show(verdict, root_subsystem);
  return verdict.result;
}

int ViewModel::run(const time_texts_t& texts) {
  trace_t trace("run");
  const std::shared_ptr<trenka::IExecModel> exec = trenka::create_empty_exec_model();
  const std::shared_ptr<trenka::IMetaModel> meta = trenka::create_empty_meta_model();
  prepare(*meta, texts, false);
  if (const verdict_t missing = check_references(); missing.result != 0) {
    show(missing, root_subsystem);
    return process_unknown;
  }
  const run_outcome_t outcome = execute(*meta, *exec);
  show(outcome, root_subsystem);
  // Unlike process, any failure here returns process_unknown rather than the specific code.
  return outcome.verdict.result == 0 ? 0 : process_unknown;
}

}  // namespace selkar::tb3
