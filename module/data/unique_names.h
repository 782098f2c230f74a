#pragma once
// Names that must differ within one list (table columns, struct fields): a
// repeated name gets a numbered suffix.
#include <functional>
#include <string>
#include <string_view>

namespace morvit::rd {

// The name itself when it is not taken, else the first of "<name>_2",
// "<name>_3", ... that is not taken.
std::string unique_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

}  // namespace morvit::rd
