#include "platform/os/utf8_text_scope.h"

#include <locale.h>

#include <initializer_list>

namespace ombrix::os {

namespace {

// Made once and kept for the life of the process: threads may use it at once.
locale_t utf8_characters() {
  static const locale_t made = [] {
    const locale_t base = uselocale(static_cast<locale_t>(nullptr));
    // The process's locale with UTF-8 character types; "C.UTF-8" is part of
    // the C library, "en_US.UTF-8" of most installations.
    for (const char* name : {"C.UTF-8", "en_US.UTF-8"}) {
      const locale_t copy = duplocale(base);
      if (copy == static_cast<locale_t>(nullptr)) return copy;
      if (const locale_t l = newlocale(LC_CTYPE_MASK, name, copy); l != static_cast<locale_t>(nullptr)) return l;
      freelocale(copy);
    }
    return static_cast<locale_t>(nullptr);
  }();
  return made;
}

}  // namespace

Utf8TextScope::Utf8TextScope() {
  if (const locale_t l = utf8_characters(); l != static_cast<locale_t>(nullptr)) previous_ = uselocale(l);
}

Utf8TextScope::~Utf8TextScope() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace ombrix::os
