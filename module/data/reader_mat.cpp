#include "module/data/reader_mat.h"

#include <hdf5.h>
#include <matio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

// Below this in both dimensions a variable is skipped; above it in one
// dimension (and not 1 in the other) it is a matrix.
constexpr std::size_t min_size = 5;

constexpr std::uint64_t v5_header_bytes = 128;
constexpr std::uint32_t v5_compressed = 15;

struct free_variable {
  void operator()(matvar_t* variable) const { Mat_VarFree(variable); }
};
using variable_ptr = std::unique_ptr<matvar_t, free_variable>;

bool is_numeric(matio_classes kind) {
  switch (kind) {
    case MAT_C_DOUBLE:
    case MAT_C_SINGLE:
    case MAT_C_INT8:
    case MAT_C_UINT8:
    case MAT_C_INT16:
    case MAT_C_UINT16:
    case MAT_C_INT32:
    case MAT_C_UINT32:
    case MAT_C_INT64:
    case MAT_C_UINT64:
      return true;
    default:
      return false;
  }
}

// Whether the variable's data hold all d0 x d1 elements of its element size.
bool data_complete(const matvar_t& variable) {
  std::size_t elements = 0;
  std::size_t bytes = 0;
  if (variable.data == nullptr || variable.data_size <= 0) return false;
  if (__builtin_mul_overflow(variable.dims[0], variable.dims[1], &elements)) return false;
  if (__builtin_mul_overflow(elements, static_cast<std::size_t>(variable.data_size), &bytes)) return false;
  return variable.nbytes >= bytes;
}

std::uint32_t word_at(const unsigned char* p, bool swap) {
  std::uint32_t v = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                    static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  return swap ? __builtin_bswap32(v) : v;
}

// How many top-level elements of a version 5 file lie wholly inside it, and
// whether the last one runs past its end. The library stops quietly at such an
// end, so this is the only sign of a cut file.
struct v5_extent_t {
  std::uint64_t complete = 0;
  bool truncated = false;
};

v5_extent_t v5_extent(const std::filesystem::path& path) {
  v5_extent_t extent;
  std::ifstream in(path, std::ios::binary);
  unsigned char header[v5_header_bytes];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return extent;
  // The writer's "IM" read as "MI" means the other byte order.
  const bool swap = header[126] == 'M' && header[127] == 'I';
  in.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  std::uint64_t position = v5_header_bytes;
  while (position < size) {
    unsigned char tag[8];
    in.seekg(static_cast<std::streamoff>(position));
    if (position + sizeof tag > size || !in.read(reinterpret_cast<char*>(tag), sizeof tag)) {
      extent.truncated = true;
      break;
    }
    const std::uint32_t type = word_at(tag, swap);
    const std::uint64_t bytes = (type >> 16) != 0 ? 0 : word_at(tag + 4, swap);
    const std::uint64_t end = position + sizeof tag + bytes;
    if (end > size) {
      extent.truncated = true;
      break;
    }
    ++extent.complete;
    position = type == v5_compressed ? end : (end + 7) / 8 * 8;
  }
  return extent;
}

// Version 7.3 files are HDF5 files; the library hands out a handle even when
// it could not open them as such.
bool hdf5_opens(const std::filesystem::path& path) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0) return false;
  H5Fclose(file);
  return true;
}

}  // namespace

ReaderMAT::ReaderMAT(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderMAT::~ReaderMAT() {
  mat_variables_.clear();
  for (matvar_t* variable : kept_) Mat_VarFree(variable);
  if (mat_file_ != nullptr) Mat_Close(mat_file_);
}

void ReaderMAT::scan() {
  // Version 7.3 files are read through HDF5, whose own error printing stays off.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  mat_file_ = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
  if (mat_file_ != nullptr && Mat_GetVersion(mat_file_) == MAT_FT_MAT73 && !hdf5_opens(path)) {
    Mat_Close(mat_file_);
    mat_file_ = nullptr;
  }
  if (mat_file_ == nullptr) throw trenka::exc::error_t(trenka::format("Could not open MAT file '{:s}'", path.string()));

  v5_extent_t extent;
  if (Mat_GetVersion(mat_file_) == MAT_FT_MAT5) extent = v5_extent(path);
  std::uint64_t read = 0;
  while (matvar_t* next = Mat_VarReadNext(mat_file_)) {
    variable_ptr variable(next);
    // The variable the file ends inside of is not trusted, however it was read.
    if (extent.truncated && read++ >= extent.complete) break;
    if (add_variable(*variable, root)) kept_.push_back(variable.release());
  }
  if (extent.truncated) {
    notice("File '{:s}' ends inside a variable; the variables from there on have been skipped", path.string());
  }
}

// Structures list the fields of their first element. Numeric variables of rank
// 2 are vectors or matrices; complex and sparse ones, whose data are no plain
// array of the element type, are skipped with a notice, other kinds silently.
bool ReaderMAT::add_variable(matvar_t& variable, entry_t& parent) {
  const std::string name = variable.name != nullptr ? variable.name : "";
  if (variable.class_type == MAT_C_STRUCT) {
    parent.children.push_back({name, join(parent.full_name, name), {}});
    entry_t& entry = parent.children.back();
    mat_variables_[entry.full_name] = &variable;
    const std::uint32_t fields = Mat_VarGetNumberOfFields(&variable);
    for (std::uint32_t i = 0; i < fields; ++i) {
      matvar_t* field = Mat_VarGetStructFieldByIndex(&variable, i, 0);
      if (field != nullptr) add_variable(*field, entry);
    }
    return true;
  }
  const bool sparse = variable.class_type == MAT_C_SPARSE;
  if ((!is_numeric(variable.class_type) && !sparse) || variable.rank != 2 || variable.dims == nullptr) return false;
  if (sparse) {
    notice("Variable '{:s}' is sparse and has been skipped", name);
    return false;
  }
  if (variable.isComplex) {
    notice("Variable '{:s}' is complex and has been skipped", name);
    return false;
  }
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  if (d0 < min_size && d1 < min_size) {
    notice("Variable '{:s}' is too small and has been skipped", name);
    return false;
  }
  if (!data_complete(variable)) {
    notice("Variable '{:s}' could not be read and has been skipped", name);
    return false;
  }
  const bool matrix = (d0 > min_size && d1 != 1) || (d1 > min_size && d0 != 1);
  parent.children.push_back({name, join(parent.full_name, name), {}});
  entry_t& entry = parent.children.back();
  mat_variables_[entry.full_name] = &variable;
  if (matrix) add_vectors(variable, entry);
  return true;
}

void ReaderMAT::add_vectors(matvar_t& variable, entry_t& entry) {
  const std::size_t m = std::min(variable.dims[0], variable.dims[1]);
  entry.children.reserve(m);
  for (std::size_t c = 0; c < m; ++c) {
    std::string name = trenka::format("index_{:03d}", c);
    std::string full_name = join(entry.full_name, name);
    index[full_name] = c;
    mat_variables_[full_name] = &variable;
    entry.children.push_back({std::move(name), std::move(full_name), {}});
  }
}

void ReaderMAT::load(rto_t& request) {
  const auto found = mat_variables_.find(std::string(request.full_name));
  if (found == mat_variables_.end()) return;
  const matvar_t& variable = *found->second;
  switch (variable.data_type) {
    case MAT_T_INT8:
      return convert_vector<std::int8_t>(request, variable);
    case MAT_T_UINT8:
      return convert_vector<std::uint8_t>(request, variable);
    case MAT_T_INT16:
      return convert_vector<std::int16_t>(request, variable);
    case MAT_T_UINT16:
      return convert_vector<std::uint16_t>(request, variable);
    case MAT_T_INT32:
      return convert_vector<std::int32_t>(request, variable);
    case MAT_T_UINT32:
      return convert_vector<std::uint32_t>(request, variable);
    case MAT_T_SINGLE:
      return convert_vector<float>(request, variable);
    case MAT_T_DOUBLE:
      return convert_vector<double>(request, variable);
    case MAT_T_INT64:
      return convert_vector<std::int64_t>(request, variable);
    case MAT_T_UINT64:
      return convert_vector<std::uint64_t>(request, variable);
    default:
      return;
  }
}

// Column-major data: vector c is column c when there are at least as many rows
// as columns, else row c.
template <typename T>
void ReaderMAT::convert_vector(rto_t& request, const matvar_t& variable) {
  if (variable.data_size != static_cast<int>(sizeof(T)) || !data_complete(variable)) return;
  const auto at = index.find(std::string(request.full_name));
  const std::uint64_t c = at == index.end() ? 0 : at->second;
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  const std::size_t n = std::max(d0, d1);
  const std::size_t start = d0 >= d1 ? c * d0 : c;
  const std::size_t stride = d0 >= d1 ? 1 : d0;
  const T* data = static_cast<const T*>(variable.data);
  if (request.x.empty()) request.x.reserve(n);
  if (request.y.empty()) request.y.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    request.x.push_back(static_cast<double>(i));
    request.y.push_back(static_cast<double>(data[start + i * stride]));
  }
}

}  // namespace morvit::rd
