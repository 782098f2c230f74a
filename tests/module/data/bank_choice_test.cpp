/*
 * Checks how the Bank chooses a reader for a file path, or refuses to. Fixture files written by
 * each format's own tools must map to that format's reader. Hand-written scratch files show that
 * content decides over the extension, and the refusal cases compare the exact exception text.
 * Further tests cover backslashes kept in file names, zip archives and archives nested in
 * archives, plug-ins named by path, and a failed container creation that leaves the Bank's
 * registries empty. Every test runs on BankTest, which builds a fresh Bank and archive registry
 * for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/services/exc.h"
#include "module/data/readers/reader_ardupilot.h"
#include "module/data/readers/reader_delimited.h"
#include "module/data/readers/reader_hdf5.h"
#include "module/data/readers/reader_mat.h"
#include "module/data/readers/reader_parquet.h"
#include "module/data/readers/reader_wav.h"
#include "module/data/readers/reader_xlsx.h"
#include "tests/module/data/bank_support.h"

namespace morvit::test {

namespace {

namespace fs = std::filesystem;

// The same type check as in the plug-in test, but on the shared_ptr the Bank returns; a null
// pointer gives false.
template <typename T>
bool is(const std::shared_ptr<rd::Reader>& r) {
  return dynamic_cast<T*>(r.get()) != nullptr;
}

// Files of every built-in format, written by that format's own tools.
struct fixture_case_t {
  // Subfolder of the fixtures directory, named after the tool that wrote the file.
  const char* writer;
  const char* file;
  bool (*expected)(const std::shared_ptr<rd::Reader>&);
};

class ChoiceOfFixture : public BankTest, public ::testing::WithParamInterface<fixture_case_t> {};

TEST_P(ChoiceOfFixture, PicksTheFormatsReader) {
  const auto r = rd::bank->create_reader_from_file(fixture(GetParam().writer, GetParam().file).string());
  ASSERT_TRUE(r);
  EXPECT_TRUE(GetParam().expected(r)) << typeid(*r).name();
}

// v73.mat must go to ReaderHDF5 rather than ReaderMAT, since MAT 7.3 files are HDF5 files; the two
// ArduPilot files go to the binary or the text reader by format.
INSTANTIATE_TEST_SUITE_P(
    Files, ChoiceOfFixture,
    ::testing::Values(fixture_case_t{"hdf5", "tree.h5", &is<rd::ReaderHDF5>},
                      fixture_case_t{"mat", "v5.mat", &is<rd::ReaderMAT>},
                      fixture_case_t{"mat", "v73.mat", &is<rd::ReaderHDF5>},
                      fixture_case_t{"xlsx", "plain.xlsx", &is<rd::ReaderXLSX>},
                      fixture_case_t{"delimited", "comma.csv", &is<rd::ReaderDelimited>},
                      fixture_case_t{"parquet", "main_none.parquet", &is<rd::ReaderParquet>},
                      fixture_case_t{"ardupilot", "flight.bin", &is<rd::ReaderArduPilotBIN>},
                      fixture_case_t{"ardupilot", "flight.log", &is<rd::ReaderArduPilotTXT>},
                      fixture_case_t{"wav", "pcm16_stereo.wav", &is<rd::ReaderWAV>}));

// Content decides over the name: the probe order, magic bytes, extensions.
struct content_case_t {
  // Test name suffix for the generated case.
  const char* name;
  const char* file;
  // A std::string, so the embedded NUL bytes of the RIFF header survive; a plain C string would
  // end at the first one.
  std::string bytes;
  char delimiter;  // for a delimited reader; 0 for another
  bool (*expected)(const std::shared_ptr<rd::Reader>&);
};

class ChoiceOfContent : public BankTest, public ::testing::WithParamInterface<content_case_t> {};

TEST_P(ChoiceOfContent, PicksByContent) {
  // The file name, extension included, comes from the case and may disagree with the content on
  // purpose.
  const auto path = ombrix::test::scratch_dir("choice") / GetParam().file;
  ombrix::test::write_file(path, GetParam().bytes);
  const auto r = rd::bank->create_reader_from_file(path.string());
  ASSERT_TRUE(r);
  EXPECT_TRUE(GetParam().expected(r)) << typeid(*r).name();
  if (GetParam().delimiter != 0) {
    // Casts by reference, which throws std::bad_cast if the reader is not delimited; the predicate
    // above has already checked the type.
    EXPECT_EQ(dynamic_cast<rd::ReaderDelimited&>(*r).delimiter, GetParam().delimiter);
  }
}

// In TabBeatsComma every line holds two tabs and two commas, and the tab must still win.
// UpperCaseCsvByProbe shows that an upper-case .CSV is read as delimited. WaveNeedsItsExtension
// uses the same RIFF bytes that ChoiceRefuses rejects when the file has no .wav name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceOfContent,
    ::testing::Values(
        content_case_t{"UpperCaseCsvByProbe", "data.CSV", "t,a,b\n0,1,2\n1,3,4\n", ',', &is<rd::ReaderDelimited>},
        content_case_t{"TabBeatsComma", "data.CSV", "t\ta,x\tb,y\n0\t1,1\t2,2\n1\t3,3\t4,4\n", '\t',
                       &is<rd::ReaderDelimited>},
        content_case_t{"PipeLast", "log.txt", "t|a\n0|1\n1|2\n", '|', &is<rd::ReaderDelimited>},
        content_case_t{"ParquetByMagic", "noext", "PAR1....", 0, &is<rd::ReaderParquet>},
        content_case_t{"ArduPilotBinaryByMagic", "noext", std::string("\xA3\x95\x80\x80", 4), 0,
                       &is<rd::ReaderArduPilotBIN>},
        content_case_t{"ArduPilotTextByFirstLine", "noext", "FMT, 128, 89, FMT, BBnNZ\n", 0,
                       &is<rd::ReaderArduPilotTXT>},
        content_case_t{"WaveNeedsItsExtension", "a.wav", std::string("RIFF\x04\0\0\0WAVE", 12), 0,
                       &is<rd::ReaderWAV>}),
    [](const auto& info) { return std::string(info.param.name); });

// A {} in message is replaced by the full path before comparing.
struct refusal_case_t {
  const char* name;
  const char* file;
  std::string bytes;  // nothing is written when empty and the file name is "missing"
  std::string message;
};

class ChoiceRefuses : public BankTest, public ::testing::WithParamInterface<refusal_case_t> {};

TEST_P(ChoiceRefuses, WithItsMessage) {
  const fs::path folder = ombrix::test::scratch_dir("refuse");
  const fs::path path = folder / GetParam().file;
  // Two names are special: "folder" makes a directory and "missing" writes nothing; every other
  // name gets the case's bytes.
  if (std::string(GetParam().file) == "folder") {
    fs::create_directory(path);
  } else if (std::string(GetParam().file) != "missing") {
    ombrix::test::write_file(path, GetParam().bytes);
  }
  std::string message = GetParam().message;
  // Only the first {} is replaced.
  if (message.find("{}") != std::string::npos) message.replace(message.find("{}"), 2, path.string());
  try {
    // The result is ignored because the call must throw; any std::exception is caught, and only
    // its what() text is compared.
    rd::bank->create_reader_from_file(path.string());
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// The text expected for every refusal except a missing path, which has its own message.
const char* const kNotCompatible = "File is not compatible with any built-in loaders or plugins";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceRefuses,
    ::testing::Values(refusal_case_t{"OneByte", "one.bin", "x", kNotCompatible},
                      refusal_case_t{"Folder", "folder", "", kNotCompatible},
                      refusal_case_t{"WaveWithoutExtension", "sound", std::string("RIFF\x04\0\0\0WAVE", 12),
                                     kNotCompatible},
                      refusal_case_t{"Missing", "missing", "", "File {} not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// A backslash is a character of a file name, never turned into a separator.
TEST_F(BankTest, BackslashesStayInTheName) {
  const auto folder = ombrix::test::scratch_dir("slashes");
  ombrix::test::write_file(folder / "run.csv", "t,a\n0,1\n1,2\n");
  ombrix::test::write_file(folder / "a\\run.csv", "t,b\n0,1\n1,2\n");
  // The last component is a file literally named a\run.csv inside folder, not run.csv inside a
  // subfolder a, so the b column file is the one opened.
  const auto r = rd::bank->create_reader_from_file(folder.string() + "/a\\run.csv");
  ASSERT_TRUE(is<rd::ReaderDelimited>(r));
  // The stored path keeps the backslash inside the file name.
  EXPECT_EQ(r->path, folder / "a\\run.csv");
  // Here the backslash joins the folder's own name into one component naming a sibling that was
  // never written, so the Bank throws its error type.
  EXPECT_THROW(rd::bank->create_reader_from_file(folder.string() + "\\run.csv"), trenka::exc::error_t);
}

TEST_F(BankTest, ArchiveGivesTheReaderOfItsFirstFile) {
  const std::string pack = fixture("data_archives", "pack.zip").string();
  auto c = rd::bank->create_container_from_file(pack, true);
  // On failure the pending Python error text is printed, since container creation reports errors
  // that way (see FailedCreationRegistersNothing).
  ASSERT_TRUE(c) << take_python_error();
  ASSERT_TRUE(is<rd::ReaderDelimited>(c->readers.front()));
  EXPECT_EQ(c->readers.front()->path.filename(), "a.csv");
  // The container lists only the archive's key, not the path of the file inside it.
  EXPECT_EQ(c->get_paths(), std::vector<std::string>{rd::archive_key(pack)});
  auto v = loaded_series(*c, "v");
  EXPECT_EQ(values(v->y), (std::vector<double>{1, 2}));
}

TEST_F(BankTest, ArchiveInsideAnArchiveIsNotOpened) {
  const auto folder = ombrix::test::scratch_dir("nested");
  fs::copy_file(fixture("data_archives", "pack.zip"), folder / "inner.zip");
  const std::string outer = (folder / "outer.zip").string();
  // Builds outer.zip holding a copy of pack.zip using python3's zipfile module; this needs a shell
  // with cd and && and python3 on the PATH.
  ASSERT_EQ(std::system(("cd '" + folder.string() + "' && python3 -c \"import zipfile; "
                         "zipfile.ZipFile('outer.zip','w').write('inner.zip')\"")
                            .c_str()),
            0);
  try {
    rd::bank->create_reader_from_file(outer);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    // Only a substring of the message is checked.
    EXPECT_NE(std::string(e.what()).find("inside another archive"), std::string::npos) << e.what();
  }
}

struct plugin_case_t {
  const char* name;
  const char* plugin;
  // true sends the path to create_reader_from_realtime; false opens data.dfd with this plug-in.
  bool realtime;
  std::string message;
};

class NamedPlugin : public BankTest, public ::testing::WithParamInterface<plugin_case_t> {};

TEST_P(NamedPlugin, ChecksFilesAndExtension) {
  const auto folder = ombrix::test::scratch_dir("plugins");
  // Each file holds one placeholder byte, since the expected errors concern only the plug-in's
  // existence and extension.
  ombrix::test::write_file(folder / "data.dfd", "x");
  ombrix::test::write_file(folder / "reader.txt", "x");
  ombrix::test::write_file(folder / "reader.py", "x");
  const std::string plugin = (folder / GetParam().plugin).string();
  std::string message = GetParam().message;
  if (message.find("{}") != std::string::npos) message.replace(message.find("{}"), 2, plugin);
  try {
    if (GetParam().realtime) {
      rd::bank->create_reader_from_realtime(plugin);
    } else {
      rd::bank->create_reader_from_file((folder / "data.dfd").string(), plugin);
    }
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// A .py plug-in named for a live source is refused with the same message as a .txt one.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedPlugin,
    ::testing::Values(plugin_case_t{"MissingPlugin", "none.so", false, "Plugin {} not found"},
                      plugin_case_t{"WrongExtension", "reader.txt", false, "Extension not supported for plugin"},
                      plugin_case_t{"LiveNeedsANativeLibrary", "reader.py", true, "Extension not supported for plugin"},
                      plugin_case_t{"LiveMissing", "none.so", true, "Plugin {} not found"}),
    [](const auto& info) { return std::string(info.param.name); });

// Container creation reports failure with a false result and a pending Python error, not an
// exception; the error text wraps the refusal message with the path.
TEST_F(BankTest, FailedCreationRegistersNothing) {
  const auto path = ombrix::test::scratch_dir("fail") / "one.bin";
  ombrix::test::write_file(path, "x");
  EXPECT_FALSE(rd::bank->create_container_from_file(path.string(), true));
  EXPECT_EQ(take_python_error(), "Error while loading file '" + path.string() + "': " + kNotCompatible);
  // Neither the container nor any series is left registered.
  EXPECT_TRUE(rd::bank->containers.empty());
  EXPECT_TRUE(rd::bank->series.empty());
}

}  // namespace

}  // namespace morvit::test
