#pragma once
// Reading model JSON text (model files, referenced models, the clipboard)
// within limits that the editor and the module share: only regular files, of
// a bounded size (a FIFO would block, /dev/zero never ends), nested no deeper
// than the stack can follow, and models that stay a bounded number of blocks
// once their referenced models are read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace trenka::json {

inline constexpr std::uintmax_t k_max_model_bytes = std::uintmax_t{256} << 20;
inline constexpr std::size_t k_max_model_blocks = 1000000;

// The whole file; throws std::runtime_error saying why it cannot be read.
std::string read_model_text(const std::filesystem::path& path);

// The text parsed; throws the JSON library's parse error for text that is not
// JSON, std::runtime_error for text nested too deeply.
nlohmann::json parse_model_text(std::string_view text);

// Where a referenced model's file is read from.
struct reference_t {
  std::filesystem::path file;
  // Not beside `referrer` but found from the working folder.
  bool from_working_folder = false;
};

// A referenced model's file: an absolute `name` as it is; a relative one
// beside `referrer` (the file that names it), else from the working folder
// when it is there, else beside `referrer` (where it is missing). Without a
// referrer, `name` as it is.
reference_t reference_file(const std::filesystem::path& name, const std::filesystem::path& referrer);

// What a reader says when it reads `name` from the working folder.
std::string working_folder_notice(const std::filesystem::path& name, const std::filesystem::path& referrer);

// The blocks a model file holds once its referenced models are read, each
// distinct file read once; counting stops once past `limit`. A file that
// cannot be read, a cycle or a chain too deep counts nothing here: reading
// the model reports it.
std::size_t count_model_blocks(const std::filesystem::path& path, std::size_t limit);

// The refusal of a model that would hold more than k_max_model_blocks blocks.
std::string too_many_blocks_text();

}  // namespace trenka::json
