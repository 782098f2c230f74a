#include "module/data/readers/file_stamp.h"

#include "platform/os/file_system.h"

namespace morvit::rd {

file_stamp_t file_stamp(const std::filesystem::path& path, std::error_code& ec) {
  file_stamp_t stamp;
  stamp.size = std::filesystem::file_size(path, ec);
  if (!ec) stamp.time = std::filesystem::last_write_time(path, ec);
  if (ec) return stamp;
  const ombrix::os::file_identity_t identity = ombrix::os::file_identity(path);
  if (!identity.ok) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return stamp;
  }
  stamp.device = identity.device;
  stamp.inode = identity.inode;
  return stamp;
}

}  // namespace morvit::rd
