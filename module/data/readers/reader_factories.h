#pragma once
// The built-in readers the choice makes, one small factory each, so the choice
// does not depend on how each format's reader is built. Plug-in readers come
// from module/data/readers/plugin_readers.h.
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

}  // namespace morvit::rd
