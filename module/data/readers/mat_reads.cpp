// The loads of the MAT reader: each numeric variable's numbers read where the
// listing found them, by the kind of its element (reader_mat.h).
#include <matio.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/readers/mat_numbers.h"
#include "module/data/readers/mat_plain.h"
#include "module/data/readers/mat_v73.h"
#include "module/data/readers/reader_mat.h"

namespace morvit::rd {

namespace {

listed_read_t outcome_of(walk_status_t status) {
  switch (status) {
    case walk_status_t::found:
      return listed_read_t::whole;
    case walk_status_t::other_element:
      return listed_read_t::other_element;
    case walk_status_t::cut:
      return listed_read_t::cut;
    case walk_status_t::other_layout:
      break;
  }
  return listed_read_t::other_layout;
}

// A stream zlib refused, or one that ends early, is said once the file is
// known to be as listed.
listed_read_t outcome_of(packed_status_t status) {
  switch (status) {
    case packed_status_t::read:
      return listed_read_t::whole;
    case packed_status_t::other_element:
      return listed_read_t::other_element;
    case packed_status_t::cut:
      return listed_read_t::cut;
    case packed_status_t::other_layout:
    case packed_status_t::damaged:
    case packed_status_t::ends_early:
      break;
  }
  return listed_read_t::other_layout;
}

// The data type numbers of type T are stored as in memory.
template <typename T>
constexpr std::uint32_t stored_type() {
  using namespace mat5;
  if constexpr (std::is_same_v<T, double>) return mi_double;
  if constexpr (std::is_same_v<T, float>) return mi_single;
  if constexpr (std::is_same_v<T, std::int8_t>) return mi_int8;
  if constexpr (std::is_same_v<T, std::uint8_t>) return mi_uint8;
  if constexpr (std::is_same_v<T, std::int16_t>) return mi_int16;
  if constexpr (std::is_same_v<T, std::uint16_t>) return mi_uint16;
  if constexpr (std::is_same_v<T, std::int32_t>) return mi_int32;
  if constexpr (std::is_same_v<T, std::uint32_t>) return mi_uint32;
  if constexpr (std::is_same_v<T, std::int64_t>) return mi_int64;
  if constexpr (std::is_same_v<T, std::uint64_t>) return mi_uint64;
}

// Runs `read` into numbers of the class T, n of them, then converts them into
// out; doubles are read into out itself.
template <typename T, typename Read>
bool in_class(std::size_t n, double* out, const Read& read) {
  if constexpr (std::is_same_v<T, double>) {
    return read(out);
  } else {
    const auto numbers = std::make_unique<T[]>(n);
    if (!read(numbers.get())) return false;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(numbers[i]);
    return true;
  }
}

listed_header_t header_of(const matvar_t& element) {
  return {static_cast<std::uint32_t>(element.class_type),
          {element.dims, element.dims != nullptr ? static_cast<std::size_t>(element.rank) : 0},
          element.name != nullptr ? element.name : ""};
}

}  // namespace

// Matio gives the elements as the variable's class, whatever type the file
// stores them in; so does the reader.
void ReaderMAT::convert(rto_t& request, matvar_t& variable) {
  switch (variable.class_type) {
    case MAT_C_INT8:
      return convert_vector<std::int8_t>(request, variable);
    case MAT_C_UINT8:
      return convert_vector<std::uint8_t>(request, variable);
    case MAT_C_INT16:
      return convert_vector<std::int16_t>(request, variable);
    case MAT_C_UINT16:
      return convert_vector<std::uint16_t>(request, variable);
    case MAT_C_INT32:
      return convert_vector<std::int32_t>(request, variable);
    case MAT_C_UINT32:
      return convert_vector<std::uint32_t>(request, variable);
    case MAT_C_SINGLE:
      return convert_vector<float>(request, variable);
    case MAT_C_DOUBLE:
      return convert_vector<double>(request, variable);
    case MAT_C_INT64:
      return convert_vector<std::int64_t>(request, variable);
    case MAT_C_UINT64:
      return convert_vector<std::uint64_t>(request, variable);
    default:
      return;
  }
}

// Column-major data: vector c is column c when there are at least as many rows
// as columns, else row c. The samples are handed out only once every number
// was read; a file as listed that does not hold them fails the load.
template <typename T>
void ReaderMAT::convert_vector(rto_t& request, matvar_t& variable) {
  if (variable.rank != 2 || variable.dims == nullptr) return;
  const auto listed = listed_.find(&variable);
  if (listed == listed_.end()) return;
  const auto at = index.find(std::string(request.full_name));
  const std::uint64_t c = at == index.end() ? 0 : at->second;
  const std::size_t d0 = variable.dims[0];
  const std::size_t d1 = variable.dims[1];
  const std::size_t n = std::max(d0, d1);
  if (n == 0 || c >= std::min(d0, d1)) return;
  number_pick_t pick{0, d0 >= d1 ? c * d0 : c, d0 >= d1 ? 1 : d0, n};
  if (__builtin_mul_overflow(d0, d1, &pick.elements)) return;
  // Numbers converted on the way go into pages touched beforehand by several
  // threads; doubles are read straight into theirs.
  sample_block_t y = std::is_same_v<T, double> ? allocate_samples(n) : allocate_touched_samples(n);
  // The file as listed holds no such numbers there: it is damaged.
  if (!read_listed<T>(listed->second, variable, pick, y.get())) {
    throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': the numbers of '{:s}' do not match its dimensions",
                                              path.string(), request.full_name));
  }
  hand_over(request, n, std::move(y));
}

template <typename T>
bool ReaderMAT::read_listed(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out) {
  switch (listed.kind) {
    case listed_var_t::kind_t::packed:
      return read_packed<T>(listed, variable, pick, out);
    case listed_var_t::kind_t::plain:
    case listed_var_t::kind_t::v4:
      return read_plain<T>(listed, variable, pick, out);
    case listed_var_t::kind_t::v73:
      return read_v73<T>(listed, variable, pick, out);
  }
  return false;
}

// A compressed variable is inflated here (mat_packed.h) to its stream's end: a
// vector straight into its samples; a matrix, or a structure whose fields are
// asked for, is kept inflated while its vectors and fields load.
template <typename T>
bool ReaderMAT::read_packed(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out) {
  const listed_header_t header = header_of(*listed.element);
  const std::uint64_t end = listed.place.at + listed.place.bytes;
  packed_result_t result;
  if (listed.fields.empty() && !is_matrix(variable.dims[0], variable.dims[1])) {
    return in_class<T>(pick.n, out, [&](T* numbers) {
      read_as_listed(held_fd_, path, held_, end, [&] {
        result = read_packed_values<T>(held_fd_, listed.place, swap_, header, pick, numbers);
        return outcome_of(result.status);
      });
      return packed_read(result, listed);
    });
  }
  const std::lock_guard lock(file_mutex_);
  if (whole_ != listed.element || whole_packed_.size == 0) {
    drop_whole();
    inflated_t inflated;
    read_as_listed(held_fd_, path, held_, end, [&] {
      result = inflate_element(held_fd_, listed.place, swap_, header, inflated);
      return outcome_of(result.status);
    });
    if (!packed_read(result, listed)) return false;
    whole_packed_ = std::move(inflated);
    whole_ = listed.element;
  }
  return in_class<T>(pick.n, out, [&](T* numbers) {
    const packed_status_t status = read_inflated_values<T>(whole_packed_, swap_, listed.fields, pick, numbers);
    // The element read is the one listed, its fields are not the listed ones.
    if (status == packed_status_t::other_element) throw changed_while_read_t{};
    return status == packed_status_t::read;
  });
}

bool ReaderMAT::packed_read(const packed_result_t& result, const listed_var_t& listed) const {
  switch (result.status) {
    case packed_status_t::read:
      return true;
    case packed_status_t::damaged:
      throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), result.message));
    case packed_status_t::ends_early:
      throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': the compressed data of '{:s}' end early",
                                                path.string(), listed.name));
    default:
      return false;
  }
}

walk_status_t ReaderMAT::find_plain(const listed_var_t& listed, numeric_array_t& out) const {
  if (listed.kind == listed_var_t::kind_t::v4) return find_v4_numbers(held_fd_, listed.v4, out);
  return find_plain_numbers(held_fd_, listed.place, swap_, header_of(*listed.element), listed.fields, out);
}

// Numbers in a row or column are read straight from the file; those of a row
// of a wider matrix come from its numbers read whole once, kept while its
// vectors load.
template <typename T>
bool ReaderMAT::read_plain(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out) {
  const bool v4 = listed.kind == listed_var_t::kind_t::v4;
  const bool swap = v4 ? listed.v4.swap : swap_;
  const std::uint64_t end = v4 ? v4_end(listed.v4) : listed.place.at + listed.place.bytes;
  numeric_array_t array;
  const auto find = [&] {
    const walk_status_t found = find_plain(listed, array);
    if (found != walk_status_t::found) return outcome_of(found);
    return pick.within(array.count) ? listed_read_t::whole : listed_read_t::other_layout;
  };
  if (pick.stride == 1) {
    return read_as_listed(held_fd_, path, held_, end, [&] {
             const listed_read_t found = find();
             if (found != listed_read_t::whole) return found;
             return read_stored_numbers<T>(held_fd_, array, swap, pick.start, pick.n, out) ? listed_read_t::whole
                                                                                           : listed_read_t::cut;
           }) == listed_read_t::whole;
  }
  const std::lock_guard lock(file_mutex_);
  if (whole_ != &variable || whole_numbers_.empty()) {
    drop_whole();
    std::vector<unsigned char> numbers;
    const listed_read_t read = read_as_listed(held_fd_, path, held_, end, [&] {
      const listed_read_t found = find();
      if (found != listed_read_t::whole) return found;
      return read_stored_bytes(held_fd_, array, numbers) ? listed_read_t::whole : listed_read_t::cut;
    });
    if (read != listed_read_t::whole) return false;
    whole_numbers_ = std::move(numbers);
    whole_type_ = array.type;
    whole_swap_ = swap;
    whole_ = &variable;
  }
  convert_picked<T>(whole_type_, whole_numbers_.data(), whole_swap_, 0, pick.elements, pick, out);
  return true;
}

// Version 7.3 numbers are read through the HDF5 library, a row of a wider
// matrix from its numbers read whole once, as for plain ones. A read stands
// only while the file keeps the size it was listed with.
template <typename T>
bool ReaderMAT::read_v73(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out) {
  const std::span<const std::size_t> dims(variable.dims, static_cast<std::size_t>(variable.rank));
  std::uint64_t end = 0;
  std::string message;
  const auto read = [&](const number_pick_t& asked, T* into) {
    const listed_read_t result = read_as_listed(held_fd_, path, held_, end, [&] {
      const v73_read_t got =
          read_v73_numbers<T>(held_path(), held_.stamp.size, listed.dataset, dims, asked, into);
      end = got.end;
      message = got.message;
      return got.status;
    });
    if (result == listed_read_t::whole) return true;
    if (!message.empty()) {
      throw trenka::exc::error_t(trenka::format("Cannot read file '{:s}': {:s}", path.string(), message));
    }
    return false;
  };
  if (pick.stride == 1) return in_class<T>(pick.n, out, [&](T* numbers) { return read(pick, numbers); });
  const std::lock_guard lock(file_mutex_);
  if (whole_ != &variable || whole_numbers_.empty()) {
    drop_whole();
    std::vector<unsigned char> numbers(pick.elements * sizeof(T));
    if (!read({pick.elements, 0, 1, pick.elements}, reinterpret_cast<T*>(numbers.data()))) return false;
    whole_numbers_ = std::move(numbers);
    whole_type_ = stored_type<T>();
    whole_swap_ = false;
    whole_ = &variable;
  }
  convert_picked<T>(whole_type_, whole_numbers_.data(), whole_swap_, 0, pick.elements, pick, out);
  return true;
}

void ReaderMAT::drop_whole() {
  whole_ = nullptr;
  whole_packed_ = {};
  whole_numbers_ = {};
}

}  // namespace morvit::rd
