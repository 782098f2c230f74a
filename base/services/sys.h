#pragma once
// Folders, process facts, files and child processes of the base library.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "base/services/format.h"

namespace trenka::sys {

// Folders and files, computed by the start-up (`trenka::init_app` / `init_pyd`).
const std::filesystem::path& app_path();        // program folder (argv[0]'s folder)
const std::filesystem::path& dll_path();        // folder of the library's own file
const std::filesystem::path& home_path();       // the user's home folder
const std::filesystem::path& dotombrix_path();  // home/.ombrix
const std::filesystem::path& python_path();     // app/python
const std::filesystem::path& example_path();    // app/examples
const std::filesystem::path& cache_path();      // per-user/cache
const std::filesystem::path& config_path();     // per-user/config.dat
const std::filesystem::path& logs_path();       // per-user/logs
const std::filesystem::path& log_path();        // logs/"log %Y%m%d %H%M%S.txt"
const std::filesystem::path& minidump_path();   // logs/"minidump %Y%m%d %H%M%S.dmp"
const std::filesystem::path& plugin_path();     // per-user/plugins
const std::filesystem::path& quick_path();      // per-user/quick
std::string_view user_name();

// Computes and creates the folders; called by both start-ups only. Does nothing
// when the folders of the current session are already set.
void init_app(std::string_view argv0);
// Forgets the folders of the session, so the next start-up computes them again.
void reset_paths();
// Removes entries of the logs and cache folders created more than 7 days ago,
// and siblings of the settings file left by stores whose process is gone.
void cleanup();
// The same, measured from the given time (seconds since 1970).
void cleanup(std::int64_t now_seconds);

// Process facts.
void set_main_thread();  // the calling thread becomes the main thread
bool is_thread_main();
// Names the calling thread for debuggers and the log's thread column.
void set_thread_name(std::string_view name);
// The calling thread's label in the log; empty until named or first logged.
// Kept in trivially destructible storage (base/services/lasting.h), cut to
// thread_label_size bytes.
inline constexpr std::size_t thread_label_size = 63;
std::string_view thread_label();
void set_thread_label(std::string_view label);

// File helpers.
bool exists(const std::filesystem::path& path);
long size(const std::filesystem::path& path);  // 0 when the path cannot be queried
bool ext_check(const std::filesystem::path& path, std::string_view ext);
bool write_check(const std::filesystem::path& path, std::string& message);
std::uint64_t line_count(const std::filesystem::path& path);
std::string get_error_string(int code);
std::string get_error_string();  // for the calling thread's last error (errno)

// Runs program with argv[1..argc-1] as its arguments, each passed unchanged, the
// child's standard output and error read through one pipe and copied to
// std::cout as they arrive. The child reads the caller's own standard
// input. Returns the child's exit status (128 + signal when it was killed).
// Throws exc::error_t when the pipe or the process cannot be made.
int exec_argv_and_print(const std::filesystem::path& program, int argc, char** argv);

// An owned, zero-filled byte array.
struct buffer_t {
  buffer_t() = default;
  explicit buffer_t(std::uint64_t n);
  buffer_t(buffer_t&&) noexcept = default;
  buffer_t& operator=(buffer_t&&) noexcept = default;

  std::unique_ptr<char[]> array;
  std::uint64_t size = 0;
  char* data = nullptr;
};

// One open C stream. Mode bits: 1 read, 2 write, 8 append, 32 binary.
class File {
 public:
  static constexpr int mode_read = 1;
  static constexpr int mode_write = 2;
  static constexpr int mode_append = 8;
  static constexpr int mode_binary = 32;
  static constexpr std::uint64_t read_buffer_size = 2'097'152;
  // End-of-line kinds.
  static constexpr int eol_cr = 0;
  static constexpr int eol_crlf = 1;
  static constexpr int eol_lf = 2;

  // Throws std::runtime_error with the C library's text when the file cannot be opened.
  File(const std::filesystem::path& path, int mode);
  // An unnamed scratch file (std::tmpfile), written and then read back through
  // handle(): no name a link could take, nothing left behind after a kill.
  struct temporary_t {};
  static constexpr temporary_t temporary{};
  explicit File(temporary_t);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool good() const;
  // Reads up to the buffer's size into the buffer; returns the bytes read.
  std::uint64_t read();
  // The next line without its end-of-line, or null at end of file or error. A
  // line longer than the buffer comes back in buffer-sized pieces.
  char* readline();
  void seek(long offset);
  void stage_clear() { stage.clear(); }
  FILE* handle() const { return handle_; }
  const std::filesystem::path& path() const { return path_; }
  int mode() const { return mode_; }
  int eol() const { return eol_; }
  const buffer_t& buffer() const { return buffer_; }

  // Formats, writes the text with one fwrite, then "\n". A short write throws
  // std::system_error from errno.
  template <typename... Args>
  void print(fmt_ns::format_string<Args...> fmt, Args&&... args) {
    write_line(fmt_ns::format(fmt, std::forward<Args>(args)...));
  }

  // A staging text callers may fill; the File never reads it.
  std::string stage;

 private:
  void detect_eol();
  void write_line(const std::string& text);

  FILE* handle_ = nullptr;
  std::filesystem::path path_;
  int mode_ = 0;
  buffer_t buffer_;
  int eol_ = eol_lf;
};

}  // namespace trenka::sys
