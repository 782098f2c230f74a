#pragma once
// The base of every reader: a tree of variable entries filled once by `scan`,
// and `load`, which fills one load request with the samples of one variable.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/services/shared_vector.h"

namespace morvit::rd {

// One node of a reader's tree of variables.
struct entry_t {
  std::string name;       // becomes the series' main name
  std::string full_name;  // the dotted name the reader looks the variable up by
  std::vector<entry_t> children;
};

// One load request, made by the series for each reader and load.
struct rto_t {
  std::string_view main_name;
  std::string_view full_name;
  trenka::shared_vector<double> x;
  trenka::shared_vector<double> y;
  bool quiet = false;       // a missing name is no error: leave x and y empty
  std::uint8_t status = 0;  // 0 or 255, set by the series; readers leave it
};

class Reader {
 public:
  explicit Reader(std::filesystem::path path);
  virtual ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads the source's list of variables into root and index; called once.
  virtual void scan() = 0;
  // Appends the samples of the variable named in the request to its x and y.
  virtual void load(rto_t& request) = 0;
  // Fills several requests of this reader at once; by default one load each.
  virtual void load_batch(std::vector<rto_t>& requests);
  // Whether a later load gives the same samples again, so that the series may
  // be unloaded under memory pressure (false for data that lives only in memory).
  virtual bool reloadable() const { return true; }

  // The full name of a child entry: the name alone under an empty parent.
  static std::string join(std::string_view parent, std::string_view name);

  // Replaces an x that does not rise (or rises nowhere) by 0, 1, 2, ... in
  // place, with two notices naming this reader's path; true when it did.
  bool check_time(trenka::shared_vector<double> x) const;
  // The two notices of a replaced x.
  void notice_time_replaced() const;

  std::filesystem::path path;
  entry_t root;
  std::unordered_map<std::string, std::uint64_t> index;
};

}  // namespace morvit::rd
