// The code generators, not built yet: each answers a failure code until its
// own implementation replaces it here.
#include "platform/blocks/blocks.h"
#include "platform/blocks/result_text.h"

namespace coder_c {
result_t generate_code(std::string_view, trenka::IMetaModel*) { return trenka::result::unknown; }
}  // namespace coder_c

namespace coder_py {
result_t generate_code(std::string_view, trenka::IMetaModel*) { return trenka::result::unknown; }
}  // namespace coder_py
