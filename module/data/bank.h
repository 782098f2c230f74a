#pragma once
// The process-wide registries of containers and series. The registry owns every
// series; containers and parent series hold weak pointers.
//
// This file holds the registries, registration and the memory-pressure
// unloading; the reader choice and the container creators join it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace morvit {
class Container;
class TimeSeries;
struct TimeSeriesObject;
}  // namespace morvit

namespace morvit::rd {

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

  // Installed as the memory budget's reserve callback: unloads loaded series,
  // oldest first, until the budget holds again.
  void on_memory_pressure();

  std::unordered_map<std::uint64_t, std::shared_ptr<Container>> containers;
  std::unordered_map<std::uint64_t, std::shared_ptr<TimeSeries>> series;
  std::mutex lock;
};

// Made by the module's start-up, destroyed by its clean-up.
extern std::unique_ptr<Bank> bank;

}  // namespace morvit::rd
