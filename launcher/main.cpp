// ombrix_app: picks the library's entry point from the first argument
// (compared ignoring case): none or --data opens the window, --help prints the
// usage, anything else runs Python on the command line.
#include <strings.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "launcher/fatal_signal.h"
#include "ui/shell/entry.h"

namespace {

int print_usage(std::string_view program_path) {
  const std::size_t cut = program_path.find_last_of('/');
  const std::string name(cut == std::string_view::npos ? program_path : program_path.substr(cut + 1));
  // With standard output closed or a reader gone the text is lost, never the
  // exit code.
  std::signal(SIGPIPE, SIG_IGN);
  std::printf(
      "\n\n%s\n\nUsage:\n  %s [--help] [--data <file>]\n\nOptions:\n"
      "  --help          Display this help message.\n"
      "  --data <file>   Open data file.\n\nExamples:\n  %s --data "
      "/path/to/data.csv\n\n",
      name.c_str(), name.c_str(), name.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ombrix::launcher::install_fatal_handlers();
  const char* first = argc > 1 ? argv[1] : nullptr;
  if (first == nullptr || strcasecmp(first, "--data") == 0) return init_app(argc, argv);
  if (strcasecmp(first, "--help") == 0) return print_usage(argv[0] != nullptr ? argv[0] : "ombrix_app");
  return init_cmd(argc, argv);
}
