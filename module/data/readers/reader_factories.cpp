/*
 * Builds each built-in format's reader behind a shared Reader pointer and probes whether a path is
 * an HDF5 file. Each factory only forwards the path, plus the delimiter for delimited text, to
 * that reader's constructor. The probe turns off the HDF5 library's automatic error printing while
 * it checks, then restores the earlier handler.
 */
#include "module/data/readers/reader_factories.h"

#include <hdf5.h>

#include "base/services/exc.h"
#include "module/data/readers/reader_ardupilot.h"
#include "module/data/readers/reader_delimited.h"
#include "module/data/readers/reader_hdf5.h"
#include "module/data/readers/reader_mat.h"
#include "module/data/readers/reader_parquet.h"
#include "module/data/readers/reader_wav.h"
#include "module/data/readers/reader_xlsx.h"

namespace morvit::rd {

std::shared_ptr<Reader> make_hdf5_reader(const std::filesystem::path& p) { return std::make_shared<ReaderHDF5>(p); }
std::shared_ptr<Reader> make_mat_reader(const std::filesystem::path& p) { return std::make_shared<ReaderMAT>(p); }
std::shared_ptr<Reader> make_xlsx_reader(const std::filesystem::path& p) { return std::make_shared<ReaderXLSX>(p); }
std::shared_ptr<Reader> make_delimited_reader(const std::filesystem::path& p, char delimiter) {
  return std::make_shared<ReaderDelimited>(p, delimiter);
}
std::shared_ptr<Reader> make_parquet_reader(const std::filesystem::path& p) {
  return std::make_shared<ReaderParquet>(p);
}
std::shared_ptr<Reader> make_ardupilot_bin_reader(const std::filesystem::path& p) {
  return std::make_shared<ReaderArduPilotBIN>(p);
}
std::shared_ptr<Reader> make_ardupilot_txt_reader(const std::filesystem::path& p) {
  return std::make_shared<ReaderArduPilotTXT>(p);
}
std::shared_ptr<Reader> make_wav_reader(const std::filesystem::path& p) { return std::make_shared<ReaderWAV>(p); }

bool is_hdf5(const std::filesystem::path& p) {
  // The probe of a file that is not HDF5 would print the library's error stack.
  H5E_auto2_t func = nullptr;
  void* data = nullptr;
  // Saves the handler in place before the probe, so that a caller's own setting is put back
  // afterwards.
  H5Eget_auto2(H5E_DEFAULT, &func, &data);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const htri_t r = H5Fis_hdf5(p.string().c_str());
  H5Eset_auto2(H5E_DEFAULT, func, data);
  // A negative result, from a failed probe such as a missing file, counts as false, just like
  // zero.
  return r > 0;
}

}  // namespace morvit::rd
