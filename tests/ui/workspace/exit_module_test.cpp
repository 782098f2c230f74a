// A program that starts the real interpreter and leaves everything to process
// exit: containers opened through a native plug-in reader, the flight-data
// plug-in and every built-in reader, their series loaded and held in Python.
// The host then finalises the interpreter from its static destructor, after
// the other statics are gone; the readers it frees there release their
// plug-ins, and a Python exit function calls into the module. The child
// process must end cleanly (freed memory is scribbled over, so a registry
// used after its destructor fails here, and under ASan).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/python/host.h"
#include "tests/support/real_interpreter.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;

constexpr int scribble = 0xa5;
constexpr int failed_to_open = 3;

const fs::path fixtures = OMBRIX_FIXTURES_DIR;

// One file per built-in reader, archives included.
const char* const built_in_files[] = {
    "delimited/comma.csv",   "xlsx/plain.xlsx",       "hdf5/types.h5",        "mat/v5.mat",
    "mat/v73.mat",           "parquet/main_snappy.parquet", "wav/pcm16_stereo.wav", "ardupilot/flight.bin",
    "ardupilot/flight.log",  "data_archives/pack.zip", "data_archives/pack.7z", "data_archives/pack.tar.gz",
};

std::string python_list(const std::vector<fs::path>& paths) {
  std::string out = "[";
  for (const auto& p : paths) out += "r'" + p.string() + "', ";
  return out + "]";
}

// Opens every file and holds every series, loading what loads (at least one
// of each file); writes the count loaded to `marker`.
std::string open_and_hold(const std::vector<fs::path>& paths, const fs::path& marker) {
  return "import ombrix\n"
         "held = []\n"
         "loaded = []\n"
         "containers = []\n"
         "def walk(o, depth):\n"
         "    for v in list(vars(o).values()):\n"
         "        if isinstance(v, ombrix.TimeSeries):\n"
         "            held.append(v)\n"
         "            try:\n"
         "                v.load()\n"
         "                loaded.append(v)\n"
         "            except Exception:\n"
         "                pass\n"
         "        if depth < 4 and hasattr(v, '__dict__'):\n"
         "            walk(v, depth + 1)\n"
         "for p in " +
         python_list(paths) +
         ":\n"
         "    before = len(loaded)\n"
         "    containers.append(ombrix.Container(path=p))\n"
         "    walk(containers[-1], 0)\n"
         "    assert len(loaded) > before, p\n"
         "open(r'" +
         marker.string() +
         "', 'w').write(str(len(loaded)))\n"
         // Module calls made by an exit function run during finalisation,
         // after the main thread's thread-locals are gone.
         "import atexit\n"
         "def at_exit():\n"
         "    for v in loaded:\n"
         "        v.load()\n"
         "        v.ydata\n"
         "        v + 1\n"
         "    ombrix.Container(path=r'" +
         paths.front().string() + "')\n"
         "    open(r'" + marker.string() + "', 'a').write(' at exit')\n"
         "atexit.register(at_exit)\n";
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExitOrderRealModule, SeriesHeldInPythonAreFreedAtProcessExit) {
  const fs::path home = ombrix::test::home();
  const fs::path plugins = home / ".ombrix" / "plugins";
  fs::create_directories(plugins);
  const fs::path bin = OMBRIX_BIN_DIR;
  fs::copy_file(bin.parent_path() / "tests" / "test_reader_plugin.so", plugins / "exit_reader.so");
  ombrix::test::write_file(plugins / "exit_reader.so.cfg", "record_calls=1\n");
  fs::copy_file(bin / "fdrdeck.so", plugins / "fdrdeck.so");
  ombrix::test::write_file(
      home / ".ombrix" / "config.dat",
      R"({"general": {"preset": "default"}, "presets": {"default": {"Arinc 717 Data Frame": ")" +
          (fixtures / "dfd" / "table.tsv").string() + R"("}}})");

  std::vector<fs::path> paths;
  paths.push_back(home / "plugged.tst");
  ombrix::test::write_file(paths.back(), "time,speed,temp\n0,1,20\n1,2,21\n2,3,22\n");
  paths.push_back(home / "flight.dfd");
  fs::copy_file(fixtures / "dfd" / "flight.dfd", paths.back());
  for (const char* file : built_in_files) {
    paths.push_back(home / fs::path(file).filename());
    fs::copy_file(fixtures / file, paths.back());
  }
  const fs::path marker = home / "held.txt";

  EXPECT_EXIT(
      {
        mallopt(M_PERTURB, scribble);
        python::IPythonWrap* host = ombrix::test::start_real_interpreter();
        if (host == nullptr || host->run_text(open_and_hold(paths, marker), false) != 0) {
          std::_Exit(failed_to_open);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  // The child held series of every file, and freeing the plug-in reader's
  // container at exit terminated its file.
  const std::string held = read_text(marker);
  EXPECT_GE(std::stoi("0" + held), static_cast<int>(paths.size()));
  EXPECT_NE(held.find(" at exit"), std::string::npos) << "the exit function did not finish";
  const std::string calls = read_text(plugins / "exit_reader.so.calls");
  EXPECT_NE(calls.find("Terminate " + paths[0].string()), std::string::npos) << calls;
}

}  // namespace
