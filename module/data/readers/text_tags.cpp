#include "module/data/readers/text_tags.h"

#include "base/services/str.h"
#include "base/services/tag.h"

namespace morvit::rd {

double tag_number(std::string_view source, std::string_view text) {
  // Most texts are UTF-8 already: no copy.
  if (trenka::str::is_utf8(text)) return trenka::tag::fetch_or_create(source, text);
  return trenka::tag::fetch_or_create(source, trenka::str::utf8_or_windows1252(text));
}

}  // namespace morvit::rd
