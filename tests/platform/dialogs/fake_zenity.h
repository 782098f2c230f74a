#pragma once
// A stand-in `zenity` first on PATH for the current test: it records its
// arguments (each ended by a NUL), writes GTK-like noise on standard error,
// prints a preset answer on standard output and exits with a preset status.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace ombrix::test {

class FakeZenity {
 public:
  FakeZenity() : dir_(scratch_dir("fake-zenity")), path_before_(getenv("PATH") ? getenv("PATH") : "") {
    const auto script = dir_ / "zenity";
    write_file(script,
               "#!/bin/sh\n"
               "dir=\"$(dirname \"$0\")\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/args\"\n"
               "echo '(zenity:1): Gtk-WARNING **: cannot open display: :99' >&2\n"
               "cat \"$dir/answer\"\n"
               "exit \"$(cat \"$dir/status\")\"\n");
    chmod(script.c_str(), 0755);
    answer("", 1);
    setenv("PATH", (dir_.string() + ":" + path_before_).c_str(), 1);
  }
  ~FakeZenity() { setenv("PATH", path_before_.c_str(), 1); }
  FakeZenity(const FakeZenity&) = delete;
  FakeZenity& operator=(const FakeZenity&) = delete;

  // What the next run prints and its exit status.
  void answer(const std::string& out, int status) {
    write_file(dir_ / "answer", out);
    write_file(dir_ / "status", std::to_string(status));
  }
  // The arguments of the last run.
  std::vector<std::string> args() const {
    const std::string text = read_file(dir_ / "args");
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      out.push_back(text.substr(start, end - start));
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::string path_before_;
};

}  // namespace ombrix::test
