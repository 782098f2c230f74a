#pragma once
// The tree of a plug-in's variable names: a.b.c becomes the nested entries a,
// a.b and a.b.c. A name ends at its first carriage return or line feed. Every
// entry placed is kept in one map, so that n names take time
// linear in n however many siblings share a parent. Entries are known by their
// parent and name, never by full name alone: under an empty parent name ".c"
// and "c" both join to "c".
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "module/data/readers/reader.h"

namespace morvit::rd {

class DottedNames {
 public:
  // Names go below parent, whose full name is parent_full; the entries it
  // already has are found like the ones added.
  DottedNames(entry_t& parent, std::string_view parent_full);

  void add(std::string_view name);

 private:
  struct place_t {
    std::size_t id;     // of the entry, as a parent in keys
    std::size_t index;  // among its parent's children (a growing vector moves them)
  };

  // The key of the child `head` of the entry numbered parent_id.
  static std::string key(std::size_t parent_id, std::string_view head);
  void index_children(const entry_t& entry, std::size_t id);

  entry_t& parent_;
  std::string parent_full_;
  std::size_t next_id_ = 1;  // 0 is parent_
  std::unordered_map<std::string, place_t> placed_;
};

// The name as a plug-in's variable: cut at its first carriage return or line feed.
std::string_view variable_name(std::string_view name);

}  // namespace morvit::rd
