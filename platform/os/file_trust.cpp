/*
 * Rejects a file for loading when stat cannot read it or its folder, when its owner is neither the
 * effective user nor root, when anyone may write it, or when its folder is world-writable without
 * the sticky bit.
 */
#include "platform/os/file_trust.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::os {

std::string untrusted_reason(const std::filesystem::path& file) {
  struct stat info {};
  // stat follows links, so a link is judged by the file it points to.
  if (::stat(file.c_str(), &info) != 0) return "cannot be inspected";
  if (info.st_uid != ::geteuid() && info.st_uid != 0) return "owned by another user";
  if ((info.st_mode & S_IWOTH) != 0) return "writable by every user";
  std::filesystem::path folder = file.parent_path();
  // A bare file name lives in the current folder.
  if (folder.empty()) folder = ".";
  struct stat parent {};
  if (::stat(folder.c_str(), &parent) != 0) return "in a folder that cannot be inspected";
  if ((parent.st_mode & S_IWOTH) != 0 && (parent.st_mode & S_ISVTX) == 0) return "in a folder writable by every user";
  return {};
}

}  // namespace ombrix::os
