// The block factory: a type name's 32-bit name hash picks the kind, and the
// name itself is compared after the match, so a name that only shares a
// kind's hash makes nothing.
#include <cstdint>

#include "ui/modelbuilder/block_kinds.h"
#include "ui/modelbuilder/view_block_subsys.h"

namespace selkar::tb3 {
namespace {

// h = 5381, then h = h * 33 ^ c for each byte taken as a signed char.
constexpr std::uint32_t type_hash(std::string_view name) {
  std::uint32_t h = 5381;
  for (const char c : name)
    h = (h * 33u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h;
}

static_assert(static_cast<std::int32_t>(type_hash("abs")) == 193409685);
static_assert(static_cast<std::int32_t>(type_hash("constant")) == -1897373189);
static_assert(static_cast<std::int32_t>(type_hash("subsystem")) == -368199228);

}  // namespace

std::shared_ptr<ViewBlock> make_view_block(std::string_view type) {
  // The name ends at its first zero byte.
  type = type.substr(0, type.find('\0'));
  if (type.empty()) return nullptr;
  switch (type_hash(type)) {
#define SELKAR_TB3_MAKE_KIND(name, kind)               \
  case type_hash(kind):                                \
    if (type == kind) return std::make_shared<name>(); \
    return nullptr;
    SELKAR_TB3_KINDS(SELKAR_TB3_MAKE_KIND)
#undef SELKAR_TB3_MAKE_KIND
    case type_hash("subsys"):
      if (type == "subsys") return std::make_shared<ViewBlockSubSys>();
      return nullptr;
    case type_hash("subsystem"):
      if (type == "subsystem") return std::make_shared<ViewBlockSubSys>();
      return nullptr;
    case type_hash("refsys"):
      if (type == "refsys") return std::make_shared<ViewBlockRefSys>();
      return nullptr;
    default:
      return nullptr;
  }
}

}  // namespace selkar::tb3
