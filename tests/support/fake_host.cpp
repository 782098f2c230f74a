/*
 * Stands in for the Python host by keeping objects, scripted results and records in memory.
 * Lookups walk trees of FakeObject children by id, name or member key. Every call that would run
 * or change Python is appended to a vector under the owning object's mutex, and runs also wake
 * wait_for_runs through the condition variable. Callbacks and the on_run hook are called only
 * after the lock is released, so they may call back into the host.
 */
#include "tests/support/fake_host.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ombrix::test {

namespace {

// pthread names are at most 15 characters and the terminator.
constexpr std::size_t thread_name_size = 16;

}  // namespace

// The zeroed 16-byte buffer stays terminated, and a failed lookup gives an empty string rather
// than a partly filled one.
std::string current_thread_name() {
  char name[thread_name_size] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
  return name;
}

// The parameter is copied rather than moved because four members start from it.
FakeObject::FakeObject(std::string name, std::string type_name, std::uint64_t id)
    : name(name), full_name(name), main_name(name), type_name(std::move(type_name)), repr(name), id(id) {}

trenka::shared_vector<double> FakeObject::buffer(const std::vector<double>& values) {
  trenka::shared_vector<double> vector;
  vector.assign(values.size(), values.data());
  return vector;
}

// The child's own names are set before rename_below, so its whole subtree gets the new prefix;
// e.g. parent "a.b", child "c", grandchild "d" become "a.b.c" and "a.b.c.d". Adding the same child
// twice lists it twice.
std::shared_ptr<FakeObject> FakeObject::add_child(std::shared_ptr<FakeObject> child) {
  child->full_name = full_name + "." + child->name;
  child->main_name = main_name;
  child->rename_below();
  children.push_back(child);
  return child;
}

void FakeObject::rename_below() {
  for (auto& entry : children) {
    // Entries that are not FakeObject have no names to set and keep theirs.
    auto* child = dynamic_cast<FakeObject*>(entry.get());
    if (child == nullptr) continue;
    child->full_name = full_name + "." + child->name;
    child->main_name = main_name;
    child->rename_below();
  }
}

// Depth-first: each child is checked, then its subtree, then the next sibling, so a match deep
// under the first child wins over a later direct child with the same id.
std::shared_ptr<python::IPythonWrapObject> FakeObject::find_child_by_id(std::uint64_t wanted) {
  for (auto& child : children) {
    if (child->get_id() == wanted) return child;
    if (auto found = child->find_child_by_id(wanted)) return found;
  }
  return nullptr;
}

namespace {

// The attribute path of series `wanted` below `object` in its own tree: each
// member by its key, else the last part of its name.
std::string member_below(FakeObject& object, std::uint64_t wanted) {
  // Each level chooses its own list, so a member's own_members take over below it too.
  for (auto& entry : object.own_members.empty() ? object.children : object.own_members) {
    auto* child = dynamic_cast<FakeObject*>(entry.get());
    if (child == nullptr) continue;
    // With no key, "data.temp" gives "temp"; a name with no dot is kept whole, because npos + 1
    // wraps to 0.
    const std::string key = !child->key.empty() ? child->key : child->name.substr(child->name.rfind('.') + 1);
    if (child->id == wanted) return key;
    if (std::string below = member_below(*child, wanted); !below.empty()) return key + "." + below;
  }
  return {};
}

}  // namespace

bool FakeObject::find_source(std::uint64_t wanted, trenka::ilc::dto_source_t& source) {
  // Example: a Container whose own_members hold "group" holding series 7 named "temp" gives member
  // "group.temp"; with an empty opening, the paths come from `path`.
  if (type_name != "Container" || wanted == 0) return false;
  std::string member = member_below(*this, wanted);
  if (member.empty()) return false;
  source = opening;
  if (source.paths.empty() && source.lost.empty()) source.paths = path;
  source.member = std::move(member);
  return true;
}

std::shared_ptr<python::IPythonWrapObject> FakeObject::find_child_by_name(const char* wanted) {
  // Only direct children are searched; a null name matches only a child named "", or none, since
  // an empty key never matches.
  const std::string_view text = wanted != nullptr ? wanted : "";
  for (auto& child : children) {
    if (child->get_name() == text || (!child->get_key().empty() && child->get_key() == text)) return child;
  }
  return nullptr;
}

std::int8_t FakeObject::call_load() {
  // The call is recorded before on_load runs, so the hook already sees it in count_calls("load").
  record({"load"});
  if (on_load) on_load(*this);
  return load_result;
}

void FakeObject::record(object_call_t call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<object_call_t> FakeObject::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeObject::count_calls(std::string_view op) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& call : calls_) count += call.op == op ? 1 : 0;
  return count;
}

std::shared_ptr<FakeObject> FakeHost::add(std::shared_ptr<FakeObject> object) {
  objects_.push_back(object);
  return object;
}

std::shared_ptr<FakeObject> FakeHost::add(std::string name, std::string type_name, std::uint64_t id) {
  return add(std::make_shared<FakeObject>(std::move(name), std::move(type_name), id));
}

std::vector<run_call_t> FakeHost::runs() const {
  std::lock_guard lock(mutex_);
  return runs_;
}

std::vector<assign_call_t> FakeHost::assignments() const {
  std::lock_guard lock(mutex_);
  return assignments_;
}

std::vector<std::pair<std::string, std::string>> FakeHost::run_assignments() const {
  std::lock_guard lock(mutex_);
  return run_assignments_;
}

// The predicate is checked under the lock that run takes to append, so a notify between the check
// and the wait cannot be lost.
bool FakeHost::wait_for_runs(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return ran_.wait_for(lock, limit, [&] { return runs_.size() >= count; });
}

void FakeHost::emit_stdout(std::string text) {
  python::text_callback_t callback;
  {
    // The callback is copied under the lock and called outside it, so it may call set_callback_*
    // or emit again without deadlocking on the non-recursive mutex.
    std::lock_guard lock(mutex_);
    callback = stdout_;
  }
  if (callback) callback(std::move(text));
}

void FakeHost::emit_stderr(std::string text) {
  python::text_callback_t callback;
  {
    std::lock_guard lock(mutex_);
    callback = stderr_;
  }
  if (callback) callback(std::move(text));
}

void FakeHost::emit_message(std::shared_ptr<trenka::ilc::msgdata_t> message) {
  python::message_callback_t callback;
  {
    std::lock_guard lock(mutex_);
    callback = message_;
  }
  if (callback) callback(std::move(message));
}

int FakeHost::gil_ensure() {
  // Only counts depth; nothing is locked, and the result is always 0.
  ++gil_depth_;
  return 0;
}

void FakeHost::initialize_full() {
  // On error, import_modules is skipped, so import_count stays unchanged.
  if (!initialize_error.empty()) {
    initialized = false;
    throw std::runtime_error(initialize_error);
  }
  initialized = true;
  import_modules();
}

void FakeHost::set_callback_morvit(python::message_callback_t callback) {
  std::lock_guard lock(mutex_);
  message_ = std::move(callback);
}

void FakeHost::set_callback_stderr(python::text_callback_t callback) {
  std::lock_guard lock(mutex_);
  stderr_ = std::move(callback);
}

void FakeHost::set_callback_stdout(python::text_callback_t callback) {
  std::lock_guard lock(mutex_);
  stdout_ = std::move(callback);
}

std::shared_ptr<python::IPythonWrapObject> FakeHost::find_by_id(std::uint64_t id) {
  for (auto& object : objects_) {
    if (object->get_id() == id) return object;
  }
  // Every top-level object is checked before any subtree is searched, so a top-level id beats a
  // nested one with the same id.
  for (auto& object : objects_) {
    if (auto found = object->find_child_by_id(id)) return found;
  }
  return nullptr;
}

// The first part is matched against top-level main names, then each later part against the direct
// children of the last match; e.g. "w.s.t" finds w, then s under w, then t under s. A missing part
// makes the rest null.
std::shared_ptr<python::IPythonWrapObject> FakeHost::find_by_name(const char* name) {
  if (name == nullptr) return nullptr;
  std::string_view rest(name);
  const auto dot = rest.find('.');
  const std::string_view head = rest.substr(0, dot);
  std::shared_ptr<python::IPythonWrapObject> found;
  for (auto& object : objects_) {
    if (object->get_main_name() == head) {
      found = object;
      break;
    }
  }
  if (dot == std::string_view::npos) return found;
  rest.remove_prefix(dot + 1);
  while (found != nullptr) {
    const auto next = rest.find('.');
    found = found->find_child_by_name(std::string(rest.substr(0, next)).c_str());
    if (next == std::string_view::npos) break;
    rest.remove_prefix(next + 1);
  }
  return found;
}

std::int8_t FakeHost::update() {
  ++updates_;
  return update_result;
}

std::uint8_t FakeHost::assign(std::string_view name, double* data, std::uint64_t count) {
  assign_call_t call{std::string(name), {}, {}};
  // The host takes ownership of `data`: it is copied, then released with free, so callers must
  // allocate it with malloc.
  if (data != nullptr) call.values.assign(data, data + count);
  std::free(data);
  std::lock_guard lock(mutex_);
  assignments_.push_back(std::move(call));
  return assign_result;
}

std::uint8_t FakeHost::set_attr(std::string_view name, std::string_view attribute, double* data, std::uint64_t count) {
  assign_call_t call{std::string(name), std::string(attribute), {}};
  if (data != nullptr) call.values.assign(data, data + count);
  std::free(data);
  std::lock_guard lock(mutex_);
  assignments_.push_back(std::move(call));
  return assign_result;
}

std::int8_t FakeHost::set_attr(std::string_view name, std::string_view attribute, double value) {
  std::lock_guard lock(mutex_);
  assignments_.push_back({std::string(name), std::string(attribute), {value}});
  // Results above 127 wrap to negative; e.g. 255 becomes -1.
  return static_cast<std::int8_t>(assign_result);
}

std::uint8_t FakeHost::evaluate_list(std::string_view, std::string_view expression, var_t** values,
                                     std::int32_t* dims) {
  const auto found = list_evaluations.find(std::string(expression));
  // An unknown expression leaves `values` and `dims` untouched.
  if (found == list_evaluations.end()) return 255;
  const auto& rows = found->second;
  // At least one element is allocated, so an empty list still hands back a non-null array, which
  // the caller frees with delete[]; `dims` needs two slots.
  auto* out = new var_t[rows.empty() ? 1 : rows.size()];
  for (std::size_t i = 0; i < rows.size(); ++i) out[i] = rows[i];
  *values = out;
  dims[0] = static_cast<std::int32_t>(rows.size());
  dims[1] = 1;
  return 0;
}

std::uint8_t FakeHost::evaluate(std::string_view, std::string_view expression, var_t& value) {
  const auto found = evaluations.find(std::string(expression));
  if (found == evaluations.end()) return 255;
  value = found->second;
  return 0;
}

std::uint8_t FakeHost::run_assignment(std::string_view name, std::string_view expression) {
  std::lock_guard lock(mutex_);
  run_assignments_.emplace_back(std::string(name), std::string(expression));
  return run_assignment_result;
}

std::int8_t FakeHost::run_file(std::string_view path) {
  // The result goes through run as uint8 and back, so a negative scripted value survives; e.g. -1
  // comes back as -1.
  return static_cast<std::int8_t>(
      run({std::string(path), false, true, current_thread_name()}, static_cast<std::uint8_t>(run_file_result)));
}

std::uint8_t FakeHost::run_text(std::string_view text, bool record) {
  return run({std::string(text), record, false, current_thread_name()}, run_text_result);
}

std::uint8_t FakeHost::run(run_call_t call, std::uint8_t scripted) {
  {
    std::lock_guard lock(mutex_);
    runs_.push_back(call);
  }
  // The lock is released before notifying and before on_run, so a waiter sees the run even while
  // on_run blocks.
  ran_.notify_all();
  return on_run ? on_run(call) : scripted;
}

// The containers flag is ignored; nothing is written for a null stream or an empty script.
void FakeHost::write_script(FILE* stream, bool) {
  if (stream != nullptr && !script.empty()) std::fwrite(script.data(), 1, script.size(), stream);
}

// An empty result always comes with `lost` set. Listed reasons win; otherwise only top-level ids,
// not nested ones, give their name.
std::string FakeHost::script_variable(std::uint64_t id, std::string& lost) {
  if (const auto why = script_lost.find(id); why != script_lost.end()) {
    lost = why->second;
    return {};
  }
  for (auto& object : objects_) {
    if (object->get_id() == id) return std::string(object->get_name());
  }
  lost = "it was made in Python and no variable holds it now";
  return {};
}

}  // namespace ombrix::test
