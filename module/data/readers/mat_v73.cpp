#include "module/data/readers/mat_v73.h"

#include <hdf5.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "module/data/readers/hdf5_driver.h"
#include "module/data/readers/hdf5_errors.h"

namespace morvit::rd {

namespace {

// An identifier of the library, closed with its scope.
class handle_t {
 public:
  using close_fn = herr_t (*)(hid_t);
  handle_t(hid_t id, close_fn close) : id_(id), close_(close) {}
  ~handle_t() {
    if (id_ >= 0) close_(id_);
  }
  handle_t(const handle_t&) = delete;
  handle_t& operator=(const handle_t&) = delete;
  handle_t& operator=(handle_t&& other) noexcept {
    std::swap(id_, other.id_);
    std::swap(close_, other.close_);
    return *this;
  }

  hid_t get() const { return id_; }
  explicit operator bool() const { return id_ >= 0; }

 private:
  hid_t id_;
  close_fn close_;
};

template <typename T>
hid_t memory_type() {
  if constexpr (std::is_same_v<T, double>) return H5T_NATIVE_DOUBLE;
  if constexpr (std::is_same_v<T, float>) return H5T_NATIVE_FLOAT;
  if constexpr (std::is_same_v<T, std::int8_t>) return H5T_NATIVE_INT8;
  if constexpr (std::is_same_v<T, std::uint8_t>) return H5T_NATIVE_UINT8;
  if constexpr (std::is_same_v<T, std::int16_t>) return H5T_NATIVE_INT16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return H5T_NATIVE_UINT16;
  if constexpr (std::is_same_v<T, std::int32_t>) return H5T_NATIVE_INT32;
  if constexpr (std::is_same_v<T, std::uint32_t>) return H5T_NATIVE_UINT32;
  if constexpr (std::is_same_v<T, std::int64_t>) return H5T_NATIVE_INT64;
  if constexpr (std::is_same_v<T, std::uint64_t>) return H5T_NATIVE_UINT64;
}

// The innermost cause of the library's last failed call on this thread.
std::string library_message() {
  const std::string& cause = hdf5::last_cause();
  return cause.empty() ? "the HDF5 library could not read it" : cause;
}

// How a failed call of the library ended: cut when it read past the file's end.
v73_read_t failed(const hdf5::short_reads_t& before, listed_read_t otherwise) {
  const hdf5::short_reads_t now = hdf5::short_reads();
  if (now.count != before.count) return {listed_read_t::cut, {}, now.end};
  return {otherwise, otherwise == listed_read_t::other_layout ? library_message() : std::string(), 0};
}

// The first reference of a dataset of object references, opened.
hid_t first_referenced(hid_t dataset) {
  handle_t space(H5Dget_space(dataset), H5Sclose);
  if (!space || H5Sget_simple_extent_npoints(space.get()) < 1) return -1;
  std::vector<hobj_ref_t> refs(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.get())));
  if (H5Dread(dataset, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, refs.data()) < 0) return -1;
  return H5Rdereference2(dataset, H5P_DEFAULT, H5R_OBJECT, refs.data());
}

// The file selection of the numbers picked, when a hyperslab of the dataset's
// rows x columns (the listed dimensions reversed) gives them in order: a run of
// whole rows (a listed column, or a vector), or one column (a listed row).
bool select_picked(hid_t space, hsize_t columns, const number_pick_t& pick) {
  hsize_t start[2] = {pick.start / columns, pick.start % columns};
  hsize_t count[2] = {0, 0};
  if (pick.stride == 1 && start[1] == 0 && pick.n % columns == 0) {
    count[0] = pick.n / columns;
    count[1] = columns;
  } else if (pick.stride == columns) {
    count[0] = pick.n;
    count[1] = 1;
  } else {
    return false;
  }
  return H5Sselect_hyperslab(space, H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0;
}

}  // namespace

template <typename T>
v73_read_t read_v73_numbers(const std::filesystem::path& file, std::uint64_t file_size, const std::string& dataset,
                            std::span<const std::size_t> dims, const number_pick_t& pick, T* out) {
  // The library's own printing of its errors stays off; their causes come back here.
  hdf5::silence_library();
  const hdf5::short_reads_t shorts = hdf5::short_reads();
  handle_t h5(H5Fopen(file.c_str(), H5F_ACC_RDONLY, hdf5::strict_access()), H5Fclose);
  if (!h5) return failed(shorts, listed_read_t::other_layout);
  // The dataset, or the first element's through a structure array's references.
  handle_t data(H5Dopen2(h5.get(), dataset.c_str(), H5P_DEFAULT), H5Dclose);
  if (!data) return failed(shorts, listed_read_t::other_element);
  handle_t type(H5Dget_type(data.get()), H5Tclose);
  if (type && H5Tget_class(type.get()) == H5T_REFERENCE) {
    data = handle_t(first_referenced(data.get()), H5Dclose);
    if (!data) return failed(shorts, listed_read_t::other_element);
    type = handle_t(H5Dget_type(data.get()), H5Tclose);
  }
  const H5T_class_t type_class = type ? H5Tget_class(type.get()) : H5T_NO_CLASS;
  if (type_class != H5T_INTEGER && type_class != H5T_FLOAT) return failed(shorts, listed_read_t::other_element);
  handle_t space(H5Dget_space(data.get()), H5Sclose);
  hsize_t shape[2] = {0, 0};
  if (!space || dims.size() != 2 || H5Sget_simple_extent_ndims(space.get()) != 2 ||
      H5Sget_simple_extent_dims(space.get(), shape, nullptr) != 2 || shape[0] != dims[1] || shape[1] != dims[0]) {
    return failed(shorts, listed_read_t::other_element);
  }
  // A contiguous dataset that the file no longer holds whole is not read.
  const haddr_t offset = H5Dget_offset(data.get());
  const hsize_t storage = H5Dget_storage_size(data.get());
  if (offset != HADDR_UNDEF && offset + storage > file_size) return {listed_read_t::cut, {}, offset + storage};
  if (!pick.within(shape[0] * shape[1]) || !select_picked(space.get(), shape[1], pick)) {
    return {listed_read_t::other_layout, "the numbers asked for are not in a row or column of it", 0};
  }
  const hsize_t n = pick.n;
  handle_t memory(H5Screate_simple(1, &n, nullptr), H5Sclose);
  if (!memory || H5Dread(data.get(), memory_type<T>(), memory.get(), space.get(), H5P_DEFAULT, out) < 0) {
    return failed(shorts, listed_read_t::other_layout);
  }
  return {};
}

#define MORVIT_V73_NUMBERS(T)                                                                                    \
  template v73_read_t read_v73_numbers(const std::filesystem::path&, std::uint64_t, const std::string&,          \
                                       std::span<const std::size_t>, const number_pick_t&, T*);
MORVIT_V73_NUMBERS(std::int8_t)
MORVIT_V73_NUMBERS(std::uint8_t)
MORVIT_V73_NUMBERS(std::int16_t)
MORVIT_V73_NUMBERS(std::uint16_t)
MORVIT_V73_NUMBERS(std::int32_t)
MORVIT_V73_NUMBERS(std::uint32_t)
MORVIT_V73_NUMBERS(float)
MORVIT_V73_NUMBERS(double)
MORVIT_V73_NUMBERS(std::int64_t)
MORVIT_V73_NUMBERS(std::uint64_t)
#undef MORVIT_V73_NUMBERS

}  // namespace morvit::rd
