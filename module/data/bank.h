#pragma once
// The process-wide registries of containers and series. The registry owns every
// series; containers and parent series hold weak pointers.
//
// bank.cpp holds the registries and registration, bank_lookup.cpp the lookups,
// bank_choice.cpp the reader choice, bank_containers.cpp the container creators
// and memory_pressure.cpp the unloading.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvit {
class Container;
class TimeSeries;
struct TimeSeriesObject;
}  // namespace morvit

namespace morvit::rd {

class Reader;

class Bank {
 public:
  Bank() = default;
  Bank(const Bank&) = delete;
  Bank& operator=(const Bank&) = delete;
  ~Bank();

  // Registers a series under a new id and returns the id.
  std::uint64_t insert(std::shared_ptr<TimeSeries> s);
  // A series over the arrays of a series object made in Python.
  std::uint64_t insert_detached(std::string_view name, TimeSeriesObject* object);
  // The series registered under id; empty when unknown.
  std::shared_ptr<TimeSeries> find(std::uint64_t id) const;
  // Drops the registration of a series (its Python object is going away).
  void erase(std::uint64_t id);

  // Lookups over the registered series, in the registry's order. A pattern is
  // ECMAScript; an invalid or too long one raises "Invalid regular expression".
  std::shared_ptr<TimeSeries> find_variable(const char* name) const;
  std::shared_ptr<TimeSeries> find_regex(const char* pattern) const;
  std::vector<std::shared_ptr<TimeSeries>> list_regex(const char* pattern) const;
  // A registered container holding at least `ratio` of the file's top-level names.
  std::shared_ptr<Container> find_compatible(std::string_view path, double ratio);
  // The registered container whose readers read the series (a derived series
  // through the series it is cut from); empty for a series made in Python and
  // once its container was released.
  std::shared_ptr<Container> container_of(const TimeSeries& s);

  // Container creators: the container, or empty after raising a Python error.
  std::shared_ptr<Container> create_container_from_file(std::string_view path, bool registered);
  std::shared_ptr<Container> create_container_from_file(std::string_view path, std::string_view plugin);
  std::shared_ptr<Container> create_container_from_realtime(std::string_view plugin);
  std::shared_ptr<Container> create_container_from_clipboard();

  // The reader choice: plug-ins, archives, then the built-in readers by content
  // and extension. Each throws when no reader fits.
  std::shared_ptr<Reader> create_reader_from_file(std::string_view path);
  std::shared_ptr<Reader> create_reader_from_file(std::string_view path, std::string_view plugin);
  std::shared_ptr<Reader> create_reader_from_realtime(std::string_view plugin);

  // Installed as the memory budget's reserve callback: unloads loaded series,
  // oldest first, until the budget holds again.
  void on_memory_pressure();

  std::unordered_map<std::uint64_t, std::shared_ptr<Container>> containers;
  std::unordered_map<std::uint64_t, std::shared_ptr<TimeSeries>> series;
  std::mutex lock;

 private:
  std::shared_ptr<Reader> choose_reader(std::string_view path, int archive_depth);
  void register_container(const std::shared_ptr<Container>& c);
};

// The series whose readers read a derived series' samples: the series it is
// cut from, followed up; the series itself when it is not derived. Empty once
// a source series is gone.
std::shared_ptr<const TimeSeries> reading_series(const TimeSeries& s);

// Made by the module's start-up, destroyed by its clean-up; the holder is
// lasting (base/services/lasting.h): objects freed at exit find the bank, or none.
extern std::unique_ptr<Bank>& bank;

}  // namespace morvit::rd
