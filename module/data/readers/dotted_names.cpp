/*
 * Grows a tree of entries from dotted names. Existing children are found through one hash map
 * keyed by parent id and name segment, so sibling lists are never scanned.
 */
#include "module/data/readers/dotted_names.h"

#include <cstring>

namespace morvit::rd {

DottedNames::DottedNames(entry_t& parent, std::string_view parent_full) : parent_(parent), parent_full_(parent_full) {
  index_children(parent_, 0);
}

std::string DottedNames::key(std::size_t parent_id, std::string_view head) {
  // The id's raw bytes form a fixed-width prefix, so a name segment can never run into the id part
  // and two parents never share a key.
  std::string k(sizeof parent_id, '\0');
  std::memcpy(k.data(), &parent_id, sizeof parent_id);
  k.append(head);
  return k;
}

void DottedNames::index_children(const entry_t& entry, std::size_t id) {
  for (std::size_t i = 0; i < entry.children.size(); ++i) {
    const auto [it, fresh] = placed_.try_emplace(key(id, entry.children[i].name), place_t{next_id_, i});
    if (!fresh) continue;  // a repeated name: the first is the one found
    ++next_id_;
    // A repeated name's subtree is never indexed, so names below it are looked up under the first
    // entry of that name.
    index_children(entry.children[i], it->second.id);
  }
}

void DottedNames::add(std::string_view name) {
  entry_t* at = &parent_;
  std::size_t at_id = 0;
  std::string_view rest = variable_name(name);
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view head = rest.substr(0, dot);
    // Adding "a.b" to an empty parent places a with id 1 under id 0, then b with id 2 under id 1.
    const auto [it, fresh] = placed_.try_emplace(key(at_id, head), place_t{next_id_, at->children.size()});
    if (fresh) {
      ++next_id_;
      const std::string& full = at == &parent_ ? parent_full_ : at->full_name;
      at->children.push_back(entry_t{std::string(head), Reader::join(full, head), {}});
    }
    if (dot == std::string_view::npos) return;
    at = &at->children[it->second.index];
    at_id = it->second.id;
    rest = rest.substr(dot + 1);
  }
}

std::string_view variable_name(std::string_view name) { return name.substr(0, name.find_first_of("\r\n")); }

}  // namespace morvit::rd
