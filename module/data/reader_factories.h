#pragma once
// The readers the choice makes, one small factory each, so the choice does not
// depend on how each format's reader is built. Plug-in readers come through the
// plug-in side: a file reader for the first plug-in that accepts a file, and
// readers for a plug-in named by the user.
#include <filesystem>
#include <memory>

namespace morvit::rd {

class Reader;

std::shared_ptr<Reader> make_hdf5_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_mat_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_xlsx_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_delimited_reader(const std::filesystem::path& p, char delimiter);
std::shared_ptr<Reader> make_parquet_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_ardupilot_bin_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_ardupilot_txt_reader(const std::filesystem::path& p);
std::shared_ptr<Reader> make_wav_reader(const std::filesystem::path& p);

// True when the HDF5 library recognises the file (its error printing is off
// during the probe).
bool is_hdf5(const std::filesystem::path& p);

// The reader of the first enabled plug-in (native before Python) that accepts
// the file; null when none does.
std::shared_ptr<Reader> plugin_reader_for(const std::filesystem::path& p);
// A file read through a plug-in named by the user (.dll, .so, .pyd, .py).
std::shared_ptr<Reader> make_named_plugin_reader(const std::filesystem::path& p, const std::filesystem::path& plugin);
// A live source of a native plug-in.
std::shared_ptr<Reader> make_realtime_reader(const std::filesystem::path& plugin);

}  // namespace morvit::rd
