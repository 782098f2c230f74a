#pragma once
// A series: one variable of one or more sources, loaded lazily.
//
//   load -> each reader's load -> adopt (one reader) or merge by x (several)
//        -> apply_gain -> apply_window
//
// The post-load steps never write into a buffer another holder still uses (a
// reader that keeps its vectors, a detached series' Python arrays), so an
// unload and a reload give the same values as the first load.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/services/shared_vector.h"

namespace trenka::ilc {
struct dto_source_t;
}  // namespace trenka::ilc

namespace morvit {

namespace rd {
class Reader;
struct rto_t;
}  // namespace rd
struct TimeSeriesObject;
class TimeSeries;

using series_map_t = std::unordered_map<std::string, std::weak_ptr<TimeSeries>>;

inline constexpr double no_tini = std::numeric_limits<double>::lowest();
inline constexpr double no_tend = std::numeric_limits<double>::max();
inline constexpr std::uint8_t status_ok = 0;
inline constexpr std::uint8_t status_failed = 255;

// Made with make_shared and never copied.
class TimeSeries : public std::enable_shared_from_this<TimeSeries> {
 public:
  TimeSeries(std::string_view main_name, std::string_view full_name);
  TimeSeries(const TimeSeries&) = delete;
  TimeSeries& operator=(const TimeSeries&) = delete;

  // 0 when loaded (or already loaded); 255 when no reader gave samples, there
  // is no reader, or one of several readers gave none.
  std::uint8_t load();
  // Takes the samples of filled requests, one per reader in order: the
  // second half of load.
  std::uint8_t adopt(std::vector<rd::rto_t>& requests);
  void add_reader(std::shared_ptr<rd::Reader> reader);
  // The child of that name, made and registered when missing or gone.
  std::shared_ptr<TimeSeries> child(std::string_view main, std::string_view full);
  std::weak_ptr<TimeSeries> find(std::string_view name) const;

  void apply_gain();
  void apply_window();

  // Live sources: the window of n samples, and one refresh of it.
  void rt_reserve(std::uint64_t n);
  std::uint8_t rt_read();

  // A loaded series takes v's values into its x; an unloaded one at its load.
  void replace_xdata(trenka::shared_vector<double> v);
  // Before a write into x (or y) in place: a buffer of its own when another
  // series or a reader shares it. The series' own Python array follows; other
  // holders of the old buffer (a chart's copy) keep its values. A buffer only
  // a reader's cache names stays, and every holder sees the write.
  void own_x();
  void own_y();
  // Adds the derived children that the unpack table names for this series.
  void unpack();

  bool loaded() const { return x.size() != 0; }

  TimeSeriesObject* owner = nullptr;  // not owned
  std::uint64_t id = 0;
  std::string main_name;
  std::string full_name;
  bool derived = false;
  std::chrono::steady_clock::time_point stamp;
  double tini = no_tini;
  double tend = no_tend;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  double x_gain = 1.0;
  double y_gain = 1.0;
  double x_offset = 0.0;
  double y_offset = 0.0;
  std::vector<std::shared_ptr<rd::Reader>> readers;
  series_map_t children;
  // Real samples in the live window (the rest is still the reserve's filling).
  std::uint64_t rt_filled = 0;
  // Memory pressure leaves a pinned series loaded: a load pins it while it
  // runs, and the module until the calling operation has taken its arrays.
  std::atomic<int> pins{0};
  // Samples changed in memory (item assignment, gains on loaded data, in-place
  // operators, sorting, a new x): the sources no longer give them, so the
  // series is never unloaded again.
  bool modified = false;
  // A new x given while not loaded, taken at the next load.
  trenka::shared_vector<double> pending_x;
  // The opening of the container that bound it (files, plug-in, window),
  // shared with the series bound with it, and its attribute path below that
  // container: where a script opens it again once no container holds it.
  // Only strings: neither the container nor its files stay open for it.
  // Empty for a series no container bound (made in Python).
  std::shared_ptr<const trenka::ilc::dto_source_t> opening;
  std::string member;

 private:
  void take_pending_x();
  // v's values into x (as many as both hold).
  void write_x(const trenka::shared_vector<double>& v);
};

// Pins a series for the scope.
class series_pin_t {
 public:
  explicit series_pin_t(TimeSeries& s) : s_(s) { ++s_.pins; }
  ~series_pin_t() { --s_.pins; }
  series_pin_t(const series_pin_t&) = delete;
  series_pin_t& operator=(const series_pin_t&) = delete;

 private:
  TimeSeries& s_;
};

// Loads several series at once. The series read by one reader alone are
// handed to that reader together; the others load one by one. A reader that
// fails leaves its series unloaded, for a later load to report. Each series
// gets the status of its load (status_ok when already loaded).
std::vector<std::uint8_t> load_batch(const std::vector<std::shared_ptr<TimeSeries>>& list);

// The `child` rule shared by series and containers: the live entry of that
// name, else a new series registered with the bank and stored under it.
std::shared_ptr<TimeSeries> child_in(series_map_t& map, std::string_view main, std::string_view full);

}  // namespace morvit
