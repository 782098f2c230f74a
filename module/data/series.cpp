#include "module/data/series.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "base/services/mem.h"
#include "module/data/bank.h"
#include "module/data/buffers/axpb.h"
#include "module/data/buffers/own_buffers.h"
#include "module/data/buffers/records.h"
#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/reader.h"
#include "module/data/report.h"

namespace morvit {

namespace {

using vector_t = trenka::shared_vector<double>;

// Gives v a buffer of its own when another holder shares it or it is a
// source buffer, so that writing through v changes nobody else's data.
void make_private(vector_t& v) {
  if (v.deferred()) {
    v = vector_t::own_index(v.size());
    return;
  }
  if (v.empty() || (v.use_count() <= 1 && !is_source(v))) return;
  vector_t own;
  own.assign(v.size(), v.data());
  v = std::move(own);
}

// Index of the first element not less than t (a deferred index is not built).
std::uint64_t first_not_less(const vector_t& v, double t) {
  if (v.deferred()) {
    if (!(t > 0.0)) return 0;
    const double first = std::ceil(t);
    return first >= static_cast<double>(v.size()) ? v.size() : static_cast<std::uint64_t>(first);
  }
  return static_cast<std::uint64_t>(std::lower_bound(v.begin(), v.end(), t) - v.begin());
}

// Live windows are written while other threads may draw the same buffers: each
// element is stored whole, so a reader sees the old or the new value, never a
// torn one.
void store(double* p, std::uint64_t i, double value) {
  std::atomic_ref<double>(p[i]).store(value, std::memory_order_relaxed);
}

}  // namespace

TimeSeries::TimeSeries(std::string_view main, std::string_view full)
    : main_name(main), full_name(full), stamp(std::chrono::steady_clock::now()) {}

std::uint8_t TimeSeries::load() {
  if (!x.empty()) return status_ok;
  series_pin_t pinned(*this);
  // Readers' notices reach the console once the load is over, outside any
  // lock a reader takes.
  deferred_notices_t deferred;

  std::vector<rd::rto_t> requests(readers.size());
  for (std::size_t k = 0; k < readers.size(); ++k) {
    requests[k].main_name = main_name;
    requests[k].full_name = full_name;
    readers[k]->load(requests[k]);
  }
  return adopt(requests);
}

std::uint8_t TimeSeries::adopt(std::vector<rd::rto_t>& requests) {
  std::uint64_t total = 0;
  for (rd::rto_t& request : requests) {
    if (!request.x.empty() && request.x.size() == request.y.size()) {
      request.status = status_ok;
      total += request.x.size();
    } else {
      request.status = status_failed;
    }
  }
  if (total == 0) return status_failed;

  if (readers.size() == 1) {
    // Shared buffers stay shared: every step that writes copies first.
    x = std::move(requests[0].x);
    y = std::move(requests[0].y);
    requests.clear();
    take_pending_x();
    apply_gain();
    apply_window();
    return status_ok;
  }

  vector_t mx, my;
  mx.reserve(total);
  my.reserve(total);
  std::vector<std::uint64_t> position(requests.size(), 0);
  for (std::uint64_t n = 0; n < total; ++n) {
    std::size_t best = requests.size();
    for (std::size_t k = 0; k < requests.size(); ++k) {
      const rd::rto_t& r = requests[k];
      if (r.status != status_ok || position[k] >= r.x.size()) continue;
      // Strictly greater: of equal x values the earlier reader's sample comes first.
      if (best == requests.size() || requests[best].x[position[best]] > r.x[position[k]]) best = k;
    }
    const rd::rto_t& r = requests[best];
    mx.push_back(r.x[position[best]]);
    my.push_back(r.y[position[best]]);
    ++position[best];
  }
  x = std::move(mx);
  y = std::move(my);
  std::uint8_t status = status_ok;
  for (const rd::rto_t& r : requests) {
    if (r.status != status_ok) {
      status = r.status;
      break;
    }
  }
  requests.clear();
  take_pending_x();
  apply_gain();
  apply_window();
  return status;
}

void TimeSeries::add_reader(std::shared_ptr<rd::Reader> reader) {
  if (derived && !readers.empty()) return;
  // Two entries of one reader under one name would load its samples twice.
  if (std::find(readers.begin(), readers.end(), reader) != readers.end()) return;
  readers.push_back(std::move(reader));
}

std::vector<std::uint8_t> load_batch(const std::vector<std::shared_ptr<TimeSeries>>& list) {
  std::vector<std::uint8_t> status(list.size(), status_ok);
  // Every series of the batch stays loaded until the batch is over, and the
  // memory budget is made to hold once, before any reader allocates.
  std::vector<std::unique_ptr<series_pin_t>> pinned;
  pinned.reserve(list.size());
  for (const auto& s : list) {
    if (s) pinned.push_back(std::make_unique<series_pin_t>(*s));
  }
  trenka::mem::reserve(0);
  const deferred_notices_t deferred;

  struct group_t {
    rd::Reader* reader;
    std::vector<std::size_t> members;
  };
  std::vector<group_t> groups;
  std::unordered_set<const TimeSeries*> seen;
  for (std::size_t i = 0; i < list.size(); ++i) {
    TimeSeries* s = list[i].get();
    if (s == nullptr || s->loaded() || !seen.insert(s).second) continue;
    if (s->readers.size() != 1) {
      status[i] = s->load();
      continue;
    }
    rd::Reader* reader = s->readers.front().get();
    auto it = std::find_if(groups.begin(), groups.end(), [&](const group_t& g) { return g.reader == reader; });
    if (it == groups.end()) it = groups.insert(groups.end(), group_t{reader, {}});
    it->members.push_back(i);
  }

  for (const group_t& g : groups) {
    std::vector<rd::rto_t> requests(g.members.size());
    for (std::size_t j = 0; j < g.members.size(); ++j) {
      requests[j].main_name = list[g.members[j]]->main_name;
      requests[j].full_name = list[g.members[j]]->full_name;
    }
    try {
      g.reader->load_batch(requests);
    } catch (const std::exception&) {
      // One variable the reader refuses fails the others no more than a
      // single load would; the refused ones stay unloaded, for a later load
      // to report.
      for (std::size_t i : g.members) {
        try {
          status[i] = list[i]->load();
        } catch (const std::exception&) {
          status[i] = status_failed;
        }
      }
      continue;
    }
    for (std::size_t j = 0; j < g.members.size(); ++j) {
      std::vector<rd::rto_t> one(1);
      one[0] = std::move(requests[j]);
      status[g.members[j]] = list[g.members[j]]->adopt(one);
    }
  }
  return status;
}

std::shared_ptr<TimeSeries> TimeSeries::child(std::string_view main, std::string_view full) {
  return child_in(children, main, full);
}

std::weak_ptr<TimeSeries> TimeSeries::find(std::string_view name) const {
  auto it = children.find(std::string(name));
  if (it == children.end()) return {};
  return it->second;
}

void TimeSeries::apply_gain() {
  if (x_gain != 1.0 || x_offset != 0.0) {
    make_private(x);
    apply_axpb(x, x_gain, x_offset);
  }
  if (y_gain != 1.0 || y_offset != 0.0) {
    make_private(y);
    apply_axpb(y, y_gain, y_offset);
  }
}

void TimeSeries::apply_window() {
  if (tini == no_tini && tend == no_tend) return;
  const std::uint64_t n = std::min(x.size(), y.size());
  if (n == 0) return;
  // The first sample at or past tend is kept. A window that starts past the
  // last sample cuts nothing: the data are only moved, the last sample to 0.
  const std::uint64_t start = first_not_less(x, tini);
  const bool cut = start < n;
  const std::uint64_t i0 = cut ? start : n - 1;
  const std::uint64_t i1 = cut ? std::max(i0, std::min(first_not_less(x, tend), n - 1)) : n - 1;
  if (x.deferred()) {
    if (!cut) {
      make_private(x);
      apply_axpb(x, 1.0, -static_cast<double>(i0));
      return;
    }
    // The index cut and moved to start at 0 is the index of the cut's length.
    if (i0 > 0 || i1 + 1 < n || x.size() != y.size()) {
      vector_t cy;
      cy.assign(i1 - i0 + 1, y.data() + i0);
      y = std::move(cy);
    }
    x = vector_t::index(i1 - i0 + 1);
    return;
  }
  const double x0 = x[i0];
  if (cut && (i0 > 0 || i1 + 1 < n || x.size() != y.size())) {
    vector_t cx, cy;
    cx.assign(i1 - i0 + 1, x.data() + i0);
    cy.assign(i1 - i0 + 1, y.data() + i0);
    x = std::move(cx);
    y = std::move(cy);
  } else {
    make_private(x);
  }
  apply_axpb(x, 1.0, -x0);
}

void TimeSeries::rt_reserve(std::uint64_t n) {
  for (auto& [name, weak] : children) {
    if (auto c = weak.lock()) c->rt_reserve(n);
  }
  x.resize(n);
  y.resize(n);
  rt_filled = 0;
}

std::uint8_t TimeSeries::rt_read() {
  for (auto& [name, weak] : children) {
    if (auto c = weak.lock()) c->rt_read();
  }
  if (owner == nullptr || (owner->flags & flag_load_attempted) == 0) return status_ok;
  if (readers.empty()) return status_failed;

  const deferred_notices_t deferred;
  rd::rto_t request;
  request.main_name = main_name;
  request.full_name = full_name;
  request.quiet = true;
  readers.front()->load(request);
  const std::uint64_t m = request.x.size();
  if (m == 0 || m != request.y.size()) return status_failed;

  const std::uint64_t n = std::min(x.size(), y.size());
  if (n == 0) return status_ok;
  own_x();
  own_y();
  double* px = x.data();
  double* py = y.data();
  const double* rx = request.x.data();
  const double* ry = request.y.data();
  if (n <= m) {
    for (std::uint64_t i = 0; i < n; ++i) {
      store(px, i, rx[m - n + i]);
      store(py, i, ry[m - n + i]);
    }
    rt_filled = n;
    return status_ok;
  }
  // The window moves left by m and the new samples fill its end.
  for (std::uint64_t i = 0; i + m < n; ++i) {
    store(px, i, px[i + m]);
    store(py, i, py[i + m]);
  }
  for (std::uint64_t i = 0; i < m; ++i) {
    store(px, n - m + i, rx[i]);
    store(py, n - m + i, ry[i]);
  }
  // Slots never filled by the source take the earliest real time, so the
  // window's x still rises; a source whose time starts at 0.0 is no exception.
  rt_filled = std::min(n, rt_filled + m);
  const std::uint64_t unfilled = n - rt_filled;
  for (std::uint64_t i = 0; i < unfilled; ++i) store(px, i, px[unfilled]);
  return status_ok;
}

void TimeSeries::replace_xdata(vector_t v) {
  modified = true;
  if (loaded()) {
    if (!x.same_buffer(v)) write_x(v);
  } else {
    // Not loaded: the samples stay in the sources until a load, which then
    // takes this x.
    pending_x = v;
  }
  for (auto& [name, weak] : children) {
    if (auto c = weak.lock()) c->replace_xdata(loaded() ? x : v);
  }
}

void TimeSeries::take_pending_x() {
  if (pending_x.empty()) return;
  vector_t v = std::move(pending_x);
  pending_x.reset();
  if (!loaded()) return;
  modified = true;
  write_x(v);
}

void TimeSeries::write_x(const vector_t& v) {
  own_x();
  const std::uint64_t n = std::min(v.size(), x.size());
  if (n) std::memmove(x.data(), v.data(), n * sizeof(double));
  if (v.size() != x.size()) {
    notice("Inconsistent x-values vector sizes for {:s}: {:d} x {:d}", main_name, x.size(), v.size());
  }
}

void TimeSeries::own_x() { own_field({this}, &TimeSeries::x); }
void TimeSeries::own_y() { own_field({this}, &TimeSeries::y); }

std::shared_ptr<TimeSeries> child_in(series_map_t& map, std::string_view main, std::string_view full) {
  const std::string key(main);
  auto it = map.find(key);
  if (it != map.end()) {
    if (auto found = it->second.lock()) return found;
  }
  // Missing, or its series is gone: a new registered series takes the place.
  if (!rd::bank) throw std::logic_error("The data bank does not exist: start the module first");
  auto s = std::make_shared<TimeSeries>(main, full);
  rd::bank->insert(s);
  map.insert_or_assign(key, s);
  return s;
}

}  // namespace morvit
