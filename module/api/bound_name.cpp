/*
 * Picks the attribute name a series is bound under on its holder, and when the plain name is
 * special or defined by the holder's type, adds the first numeric suffix free in both the type and
 * the instance dict.
 */
#include "module/api/bound_name.h"

#include "base/services/format.h"
#include "module/api/identifier.h"

namespace morvit::fn {

bool taken_by_the_type(PyTypeObject* type, const std::string& name) {
  // Any name of four or more characters that both starts and ends with two underscores counts as
  // taken, whether or not the type defines it.
  if (name.size() >= 4 && name.starts_with("__") && name.ends_with("__")) return true;
  return type->tp_dict != nullptr && PyDict_GetItemString(type->tp_dict, name.c_str()) != nullptr;
}

std::string bound_name(PyTypeObject* type, PyObject* dict, std::string_view main_name, std::string& renamed) {
  const std::string name = python_identifier(main_name);
  if (!taken_by_the_type(type, name)) return name;
  std::string chosen;
  // Counts up from 1 until a candidate is in neither place. For example, "len" taken by the type
  // with "len_1" already in dict yields "len_2".
  for (int k = 1;; ++k) {
    chosen = name + "_" + std::to_string(k);
    if (taken_by_the_type(type, chosen)) continue;
    if (dict == nullptr || PyDict_GetItemString(dict, chosen.c_str()) == nullptr) break;
  }
  // The first rename has no leading separator and later ones are joined with ", ", so renamed
  // reads "'a' as 'a_1', 'b' as 'b_1'".
  renamed += trenka::fmt_ns::format("{:s}'{:s}' as '{:s}'", renamed.empty() ? "" : ", ", name, chosen);
  return chosen;
}

}  // namespace morvit::fn
