#include "module/data/readers/reader_mat.h"

#include <fcntl.h>
#include <hdf5.h>
#include <matio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/num.h"
#include "base/services/sys.h"
#include "module/data/readers/hdf5_driver.h"
#include "module/data/readers/mat_extent.h"
#include "module/data/readers/mat_packed.h"
#include "module/data/readers/mat_tags.h"
#include "module/data/readers/unique_names.h"
#include "module/data/report.h"

namespace morvit::rd {

namespace {

// Below this in both dimensions a variable is skipped; above it in one
// dimension (and not 1 in the other) it is a matrix.
constexpr std::size_t min_size = 5;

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

// Version 7.3 files are HDF5 files; the library hands out a handle even when
// it could not open them as such.
bool hdf5_opens(const std::filesystem::path& path) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, hdf5::strict_access());
  if (file < 0) return false;
  H5Fclose(file);
  return true;
}

[[noreturn]] void could_not_open(const std::filesystem::path& path) {
  throw trenka::exc::error_t(trenka::format("Could not open MAT file '{:s}'", path.string()));
}

// The library's handle of a file, closed with its scope.
struct free_mat {
  void operator()(mat_t* mat) const { Mat_Close(mat); }
};
using mat_ptr = std::unique_ptr<mat_t, free_mat>;

// Writes the copy of the file held as fd that the library lists, when the file
// needs one (in the cache folder); a copy it could not write leaves nothing
// behind.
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

// A field of a structure as the walk to a numeric array checks it.
listed_field_t field_of(const matvar_t& field, std::uint32_t index, const std::string& name) {
  listed_field_t out{index, name, static_cast<std::uint32_t>(field.class_type), {}, 0, 0};
  if (field.dims != nullptr) out.dims.assign(field.dims, field.dims + field.rank);
  return out;
}

}  // namespace

ReaderMAT::ReaderMAT(std::filesystem::path p) : Reader(std::move(p)) {}

bool ReaderMAT::is_matrix(std::size_t d0, std::size_t d1) {
  return (d0 > min_size && d1 != 1) || (d1 > min_size && d0 != 1);
}

ReaderMAT::~ReaderMAT() {
  drop_whole();
  mat_variables_.clear();
  listed_.clear();
  for (matvar_t* variable : kept_) Mat_VarFree(variable);
  if (held_fd_ >= 0) ::close(held_fd_);
  drop_copy();
}

std::filesystem::path ReaderMAT::held_path() const { return trenka::format("/proc/self/fd/{:d}", held_fd_); }

void ReaderMAT::drop_copy() {
  if (copy_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(copy_, ec);
  copy_.clear();
}

void ReaderMAT::copy_for_library(std::vector<std::uint64_t>& unreadable) {
  const std::filesystem::path copy =
      trenka::sys::cache_path() /
      trenka::format("mat-{:d}-{:016x}.mat", static_cast<long>(::getpid()), trenka::num::create_id());
  retyped_t retyped = write_copy(held_fd_, copy, path);
  unreadable = std::move(retyped.unreadable);
  if (retyped.written) copy_ = copy;
}

void ReaderMAT::scan() {
  file_stamp_t opened;
  held_fd_ = open_held(path, opened);
  if (held_fd_ < 0) could_not_open(path);
  // The stamp once the file's times are a tick old; the held file is the same
  // file after a move or a new link.
  held_ = listing_stamp(held_fd_, path);
  held_.stamp = content_stamp(held_.stamp);
  watch_.scanned(held_.stamp);
  // Version 7.3 files are HDF5 files, opened through the reader's driver,
  // whose error printing stays off.
  hdf5::strict_access();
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
  // The library lists the file; the reader reads the numbers itself.
  const mat_ptr mat(Mat_Open((copy_.empty() ? held_path() : copy_).c_str(), MAT_ACC_RDONLY));
  version_ = mat != nullptr ? Mat_GetVersion(mat.get()) : 0;
  if (mat == nullptr || (version_ == MAT_FT_MAT73 && !hdf5_opens(held_path()))) {
    drop_copy();
    could_not_open(path);
  }
  // Places in the held file, where the reader reads the numbers.
  if (version_ == MAT_FT_MAT5) extent = v5_extent(held_fd_, !copy_.empty());
  if (version_ != MAT_FT_MAT5 && version_ != MAT_FT_MAT4) extent = {};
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
      variable_ptr skipped(Mat_VarReadNextInfo(mat.get()));
      notice("File '{:s}': variable {:d} claims more data than it holds and has been skipped", path.string(), read + 1);
      if (skipped == nullptr) break;
      continue;
    }
    // The variable the file ends inside of is not trusted, nor read: the
    // library would allocate all it claims.
    if (extent.truncated && read >= extent.complete) break;
    // The header only: the numbers are read when a series loads.
    variable_ptr variable(Mat_VarReadNextInfo(mat.get()));
    const element_place_t packed = read < extent.packed.size() ? extent.packed[read] : element_place_t{};
    // A compressed variable whose header does not inflate: the library steps
    // over it (over its stand-in in the copy, when it would lose its place).
    const bool stand_in = std::binary_search(unreadable.begin(), unreadable.end(), read);
    if (stand_in || (variable == nullptr && packed.bytes > 0)) {
      notice("File '{:s}': variable {:d} cannot be read and has been skipped", path.string(), read + 1);
      continue;
    }
    if (variable == nullptr) break;
    // The hidden workspace of function handles is the one variable without a name.
    if (variable->name == nullptr || variable->name[0] == '\0') continue;
    listed_var_t listed;
    if (!listed_for(*variable, read, extent, version_, listed)) {
      // Listed by the library where the walk found no such variable: of
      // another version of a file written while it was listed.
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
    listed.name = sibling_name(root, variable->name, {});
    if (add_variable(*variable, root, listed.name, listed)) kept_.push_back(variable.release());
  }
  drop_copy();
  if (extent.truncated) {
    notice("File '{:s}' ends inside a variable; the variables from there on have been skipped", path.string());
  }
  // Listed again while it changed, a file may pair places of one version with
  // headers of another.
  if (watch_.follows() && content_stamp(stamp_now(held_fd_, path)) != held_.stamp) throw changed_while_read_t{};
}

bool ReaderMAT::listed_for(const matvar_t& variable, std::uint64_t read, const extent_t& extent, int version,
                           listed_var_t& out) const {
  out.element = &variable;
  if (version == MAT_FT_MAT73) {
    out.kind = listed_var_t::kind_t::v73;
    out.dataset = std::string("/") + variable.name;
    return true;
  }
  if (version == MAT_FT_MAT4) {
    // The walk's variable at that place, of that name and those dimensions.
    if (read >= extent.v4.size() || variable.rank != 2 || variable.dims == nullptr) return false;
    const v4_place_t& place = extent.v4[read];
    if (place.name != variable.name || place.words[1] != variable.dims[0] || place.words[2] != variable.dims[1]) {
      return false;
    }
    out.kind = listed_var_t::kind_t::v4;
    out.v4 = place;
    return true;
  }
  // Compressed numbers are read at the places the walk found: a compressed
  // variable where it found none is of another version of a file written
  // while it was listed, and so is a plain one where it found a compressed one.
  const element_place_t packed = read < extent.packed.size() ? extent.packed[read] : element_place_t{};
  const element_place_t plain = read < extent.plain.size() ? extent.plain[read] : element_place_t{};
  const bool compressed = variable.compression == MAT_COMPRESSION_ZLIB;
  if (compressed ? packed.bytes == 0 : plain.bytes == 0) return false;
  out.kind = compressed ? listed_var_t::kind_t::packed : listed_var_t::kind_t::plain;
  out.place = compressed ? packed : plain;
  return true;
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

bool ReaderMAT::add_variable(matvar_t& variable, entry_t& parent, const std::string& name, const listed_var_t& listed) {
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
    // Where a plain structure's fields lie, found once here for its loads.
    std::vector<matrix_extent_t> extents;
    if (listed.kind == listed_var_t::kind_t::plain) {
      const matrix_extent_t own_extent = listed.fields.empty()
                                             ? matrix_extent_t{listed.place.at, listed.place.at + listed.place.bytes}
                                             : matrix_extent_t{listed.fields.back().begin, listed.fields.back().end};
      file_bytes_t in(held_fd_);
      if (own_extent.end > own_extent.begin &&
          field_extents(in, own_extent.begin, own_extent.end, swap_, extents) != walk_status_t::found) {
        extents.clear();
      }
    }
    for (std::uint32_t i = 0; i < fields; ++i) {
      matvar_t* field = first_field(variable, i);
      if (field == nullptr) continue;
      listed_var_t in_element = listed;
      in_element.fields.push_back(field_of(*field, i, own[i]));
      if (i < extents.size()) {
        in_element.fields.back().begin = extents[i].begin;
        in_element.fields.back().end = extents[i].end;
      }
      in_element.dataset += "/" + own[i];
      add_variable(*field, entry, sibling_name(entry, own[i], own), in_element);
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
  listed_[&variable] = listed;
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
    const auto& from = again != nullptr ? static_cast<const ReaderMAT&>(*again) : *this;
    return content_stamp(stamp_now(from.held_fd_, path));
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
  for (; done < requests.size(); ++done) {
    rto_t& request = requests[done];
    const auto found = mat_variables_.find(std::string(request.full_name));
    if (found != mat_variables_.end()) convert(request, *found->second);
  }
}

}  // namespace morvit::rd
