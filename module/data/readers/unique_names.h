#pragma once
// Names made unique among their siblings: a repeat of a name gets the first
// free suffix "_2", "_3", ...
#include <functional>
#include <string>

namespace morvit::rd {

// name when it is not taken, else the first of name_2, name_3, ... that is not.
std::string unique_name(const std::string& name, const std::function<bool(const std::string&)>& taken);

}  // namespace morvit::rd
