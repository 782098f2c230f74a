/*
 * Implements subsystems, which own their child views as shared pointers along with their links,
 * and keep port lists of inport and outport children sorted by "portNumber". Deep operations
 * (destruction, search, port-count fitting) walk the tree with an explicit stack. Children enter
 * through place_block or insert_block and leave through delete_block, which renumbers the
 * remaining ports and repairs the parent subsystem's links. namer_t gathers a level's names once
 * per type, so each new name is cheap, and counts its work in a process-wide tally. A referenced
 * subsystem empties itself and reloads from the file its "path" names; the global root anchors
 * find_block_by_id.
 */
#include "ui/modelbuilder/view_block_subsys.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "base/services/format.h"
#include "base/services/log.h"
#include "base/services/num.h"
#include "blocks/model_text.h"
#include "ui/modelbuilder/block_index.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/status.h"
#include "ui/shell/trace.h"

namespace selkar::tb3 {

// Null until setup_as_main runs; until then find_block_by_id returns null for every id.
std::shared_ptr<ViewBlockSubSys> root_subsystem;

namespace {

constexpr std::string_view port_number_key = "portNumber";
// Parents followed up from a block at most: ids repeated in a hand-written
// file could make the walk come round again.
constexpr std::size_t max_parent_steps = 1u << 20;
constexpr std::string_view one_enable_only = "Only one enable block per subsystem is allowed.";

std::uint64_t naming_steps_taken = 0;

var_t port_number(const ViewBlock& block) {
  const auto& table = block.properties->properties;
  const auto it = table.find(std::string(port_number_key));
  return it == table.end() ? var_t() : it->second.value;
}

void set_port_number(ViewBlock& block, var_t number) {
  block.properties->properties[std::string(port_number_key)].value = std::move(number);
  block.update_from_properties();
}

void sort_by_port_number(std::vector<std::shared_ptr<ViewBlock>>& ports) {
  // Stable, so ports with equal numbers keep their child order.
  std::stable_sort(ports.begin(), ports.end(),
                   [](const auto& a, const auto& b) { return port_number(*a) < port_number(*b); });
}

std::string_view port_name(const std::vector<std::shared_ptr<ViewBlock>>& ports, std::size_t index) {
  // An index past the list gives an empty name rather than failing.
  return index < ports.size() ? std::string_view(ports[index]->properties->name) : std::string_view();
}

}  // namespace

ViewBlockSubSys::ViewBlockSubSys() : ViewBlockSubSys("subsys") {}

ViewBlockSubSys::ViewBlockSubSys(std::string_view type)
    : ViewBlockKind(*find_kind(type)), canvas_id(trenka::num::create_id()) {}

ViewBlockSubSys::~ViewBlockSubSys() {
  // A canvas that is gone edits nothing.
  if (&editor() == this) set_editor(nullptr);
  links.clear();
  // The tree goes level by level from here, not by each subsystem's
  // destructor calling the next: models nest deeper than the stack reaches.
  std::vector<std::shared_ptr<ViewBlock>> doomed;
  // take strips a holder down to its children vector before moving them out. Clearing the port
  // lists and links drops their extra references, so a child held only by this tree reaches
  // use_count 1.
  const auto take = [&doomed](ViewBlockSubSys& holder) {
    holder.outports.clear();
    holder.inports.clear();
    holder.links.clear();
    std::move(holder.children.begin(), holder.children.end(), std::back_inserter(doomed));
    holder.children.clear();
  };
  take(*this);
  while (!doomed.empty()) {
    // Popping `last` ends its life at the end of the iteration when nothing else holds it. A
    // nested subsystem has already been emptied by take, so its own destructor finds no children,
    // and the stack does not grow with depth.
    std::shared_ptr<ViewBlock> last = std::move(doomed.back());
    doomed.pop_back();
    // Only what this tree alone holds: a subsystem kept elsewhere (the canvas's
    // navigation) keeps its children.
    if (last.use_count() == 1) {
      if (auto* nested = dynamic_cast<ViewBlockSubSys*>(last.get())) take(*nested);
    }
  }
}

ViewBlock* ViewBlockSubSys::find_block(std::uint64_t id) {
  ViewBlock* found = nullptr;
  // Depth-first, and the first match wins. This subsystem itself is not tested, so the root's id 0
  // is resolved by find_block_by_id instead.
  walk_below([&found, id](ViewBlock& view) {
    count_lookup_visits(1);
    if (view.properties->id != id) return step_t::descend;
    found = &view;
    return step_t::stop;
  });
  return found;
}

void ViewBlockSubSys::for_each(const std::function<void(ViewBlock*)>& f) {
  f(this);
  walk_below([&f](ViewBlock& view) {
    f(&view);
    return step_t::descend;
  });
}

bool ViewBlockSubSys::walk_below(const std::function<step_t(ViewBlock&)>& visit) {
  // One level per subsystem entered: the subsystem (kept alive while its
  // children are visited) and its next child.
  struct level_t {
    std::shared_ptr<ViewBlock> keep;
    ViewBlockSubSys* holder;
    std::size_t next;
  };
  std::vector<level_t> levels;
  // The starting level has no keeper, because the caller already holds this subsystem.
  levels.push_back({nullptr, this, 0});
  while (!levels.empty()) {
    level_t& level = levels.back();
    // The size is read afresh on each step, so children that `visit` removed or added are seen as
    // the vector then stands.
    if (level.next >= level.holder->children.size()) {
      levels.pop_back();
      continue;
    }
    // next moves on before the visit, and the child is copied into a shared_ptr, so a visit that
    // erases it from children leaves neither a stale index nor a dangling view.
    std::shared_ptr<ViewBlock> child = level.holder->children[level.next++];
    const step_t step = visit(*child);
    if (step == step_t::stop) return true;
    if (step == step_t::skip) continue;
    // `level` is not used after this push_back, which may move the vector's storage.
    if (auto* nested = dynamic_cast<ViewBlockSubSys*>(child.get())) levels.push_back({std::move(child), nested, 0});
  }
  return false;
}

void ViewBlockSubSys::on_double_click() {
  trace_t trace("on_double_click");
  throw navigation_exception_t();
}

std::string_view ViewBlockSubSys::inport_name(std::size_t index) { return port_name(inports, index); }

std::string_view ViewBlockSubSys::outport_name(std::size_t index) { return port_name(outports, index); }

void ViewBlockSubSys::insert_block(std::shared_ptr<ViewBlock> child, bool keep_port_number) {
  // The port lists are rebuilt only when a port block was placed.
  if (place_block(std::move(child), keep_port_number)) rebuild_ports();
}

bool ViewBlockSubSys::place_block(std::shared_ptr<ViewBlock> child, bool keep_port_number) {
  trace_t trace("insert_block");
  if (!child) return false;
  child->properties->parent = properties->id;
  const std::string_view type = child->type();
  if (type == "enable") {
    trace_t inner("on_insert_enable");
    // A second enable block is refused and not added; place_block returns false for enable blocks
    // either way.
    if (has_enable_port) {
      Status::show_text_fail(one_enable_only);
      return false;
    }
    has_enable_port = true;
    children.push_back(std::move(child));
  } else if (type == "inport" || type == "outport") {
    const bool in = type == "inport";
    trace_t inner(in ? "on_insert_inport" : "on_insert_outport");
    // A new port gets the current count as its number, then the count grows: with n_in 2, a new
    // inport gets portNumber 2 and n_in becomes 3.
    if (!keep_port_number) {
      std::uint64_t& count = in ? properties->n_in : properties->n_out;
      set_port_number(*child, var_t(static_cast<unsigned long long>(count)));
      ++count;
    }
    children.push_back(std::move(child));
    return true;
  } else {
    children.push_back(std::move(child));
  }
  return false;
}

void ViewBlockSubSys::unique_name(ViewBlock& child) const { namer_t(*this).name(child); }

namespace {

// k when `name` is "{type}{k}" as std::format writes it (no sign, no leading
// zero); none otherwise.
std::optional<std::uint64_t> number_after(std::string_view name, std::string_view type) {
  // 19 digits keep k below 10^19, under the uint64 limit of about 1.8 * 10^19, so k * 10 + digit
  // cannot overflow.
  constexpr std::size_t max_digits = 19;
  if (!name.starts_with(type)) return std::nullopt;
  const std::string_view digits = name.substr(type.size());
  // E.g. for type "sum": "sum0" and "sum12" give 0 and 12, while "sum", "sum01" and "sum-1" give
  // none.
  if (digits.empty() || digits.size() > max_digits || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t k = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    k = k * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return k;
}

}  // namespace

ViewBlockSubSys::namer_t::taken_t& ViewBlockSubSys::namer_t::taken_of(const std::string& type) {
  const auto [it, added] = types_.try_emplace(type);
  taken_t& taken = it->second;
  // A type's set is gathered only once; later calls return it as name() has kept it up to date.
  if (!added) return taken;
  // The first free k is at most the number of names: larger ones go aside.
  taken.low.assign(level_.children.size() + given_.size() + 1, false);
  const auto mark = [&taken, &type](std::string_view name) {
    ++naming_steps_taken;
    const std::optional<std::uint64_t> k = number_after(name, type);
    if (!k) return;
    ++naming_steps_taken;
    taken.take(*k);
  };
  for (const auto& c : level_.children) mark(c->properties->name);
  for (const std::string& name : given_) mark(name);
  return taken;
}

void ViewBlockSubSys::namer_t::name(ViewBlock& child) {
  const std::string type(child.type());
  taken_t& taken = taken_of(type);
  // next is kept per type and only rises, so successive names scan on from the last one instead of
  // from 0.
  std::uint64_t& k = taken.next;
  for (;; ++k) {
    ++naming_steps_taken;
    if (!taken.used(k)) break;
  }
  std::string name = trenka::format("{:s}{:d}", type, k);
  // The new name is taken for every type gathered so far (a type may be the
  // start of another: "atan" and "atan2").
  for (auto& [other, other_taken] : types_) {
    ++naming_steps_taken;
    // E.g. with both types gathered, giving "atan21" also takes k 1 for "atan2".
    if (const std::optional<std::uint64_t> n = number_after(name, other)) other_taken.take(*n);
  }
  // Kept so that types gathered later also see the names given in this pass.
  given_.push_back(name);
  child.properties->name = std::move(name);
}

void ViewBlockSubSys::delete_block(std::size_t index) {
  trace_t trace("delete_block");
  if (index >= children.size()) return;
  // The copy keeps the block alive after the erase, while its type and port number are still read.
  const std::shared_ptr<ViewBlock> child = children[index];
  links.remove_block(child.get());
  // Nothing of the editor may point at the block once it is gone.
  if (dragged_block == child.get()) dragged_block = nullptr;
  if (hovered_block == child.get()) hovered_block = nullptr;
  children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));

  const std::string_view type = child->type();
  if (type == "enable") {
    trace_t inner("on_delete_enable");
    has_enable_port = false;
    // Only a subsystem inside the model's tree has parent links to fix.
    if (ViewBlockSubSys* parent = parent_subsystem()) {
      parent->links.remove_input(this, -1);
      parent->links.route_block(*this, *parent);
    }
  } else if (type == "inport" || type == "outport") {
    const bool in = type == "inport";
    trace_t inner(in ? "on_delete_inport" : "on_delete_outport");
    std::uint64_t& count = in ? properties->n_in : properties->n_out;
    if (count > 0) --count;
    renumber_ports(type);
    rebuild_ports();
    // renumber_ports touched only the remaining children, so this is the deleted block's old
    // number. Removing outport 1 of 0, 1, 2 leaves 0, 1 and fixes port 1 in the parent's links.
    const auto b = static_cast<std::int16_t>(port_number(*child));
    ViewBlockSubSys* parent = parent_subsystem();
    if (parent != nullptr && b >= 0) {
      if (in) {
        parent->links.remove_input(this, b);
        parent->links.close_input_gap(this, b);
      } else {
        parent->links.remove_output(this, b);
        parent->links.close_output_gap(this, b);
      }
      parent->links.route_block(*this, *parent);
    }
  }
}

void ViewBlockSubSys::rebuild_ports() {
  // The root (id 0) is never drawn as a block and keeps no port lists.
  if (properties->id == 0) return;
  inports.clear();
  outports.clear();
  for (const auto& child : children) {
    if (child->type() == "inport") inports.push_back(child);
    if (child->type() == "outport") outports.push_back(child);
  }
  sort_by_port_number(inports);
  sort_by_port_number(outports);
}

void ViewBlockSubSys::renumber_ports(std::string_view type) {
  std::vector<std::shared_ptr<ViewBlock>> ports;
  for (const auto& child : children) {
    if (child->type() == type) ports.push_back(child);
  }
  sort_by_port_number(ports);
  // Numbers become dense in their old order: 0, 2, 5 become 0, 1, 2.
  for (std::size_t k = 0; k < ports.size(); ++k) set_port_number(*ports[k], var_t(static_cast<short>(k)));
}

void ViewBlockSubSys::fit_port_counts() {
  // Nested subsystems before the one holding them, in child order, by an
  // explicit stack.
  struct level_t {
    ViewBlockSubSys* holder;
    std::size_t next;
  };
  std::vector<level_t> levels{{this, 0}};
  while (!levels.empty()) {
    level_t& level = levels.back();
    ViewBlockSubSys* holder = level.holder;
    if (level.next < holder->children.size()) {
      if (auto* nested = dynamic_cast<ViewBlockSubSys*>(holder->children[level.next++].get())) {
        levels.push_back({nested, 0});
      }
      continue;
    }
    levels.pop_back();
    holder->fit_own_port_counts();
  }
}

void ViewBlockSubSys::fit_own_port_counts() {
  if (properties->id == 0) return;
  rebuild_ports();
  trenka::PropertiesBlock& p = *properties;
  // Counts that already match change nothing and log nothing.
  if (p.n_in == inports.size() && p.n_out == outports.size()) return;
  trenka::log::write(trenka::log::warn,
                     trenka::format("Subsystem '{:s}' has {:d} inport and {:d} outport blocks for {:d} inputs and {:d} "
                                    "outputs; its ports follow the blocks.",
                                    p.name, inports.size(), outports.size(), p.n_in, p.n_out));
  // The blocks win: n_in 3 with two inport blocks becomes 2.
  p.n_in = inports.size();
  p.n_out = outports.size();
}

void ViewBlockSubSys::for_each_child(const std::function<void(ViewBlock*)>& f) {
  for (const auto& child : children) f(child.get());
}

std::vector<ViewBlock*> ViewBlockSubSys::selected_blocks() {
  std::vector<ViewBlock*> out;
  for (const auto& child : children) {
    if (child->selected) out.push_back(child.get());
  }
  return out;
}

std::vector<point_t> ViewBlockSubSys::route_link(int x0, int y0, int x1, int y1) {
  return tb3::route_link(*this, x0, y0, x1, y1);
}

void ViewBlockSubSys::route_block_in_holder(ViewBlock& block) {
  // Nothing is routed when the parent id names no subsystem.
  if (auto* holder = dynamic_cast<ViewBlockSubSys*>(find_block_by_id(block.properties->parent))) {
    holder->route_block(block);
  }
}

void ViewBlockSubSys::remove_inputs_from(ViewBlock& block, std::int16_t first_port) {
  // first_port 2 removes the links into ports 2, 3 and up of `block`, keeping those into 0 and 1.
  std::erase_if(links.links,
                [&](const link_t& l) { return l.destination == &block && l.destination_port >= first_port; });
}

ViewBlockSubSys* ViewBlockSubSys::parent_subsystem() const {
  if (properties->id == 0) return nullptr;
  auto* parent = dynamic_cast<ViewBlockSubSys*>(find_block_by_id(properties->parent));
  // A parent id that names this block itself gives null, as the root does.
  return parent != this ? parent : nullptr;
}

std::size_t ViewBlockSubSys::index_of(const ViewBlock* child) const {
  const auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == child; });
  return static_cast<std::size_t>(it - children.begin());
}

ViewBlockRefSys::ViewBlockRefSys() : ViewBlockSubSys("refsys") { read_only = 1; }

void ViewBlockRefSys::update_from_properties() {
  links.clear();
  // Every reload starts from an empty subsystem with no ports, so a missing file leaves no stale
  // children.
  children.clear();
  inports.clear();
  outports.clear();
  has_enable_port = false;
  properties->n_in = 0;
  properties->n_out = 0;
  failure_.clear();
  const trenka::json::reference_t found = reference_file();
  file_ = found.file;
  // A path that cannot be tested (too long, not allowed) leaves the block empty.
  std::error_code error;
  if (file_.empty() || !std::filesystem::is_regular_file(file_, error)) return;
  // A file found only through the working folder is still loaded, with a warning in the log and a
  // hint in the status line.
  if (found.from_working_folder) {
    const std::string notice = trenka::json::working_folder_notice(reference_name(), referring_file());
    trenka::log::write(trenka::log::warn, notice);
    Status::show_text_hint(notice);
  }
  json::load_reference(file_, properties->id);
}

std::filesystem::path ViewBlockRefSys::reference_name() const {
  const auto& table = properties->properties;
  const auto it = table.find("path");
  // Empty when "path" is missing, is not text, or holds a null text.
  if (it == table.end() || it->second.value.kind != var_t::k_text || it->second.value.value.text == nullptr) return {};
  return std::filesystem::path(it->second.value.value.text);
}

std::filesystem::path ViewBlockRefSys::referring_file() const {
  namespace fs = std::filesystem;
  if (fs::path file = json::file_being_read(); !file.empty()) return file;
  if (properties->reference != 0) {
    // Inside a referenced model: the nearest file it came from.
    const ViewBlock* holder = find_block_by_id(properties->parent);
    // The climb stops at the root (id 0), at a missing parent, or after max_parent_steps, and
    // takes the file of the nearest referenced-model holder.
    for (std::size_t step = 0; holder != nullptr && holder->properties->id != 0 && step < max_parent_steps; ++step) {
      if (const auto* file = dynamic_cast<const ViewBlockRefSys*>(holder)) return file->file();
      holder = find_block_by_id(holder->properties->parent);
    }
    return {};
  }
  if (current_file_path.empty()) return {};
  std::error_code error;
  // weakly_canonical with an error_code does not throw; a failure gives an empty path.
  const fs::path edited = fs::weakly_canonical(fs::path(current_file_path), error);
  return error ? fs::path() : edited;
}

trenka::json::reference_t ViewBlockRefSys::reference_file() const {
  const std::filesystem::path name = reference_name();
  // No "path" gives a default reference_t, whose empty file makes update_from_properties stop
  // early.
  if (name.empty()) return {};
  return trenka::json::reference_file(name, referring_file());
}

std::uint64_t naming_steps() { return naming_steps_taken; }

void setup_as_main() {
  trace_t trace("setup_as_main");
  auto root = std::make_shared<ViewBlockSubSys>();
  root->properties->name = "mainsys";
  // The id is set to 0, which find_block_by_id, rebuild_ports and parent_subsystem treat as the
  // root.
  root->properties->id = 0;
  // Assigning releases the previous root, whose destructor tears its tree down level by level.
  root_subsystem = std::move(root);
}

ViewBlock* find_block_by_id(std::uint64_t id) {
  if (!root_subsystem) return nullptr;
  // The root has id 0 and is not found by find_block, which skips the subsystem it starts from.
  if (id == 0) return root_subsystem.get();
  if (const BlockIndex* index = BlockIndex::active()) {
    // An index that knows the id answers without a walk; an id it does not know falls back to the
    // depth-first search.
    if (const BlockIndex::found_t found = index->find(id); found.known) return found.view;
  }
  return root_subsystem->find_block(id);
}

}  // namespace selkar::tb3
