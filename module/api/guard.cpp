/*
 * Keeps, per thread, how deeply operation scopes are nested and which series were pinned during
 * them, and turns the exception being handled into a Python error. Each operation_scope_t raises
 * the depth. pin_for_operation records a series once and raises its pins count, but only while a
 * scope is open. When the outermost scope ends, every recorded series loses exactly the one pin it
 * gained.
 */
#include "module/api/guard.h"

#include <exception>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/services/exc.h"
#include "base/services/lasting.h"
#include "base/services/log.h"
#include "module/api/native_waits.h"
#include "module/data/report.h"
#include "module/data/series.h"

namespace morvit::fn {

namespace {

// Reached by module calls that run at exit, so trivially destructible.
struct operation_state_t {
  int depth = 0;
  trenka::thread_list<std::shared_ptr<TimeSeries>> pinned;
};
// The state can be reached by module calls that run at exit, so it must have no destructor that
// could run before them; this assert rejects any member that would add one.
static_assert(std::is_trivially_destructible_v<operation_state_t>);

thread_local operation_state_t operation_state;

}  // namespace

operation_scope_t::operation_scope_t() noexcept { ++operation_state.depth; }

operation_scope_t::~operation_scope_t() {
  if (--operation_state.depth > 0) return;
  // The list is moved into a local vector before the pins are lowered. Only the outermost scope
  // reaches this line, because nested scopes return above.
  const std::vector<std::shared_ptr<TimeSeries>> pinned = operation_state.pinned.take();
  for (const auto& s : pinned) --s->pins;
}

void pin_for_operation(const std::shared_ptr<TimeSeries>& s) {
  // A null series is ignored, and so is any call made outside every scope. The linear duplicate
  // check gives each series a single pin per outermost operation, which matches the single
  // decrement in the destructor.
  if (!s || operation_state.depth == 0) return;
  for (const auto& held : operation_state.pinned.items()) {
    if (held == s) return;
  }
  operation_state.pinned.push(s);
  ++s->pins;
}

void translate_current_exception() noexcept {
  try {
    // Rethrowing lets each catch below test the type of the exception being handled.
    // std::bad_alloc must stay above std::exception, which it derives from, or it would be
    // reported as a plain Exception.
    throw;
  } catch (const python_error_t&) {
    // This ensures that a failure value never reaches Python without an error set.
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "Error without an exception set");
  } catch (const trenka::exc::interrupt_t&) {
    restore_interrupt();
  } catch (const trenka::exc::memory_t& e) {
    raise_error(PyExc_MemoryError, "{:s}", e.what());
  } catch (const std::bad_alloc&) {
    trenka::log::write(trenka::log::warn, "Out of memory");
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    raise_error(PyExc_Exception, "{:s}", e.what());
  } catch (...) {
    raise_error(PyExc_Exception, "{:s}", "Unknown error");
  }
}

void throw_if_python_error() {
  if (PyErr_Occurred()) throw python_error_t{};
}

}  // namespace morvit::fn
