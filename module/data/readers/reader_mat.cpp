#include "module/data/readers/reader_mat.h"

#include <fcntl.h>
#include <hdf5.h>
#include <matio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/sys.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/readers/mat_extent.h"
#include "module/data/readers/mat_packed.h"
#include "module/data/readers/mat_tags.h"
#include "module/data/readers/text_chunks.h"
#include "module/data/readers/unique_names.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

// Below this in both dimensions a variable is skipped; above it in one
// dimension (and not 1 in the other) it is a matrix.
constexpr std::size_t min_size = 5;

// A plain vector is read in ranges of this many doubles (one huge page), on up
// to so many threads: reading is memory-bound.
constexpr std::size_t plain_range = std::size_t{1} << 18;
constexpr std::size_t max_plain_readers = 4;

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

// Field i of a structure's first element; null when the structure's field
// table does not hold that element whole (no element, or a damaged table the
// library would read past).
matvar_t* first_field(const matvar_t& variable, std::uint32_t i) {
  auto& v = const_cast<matvar_t&>(variable);
  const std::uint32_t fields = Mat_VarGetNumberOfFields(&v);
  if (v.data == nullptr || v.dims == nullptr || i >= fields) return nullptr;
  for (int k = 0; k < v.rank; ++k) {
    if (v.dims[k] == 0) return nullptr;
  }
  if (v.nbytes / sizeof(matvar_t*) < fields) return nullptr;
  return Mat_VarGetStructFieldByIndex(&v, i, 0);
}

// A matrix gives one series per vector along its shorter side.
bool is_matrix(std::size_t d0, std::size_t d1) { return (d0 > min_size && d1 != 1) || (d1 > min_size && d0 != 1); }

// Whether every numeric array in the variable (struct fields included) claims
// no more elements than `most`; a compressed variable can hold no more, since
// each element takes at least one byte.
bool claims_within(const matvar_t& variable, std::uint64_t most, int depth = 0) {
  if (depth > 32 || variable.dims == nullptr) return true;
  if (variable.class_type == MAT_C_STRUCT) {
    const std::uint32_t fields = Mat_VarGetNumberOfFields(const_cast<matvar_t*>(&variable));
    for (std::uint32_t i = 0; i < fields; ++i) {
      const matvar_t* field = first_field(variable, i);
      if (field != nullptr && !claims_within(*field, most, depth + 1)) return false;
    }
    return true;
  }
  if (!is_numeric(variable.class_type)) return true;
  std::uint64_t elements = 1;
  for (int k = 0; k < variable.rank; ++k) {
    if (__builtin_mul_overflow(elements, static_cast<std::uint64_t>(variable.dims[k]), &elements)) return false;
  }
  return elements <= most;
}

// The held file by a name of its own, whatever its path names now.
std::filesystem::path descriptor_path(int fd) { return trenka::format("/proc/self/fd/{:d}", fd); }

// Version 7.3 files are HDF5 files; the library hands out a handle even when
// it could not open them as such.
bool hdf5_opens(const std::filesystem::path& path) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0) return false;
  H5Fclose(file);
  return true;
}

[[noreturn]] void could_not_open(const std::filesystem::path& path) {
  throw trenka::exc::error_t(trenka::format("Could not open MAT file '{:s}'", path.string()));
}

}  // namespace

class ReaderMAT::library_t {
 public:
  explicit library_t(ReaderMAT& reader) : reader_(reader) {}
  ~library_t() {
    if (mat_ != nullptr) Mat_Close(mat_);
  }
  library_t(const library_t&) = delete;
  library_t& operator=(const library_t&) = delete;

  // The handle, opened at the first call; null when the library cannot open
  // the file. Called with the reader's file mutex held.
  mat_t* open() {
    if (mat_ != nullptr) return mat_;
    if (!reader_.copy_.empty()) {
      reader_.copy_again();
      mat_ = Mat_Open(reader_.copy_.c_str(), MAT_ACC_RDONLY);
    } else {
      mat_ = Mat_Open(descriptor_path(reader_.held_fd_).c_str(), MAT_ACC_RDONLY);
    }
    return mat_;
  }

  // open, or throws "Could not open MAT file".
  mat_t* get() {
    if (open() == nullptr) could_not_open(reader_.path);
    return mat_;
  }

 private:
  ReaderMAT& reader_;
  mat_t* mat_ = nullptr;
};

ReaderMAT::ReaderMAT(std::filesystem::path p) : Reader(std::move(p)) {}

ReaderMAT::~ReaderMAT() {
  drop_whole();
  mat_variables_.clear();
  for (matvar_t* variable : kept_) Mat_VarFree(variable);
  if (held_fd_ >= 0) ::close(held_fd_);
  drop_copy();
}

void ReaderMAT::drop_copy() {
  if (copy_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(copy_, ec);
  copy_.clear();
}

namespace {

// Writes the copy of the file held as fd that the library reads, when the file
// needs one (in the cache folder, made again when it was removed); a copy it
// could not write leaves nothing behind.
retyped_t write_copy(int fd, const std::filesystem::path& copy, const std::filesystem::path& path) {
  try {
    std::error_code ec;
    std::filesystem::create_directories(copy.parent_path(), ec);
    return retype_mat_tags(fd, copy);
  } catch (const std::exception& e) {
    std::error_code ec;
    std::filesystem::remove(copy, ec);
    throw trenka::exc::error_t(trenka::format("Could not read MAT file '{:s}': {:s}", path.string(), e.what()));
  }
}

}  // namespace

void ReaderMAT::copy_for_library(std::vector<std::uint64_t>& unreadable) {
  const std::filesystem::path copy =
      trenka::sys::cache_path() /
      trenka::format("mat-{:d}-{:016x}.mat", static_cast<long>(::getpid()), trenka::num::create_id());
  retyped_t retyped = write_copy(held_fd_, copy, path);
  unreadable = std::move(retyped.unreadable);
  if (retyped.written) copy_ = copy;
}

// The held file is unchanged (the watch saw to it), so the copy comes out as
// the scan's, byte for byte.
void ReaderMAT::copy_again() {
  std::error_code ec;
  if (std::filesystem::exists(copy_, ec)) return;
  write_copy(held_fd_, copy_, path);
}

void ReaderMAT::scan() {
  held_fd_ = open_held(path, held_);
  if (held_fd_ < 0) could_not_open(path);
  watch_.scanned(held_);
  // Version 7.3 files are read through HDF5, whose own error printing stays off.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  // Without that header the library tries version 4 and allocates whatever the
  // first variable's header claims, so a few bytes could ask for gigabytes.
  const bool v5_header = has_v5_header(held_fd_);
  extent_t extent;
  if (!v5_header) {
    extent = v4_extent(held_fd_);
    if (extent.complete == 0 && extent.claims_past_end) {
      notice("File '{:s}' ends inside a variable; the variables from there on have been skipped", path.string());
      return;
    }
  }
  std::vector<std::uint64_t> unreadable;
  if (v5_header) copy_for_library(unreadable);
  library_reads_held_ = copy_.empty();
  // The library lists the file; it is opened again for the loads that need it.
  library_t library(*this);
  mat_t* mat = library.open();
  const int version = mat != nullptr ? Mat_GetVersion(mat) : 0;
  if (mat == nullptr || (version == MAT_FT_MAT73 && !hdf5_opens(descriptor_path(held_fd_)))) {
    drop_copy();
    could_not_open(path);
  }
  // Positions in the held file, where the reader reads numbers itself.
  if (version == MAT_FT_MAT5) extent = v5_extent(held_fd_, !copy_.empty());
  if (version != MAT_FT_MAT5 && version != MAT_FT_MAT4) extent = {};
  swap_ = extent.swap;
  std::uint64_t read = 0;
  for (;; ++read) {
    const claim_t claim = read < extent.claims.size() ? extent.claims[read] : claim_t::fits;
    if (claim == claim_t::stop) {
      notice("File '{:s}': variable {:d} claims more data than it holds; the variables from there on have been skipped",
             path.string(), read + 1);
      break;
    }
    if (claim == claim_t::skip) {
      // Its header alone is read, which moves the file on to the next variable.
      variable_ptr skipped(Mat_VarReadNextInfo(mat));
      notice("File '{:s}': variable {:d} claims more data than it holds and has been skipped", path.string(), read + 1);
      if (skipped == nullptr) break;
      continue;
    }
    // The variable the file ends inside of is not trusted, nor read: the
    // library would allocate all it claims.
    if (extent.truncated && read >= extent.complete) break;
    // The header only: data are read when a series loads.
    variable_ptr variable(Mat_VarReadNextInfo(mat));
    const packed_place_t packed = read < extent.packed.size() ? extent.packed[read] : packed_place_t{};
    // A compressed variable whose header does not inflate: the library steps
    // over it (over its stand-in in the copy, when it would lose its place).
    const bool stand_in = std::binary_search(unreadable.begin(), unreadable.end(), read);
    if (stand_in || (variable == nullptr && packed.bytes > 0)) {
      notice("File '{:s}': variable {:d} cannot be read and has been skipped", path.string(), read + 1);
      continue;
    }
    if (variable == nullptr) break;
    // Compressed numbers are read here, at the places the walk found: a
    // compressed variable where it found none is of another version of a file
    // written while it was listed.
    if (packed.bytes == 0 && version == MAT_FT_MAT5 && variable->compression == MAT_COMPRESSION_ZLIB) {
      if (watch_.follows()) throw changed_while_read_t{};
      notice("File '{:s}': variable {:d} cannot be read and has been skipped", path.string(), read + 1);
      continue;
    }
    // Loads allocate what the header claims; a compressed variable holds no
    // more than its bytes inflate to.
    if (packed.bytes > 0 && !claims_within(*variable, packed.bytes * max_inflation)) {
      notice("File '{:s}': variable {:d} claims more data than it holds and has been skipped", path.string(), read + 1);
      continue;
    }
    // The hidden workspace of function handles is the one variable without a name.
    if (variable->name == nullptr || variable->name[0] == '\0') continue;
    const bool plain = read < extent.plain.size() && extent.plain[read].at != 0 &&
                       extent.plain[read].name == variable->name && variable->class_type == MAT_C_DOUBLE;
    if (plain) plain_at_[variable.get()] = extent.plain[read].at;
    const std::string name = sibling_name(root, variable->name, {});
    const packed_var_t element{variable.get(), packed, name, {}};
    if (add_variable(*variable, root, name, packed.bytes > 0 ? &element : nullptr)) {
      kept_.push_back(variable.release());
    } else {
      plain_at_.erase(variable.get());
    }
  }
  if (extent.truncated) {
    notice("File '{:s}' ends inside a variable; the variables from there on have been skipped", path.string());
  }
  // Listed again while it changed, a file may pair places of one version with
  // headers of another.
  const bool packs = std::any_of(extent.packed.begin(), extent.packed.end(),
                                 [](const packed_place_t& place) { return place.bytes > 0; });
  if (packs && watch_.follows() && stamp_now(held_fd_, path) != held_) throw changed_while_read_t{};
}

// Structures list the fields of their first element. Numeric variables of rank
// 2 are vectors or matrices; complex and sparse ones, whose data are no plain
// array of the element type, are skipped with a notice, other kinds silently.
// A name repeated among its siblings gets the first free suffix, with a
// notice, so that each keeps a series of its own.
std::string ReaderMAT::sibling_name(const entry_t& parent, const std::string& given,
                                    const std::vector<std::string>& reserved) {
  const auto taken = [&](const std::string& candidate) {
    return std::find(reserved.begin(), reserved.end(), candidate) != reserved.end() ||
           std::any_of(parent.children.begin(), parent.children.end(),
                       [&](const entry_t& e) { return e.name == candidate; });
  };
  if (std::none_of(parent.children.begin(), parent.children.end(), [&](const entry_t& e) { return e.name == given; })) {
    return given;
  }
  std::string name = unique_name(given, taken);
  notice("File '{:s}': '{:s}' is repeated; the repeat is read as '{:s}'", path.string(), join(parent.full_name, given),
         join(parent.full_name, name));
  return name;
}

bool ReaderMAT::add_variable(matvar_t& variable, entry_t& parent, const std::string& name, const packed_var_t* packed) {
  if (variable.class_type == MAT_C_STRUCT) {
    parent.children.push_back({name, join(parent.full_name, name), {}});
    entry_t& entry = parent.children.back();
    mat_variables_[entry.full_name] = &variable;
    // A repeat takes no suffix that a later field has as its own name.
    const std::uint32_t fields = Mat_VarGetNumberOfFields(&variable);
    std::vector<std::string> own(fields);
    for (std::uint32_t i = 0; i < fields; ++i) {
      const matvar_t* field = first_field(variable, i);
      if (field != nullptr && field->name != nullptr) own[i] = field->name;
    }
    for (std::uint32_t i = 0; i < fields; ++i) {
      matvar_t* field = first_field(variable, i);
      if (field == nullptr) continue;
      std::optional<packed_var_t> in_element;
      if (packed != nullptr) {
        in_element = *packed;
        in_element->fields.push_back({i, own[i]});
      }
      add_variable(*field, entry, sibling_name(entry, own[i], own), in_element ? &*in_element : nullptr);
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
  if ((d0 < min_size && d1 < min_size) || d0 == 0 || d1 == 0) {
    notice("Variable '{:s}' is too small and has been skipped", name);
    return false;
  }
  parent.children.push_back({name, join(parent.full_name, name), {}});
  entry_t& entry = parent.children.back();
  mat_variables_[entry.full_name] = &variable;
  if (packed != nullptr) packed_at_[&variable] = *packed;
  if (is_matrix(d0, d1)) add_vectors(variable, entry);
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

file_watch_t::stamp_fn ReaderMAT::held_stamp() const {
  return [this](const Reader* again) {
    return stamp_now((again != nullptr ? static_cast<const ReaderMAT*>(again) : this)->held_fd_, path);
  };
}

void ReaderMAT::load(rto_t& request) {
  if (!mat_variables_.contains(std::string(request.full_name))) return;
  load_current(std::span<rto_t>(&request, 1));
}

void ReaderMAT::load_batch(std::vector<rto_t>& requests) { load_current(requests); }

void ReaderMAT::load_current(std::span<rto_t> requests) {
  watch_.load_current(requests, path, held_stamp(), same_reader(&ReaderMAT::watch_, path),
                      [this](Reader* again, std::span<rto_t> all, std::size_t& done) {
                        (again != nullptr ? static_cast<ReaderMAT&>(*again) : *this).load_listed(all, done);
                      });
}

void ReaderMAT::load_listed(std::span<rto_t> requests, std::size_t& done) {
  library_t library(*this);
  for (; done < requests.size(); ++done) {
    rto_t& request = requests[done];
    const auto found = mat_variables_.find(std::string(request.full_name));
    if (found != mat_variables_.end()) convert(request, *found->second, library);
  }
}

// Matio gives the elements as the variable's class, whatever type the file
// stores them in.
void ReaderMAT::convert(rto_t& request, matvar_t& variable, library_t& library) {
  switch (variable.class_type) {
    case MAT_C_INT8:
      return convert_vector<std::int8_t>(request, variable, library);
    case MAT_C_UINT8:
      return convert_vector<std::uint8_t>(request, variable, library);
    case MAT_C_INT16:
      return convert_vector<std::int16_t>(request, variable, library);
    case MAT_C_UINT16:
      return convert_vector<std::uint16_t>(request, variable, library);
    case MAT_C_INT32:
      return convert_vector<std::int32_t>(request, variable, library);
    case MAT_C_UINT32:
      return convert_vector<std::uint32_t>(request, variable, library);
    case MAT_C_SINGLE:
      return convert_vector<float>(request, variable, library);
    case MAT_C_DOUBLE:
      return convert_vector<double>(request, variable, library);
    case MAT_C_INT64:
      return convert_vector<std::int64_t>(request, variable, library);
    case MAT_C_UINT64:
      return convert_vector<std::uint64_t>(request, variable, library);
    default:
      return;
  }
}

// Column-major data: vector c is column c when there are at least as many rows
// as columns, else row c. A vector the file does not give whole leaves the
// request as it was.
template <typename T>
void ReaderMAT::convert_vector(rto_t& request, matvar_t& variable, library_t& library) {
  if (variable.rank != 2 || variable.dims == nullptr) return;
  const auto at = index.find(std::string(request.full_name));
  const std::uint64_t c = at == index.end() ? 0 : at->second;
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  const std::size_t n = std::max(d0, d1);
  if (n == 0 || c >= std::min(d0, d1)) return;
  const std::size_t start = d0 >= d1 ? c * d0 : c;
  const std::size_t stride = d0 >= d1 ? 1 : d0;

  if constexpr (std::is_same_v<T, double>) {
    const auto plain = plain_at_.find(&variable);
    if (plain != plain_at_.end() && stride == 1) {
      sample_block_t y = allocate_samples(n);
      const plain_read_t read = read_plain(plain->second, start, n, y.get());
      if (read == plain_read_t::read) return hand_over(request, n, std::move(y));
      if (read == plain_read_t::cut) throw_shorter_file(path);
      // else the library reads it as the type stored
    }
  }
  sample_block_t y = allocate_touched_samples(n);
  const std::lock_guard lock(file_mutex_);
  if constexpr (std::is_same_v<T, double>) {
    if (!read_elements<T>(variable, start, stride, n, y.get(), library)) return;
  } else {
    const auto staged = std::make_unique_for_overwrite<T[]>(n);
    if (!read_elements<T>(variable, start, stride, n, staged.get(), library)) return;
    double* out = y.get();
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(staged[i]);
  }
  hand_over(request, n, std::move(y));
}

// A vector is read straight from the file; a matrix is read whole once and
// kept while its vectors load. The library reads with the header the scan
// kept, at the place it found, whatever handle it reads through.
template <typename T>
bool ReaderMAT::read_elements(matvar_t& variable, std::size_t start, std::size_t stride, std::size_t n, T* out,
                              library_t& library) {
  constexpr auto most = static_cast<std::size_t>(INT_MAX);
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  const auto packed = packed_at_.find(&variable);
  if (packed != packed_at_.end()) return read_packed<T>(packed->second, variable, start, stride, n, out);
  if (!is_matrix(d0, d1)) {
    const std::size_t last = start + stride * (n - 1);
    if (last > most || Mat_VarReadDataLinear(library.get(), &variable, out, static_cast<int>(start),
                                             static_cast<int>(stride), static_cast<int>(n)) != 0) {
      return false;
    }
    check_library_read();
    return true;
  }
  if (whole_ != &variable) {
    drop_whole();
    std::size_t elements = 0;
    if (__builtin_mul_overflow(d0, d1, &elements) || elements > most) return false;
    auto data = std::make_unique_for_overwrite<unsigned char[]>(elements * sizeof(T));
    if (Mat_VarReadDataLinear(library.get(), &variable, data.get(), 0, 1, static_cast<int>(elements)) != 0) {
      return false;
    }
    check_library_read();
    whole_data_ = std::move(data);
    whole_ = &variable;
  }
  const T* data = reinterpret_cast<const T*>(whole_data_.get());
  for (std::size_t i = 0; i < n; ++i) out[i] = data[start + i * stride];
  return true;
}

// A compressed variable is inflated here (mat_packed.h) to its stream's end: a
// vector straight into its samples; a matrix, or a structure whose fields are
// asked for, is kept inflated while its vectors and fields load.
template <typename T>
bool ReaderMAT::read_packed(const packed_var_t& packed, matvar_t& variable, std::size_t start, std::size_t stride,
                            std::size_t n, T* out) {
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  packed_pick_t pick{0, start, stride, n};
  if (__builtin_mul_overflow(d0, d1, &pick.elements)) return false;
  const matvar_t& element = *packed.element;
  const packed_header_t header{static_cast<std::uint32_t>(element.class_type),
                               {element.dims, static_cast<std::size_t>(element.rank)},
                               element.name != nullptr ? element.name : ""};
  if (packed.fields.empty() && !is_matrix(d0, d1)) {
    const file_stamp_t before = stamp_now(held_fd_, path);
    return checked(read_packed_values<T>(held_fd_, packed.place, swap_, header, pick, out), packed, before);
  }
  if (whole_ != packed.element) {
    drop_whole();
    const file_stamp_t before = stamp_now(held_fd_, path);
    inflated_t inflated;
    if (!checked(inflate_element(held_fd_, packed.place, swap_, header, inflated), packed, before)) return false;
    whole_packed_ = std::move(inflated);
    whole_ = packed.element;
  }
  const packed_status_t status = read_inflated_values<T>(whole_packed_, swap_, packed.fields, pick, out);
  if (status == packed_status_t::read) return true;
  // The element read is the one listed, its fields are not the listed ones.
  if (status == packed_status_t::other_element || stamp_now(held_fd_, path) != held_) throw changed_while_read_t{};
  return false;
}

bool ReaderMAT::checked(const packed_result_t& result, const packed_var_t& packed, const file_stamp_t& before) const {
  const bool read = result.status == packed_status_t::read;
  if (result.status == packed_status_t::other_element) throw changed_while_read_t{};
  const file_stamp_t after = stamp_now(held_fd_, path);
  // Numbers read while the file changed, or a failed read of a file changed
  // since it was listed, are read again from the file as it is.
  if (after != before || (!read && after != held_)) throw changed_while_read_t{};
  switch (result.status) {
    case packed_status_t::read:
      return true;
    case packed_status_t::other_layout:
      return false;
    case packed_status_t::damaged:
      throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), result.message));
    case packed_status_t::ends_early:
      throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': the compressed data of '{:s}' end early",
                                                path.string(), packed.name));
    case packed_status_t::other_element:
    case packed_status_t::cut:
      break;
  }
  throw_shorter_file(path);
}

// The data element at `at` must hold the variable's doubles whole; the file
// read by several threads at once, each range into pages of its own.
ReaderMAT::plain_read_t ReaderMAT::read_plain(std::uint64_t at, std::size_t start, std::size_t n, double* out) {
  unsigned char raw[8];
  if (!read_exactly(held_fd_, at, raw, sizeof raw)) return plain_read_t::cut;
  const std::uint64_t bytes = tag_word(raw + 4, false);
  if (tag_word(raw, false) != mat5::mi_double || bytes % sizeof(double) != 0 || start + n > bytes / sizeof(double)) {
    return plain_read_t::other_type;
  }
  const std::uint64_t first = at + sizeof raw + start * sizeof(double);
  const std::size_t ranges = (n + plain_range - 1) / plain_range;
  std::atomic<bool> whole{true};
  run_chunks(ranges, std::min<std::size_t>(max_plain_readers, hardware_threads()), [&](std::size_t k) {
    const std::size_t begin = k * plain_range;
    const std::size_t count = std::min(n - begin, plain_range);
    if (!read_exactly(held_fd_, first + begin * sizeof(double), out + begin, count * sizeof(double))) whole = false;
  });
  return whole ? plain_read_t::read : plain_read_t::cut;
}

void ReaderMAT::check_library_read() {
  if (library_reads_held_ && stamp_now(held_fd_, path).size < held_.size) throw_shorter_file(path);
}

void ReaderMAT::drop_whole() {
  whole_ = nullptr;
  whole_data_.reset();
  whole_packed_ = {};
}

}  // namespace morvit::rd
