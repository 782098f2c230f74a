#pragma once
// A reader over fixed samples, for driving series and containers in tests.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "module/data/buffers/source_buffers.h"
#include "module/data/readers/reader.h"

namespace morvit::test {

inline trenka::shared_vector<double> vec(const std::vector<double>& values) {
  trenka::shared_vector<double> v;
  v.assign(values.size(), values.data());
  return v;
}

inline std::vector<double> values(const trenka::shared_vector<double>& v) {
  return std::vector<double>(v.begin(), v.end());
}

struct samples_t {
  std::vector<double> x;
  std::vector<double> y;
};

// Hands out the samples stored for each full name. With `keeps` it keeps one
// pair of vectors per name and hands out shared copies of them, like a reader
// that holds its whole table; otherwise every load gets fresh vectors.
class FakeReader : public rd::Reader {
 public:
  explicit FakeReader(std::map<std::string, samples_t> data, bool keeps = false, std::string path = {})
      : rd::Reader(std::move(path)), data_(std::move(data)), keeps_(keeps) {
    for (const auto& [name, s] : data_) {
      kept_[name] = {vec(s.x), vec(s.y)};
      // What it keeps is its own: series copy before writing into it.
      if (keeps_) {
        add_reader_hold(kept_[name].first);
        add_reader_hold(kept_[name].second);
      }
    }
  }

  // Top-level entries, one per stored name ("a.b" becomes b under a).
  void scan() override {
    ++scans;
    for (const auto& [name, s] : data_) add_entry(name);
  }

  void load(rd::rto_t& request) override {
    ++loads;
    auto it = data_.find(std::string(request.full_name));
    if (it == data_.end()) return;
    if (keeps_) {
      request.x = kept_[it->first].first;
      request.y = kept_[it->first].second;
    } else {
      request.x = vec(it->second.x);
      request.y = vec(it->second.y);
    }
  }

  // What the reader still holds for a name (meaningful with `keeps`).
  std::vector<double> kept_x(const std::string& name) { return values(kept_[name].first); }
  std::vector<double> kept_y(const std::string& name) { return values(kept_[name].second); }

  void set(const std::string& name, samples_t s) { data_[name] = std::move(s); }

  int scans = 0;
  int loads = 0;

 private:
  void add_entry(const std::string& full) {
    std::vector<rd::entry_t>* level = &root.children;
    std::string parent;
    std::size_t start = 0;
    while (true) {
      const std::size_t dot = full.find('.', start);
      const std::string name = full.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      const std::string joined = join(parent, name);
      rd::entry_t* entry = nullptr;
      for (auto& e : *level) {
        if (e.name == name) entry = &e;
      }
      if (entry == nullptr) {
        level->push_back({name, joined, {}});
        entry = &level->back();
      }
      if (dot == std::string::npos) return;
      parent = joined;
      level = &entry->children;
      start = dot + 1;
    }
  }

  std::map<std::string, samples_t> data_;
  std::map<std::string, std::pair<trenka::shared_vector<double>, trenka::shared_vector<double>>> kept_;
  bool keeps_;
};

}  // namespace morvit::test
