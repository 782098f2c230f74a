#include "module/data/readers/file_stamp.h"

namespace morvit::rd {

file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec) {
  file_stamp_t stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (!ec) stamp.time = std::filesystem::last_write_time(path, ec);
  return stamp;
}

}  // namespace morvit::rd
