#include "module/data/readers/reader_hdf5.h"

#include <H5Cpp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/services/exc.h"
#include "base/services/format.h"
#include "base/services/mem.h"
#include "base/services/tag.h"
#include "module/data/buffers/sample_index.h"
#include "module/data/readers/hdf5_blocks.h"
#include "module/data/readers/hdf5_check.h"
#include "module/data/readers/hdf5_driver.h"
#include "module/data/readers/hdf5_errors.h"
#include "module/data/readers/hdf5_files.h"
#include "module/data/readers/hdf5_texts.h"
#include "module/data/readers/hdf5_walk.h"
#include "module/data/readers/text_tags.h"
#include "module/data/report.h"
#include "platform/os/large_block.h"

namespace morvit::rd {

namespace {

using trenka::exc::error_t;

using hdf5::detail_of;
using hdf5::silence_library;

// A contiguous dataset that ends past the file's end, found before it is read.
struct past_end_t {
  std::uint64_t end = 0;
};

// The samples of a load made into `from`, handed to `to`.
void take_samples(rto_t& from, rto_t& to) {
  if (to.x.empty() && to.y.empty()) {
    to.x.swap(from.x);
    to.y.swap(from.y);
    return;
  }
  for (std::size_t i = 0; i < from.x.size(); ++i) to.x.push_back(from.x[i]);
  for (std::size_t i = 0; i < from.y.size(); ++i) to.y.push_back(from.y[i]);
}

// The element count of a numeric dataset that is a vector: one-dimensional, or
// two-dimensional with one side 1 (N x 1 or 1 x N, as MAT files and many tools
// store vectors).
hsize_t vector_length(const H5::DataSpace& space) {
  const int rank = space.getSimpleExtentNdims();
  hsize_t dims[2] = {0, 0};
  if (rank == 1 || rank == 2) space.getSimpleExtentDims(dims);
  if (rank == 1) return dims[0];
  if (rank == 2 && (dims[0] == 1 || dims[1] == 1)) return dims[0] * dims[1];
  throw error_t(trenka::format("Rank '{:d}' is not supported", rank));
}

// Refuses a dataset of n samples, each taking `bytes_each` bytes while it
// loads, that the memory budget cannot hold, before anything is allocated: a
// few bytes of a file can claim a dataset of any size that only a fill value
// fills.
void require_room(const std::filesystem::path& file, std::string_view dataset, std::uint64_t n,
                  std::uint64_t bytes_each) {
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(n, bytes_each, &bytes)) bytes = ~std::uint64_t{0};
  trenka::mem::require_within_budget(
      bytes, trenka::format("Dataset '{:s}' of file '{:s}' ({:d} samples)", dataset, file.string(), n));
}

// A staging buffer of n elements of T, from malloc like the samples, so that
// a failed allocation of any size is a std::bad_alloc.
struct free_staged_t {
  void operator()(void* p) const { std::free(p); }
};

template <typename T>
std::unique_ptr<T, free_staged_t> allocate_staged(std::uint64_t n) {
  if (n > std::numeric_limits<std::uint64_t>::max() / sizeof(T)) throw std::bad_alloc();
  std::unique_ptr<T, free_staged_t> block(static_cast<T*>(ombrix::os::allocate_large_block(n * sizeof(T))));
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

ReaderHDF5::ReaderHDF5(std::filesystem::path p) : Reader(std::move(p)) { root.full_name = "/"; }

ReaderHDF5::~ReaderHDF5() = default;

std::shared_ptr<hdf5::shared_file_t> ReaderHDF5::file() {
  const std::lock_guard lock(file_mutex_);
  return hdf5_file_;
}

void ReaderHDF5::set_file(std::shared_ptr<hdf5::shared_file_t> file) {
  const std::lock_guard lock(file_mutex_);
  hdf5_file_.swap(file);
}

void ReaderHDF5::scan() {
  silence_library();
  std::string message;
  try {
    hdf5::opened_t opened = hdf5::open_shared(path);
    listed_ = opened.file->stamp();
    watch_.scanned(listed_);
    set_file(opened.file);
    hdf5::walk(opened.use.file().openGroup(root.full_name), root,
               [](const std::string& text) { notice("{:s}", text); });
  } catch (const H5::Exception& e) {
    if (hdf5::out_of_memory()) throw std::bad_alloc();
    message = detail_of(e);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = trenka::format("Unknown error while reading '{:s}'", path.string());
  }
  if (!message.empty()) throw error_t(message);
}

void ReaderHDF5::load(rto_t& request) {
  const std::string full_name(request.full_name);
  std::string message;
  bool unsupported_class = false;
  silence_library();
  try {
    // The file as it is now: this reader's, or the reader that listed it again.
    watch_.load_current(std::span<rto_t>(&request, 1), path, [&](const Reader*) { return stamp_now(path); },
                        same_reader(&ReaderHDF5::watch_, path),
                        [&](Reader* again, std::span<rto_t> requests, std::size_t& done) {
                          ReaderHDF5& from = again ? static_cast<ReaderHDF5&>(*again) : *this;
                          unsupported_class = !from.load_listed(requests[done]);
                          ++done;
                        });
  } catch (const H5::Exception& e) {
    if (hdf5::out_of_memory()) throw std::bad_alloc();
    message = detail_of(e);
  } catch (const std::bad_alloc&) {
    // Refused by the budget, or an allocation failed: the caller's MemoryError.
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (const trenka::exc::interrupt_t&) {
    throw;  // a signal stopped the wait for the tag table: no failure of the file
  } catch (...) {
    message = trenka::format("Unknown error while loading '{:s}'", full_name);
  }
  if (!message.empty()) throw error_t(message);
  if (unsupported_class) throw error_t(trenka::format("Unsupported type class for '{:s}'", full_name));
}

// The dataset is read while the open's file keeps the stamp it was opened
// with; the samples reach the request once that held.
bool ReaderHDF5::load_listed(rto_t& request) {
  std::shared_ptr<hdf5::shared_file_t> file = this->file();
  if (!file) throw error_t(trenka::format("File '{:s}' was not scanned", path.string()));
  hdf5::file_use_t use = file->use();
  if (!use) {
    // Closed by a reader of another version of the file: this listing's
    // version is opened again, or the file is listed again.
    hdf5::opened_t opened = hdf5::open_shared(path);
    if (opened.file->stamp() != listed_) throw changed_while_read_t{};
    set_file(opened.file);
    file = std::move(opened.file);
    use = std::move(opened.use);
  }
  rto_t read{request.main_name, request.full_name, {}, {}};
  bool supported = true;
  std::uint64_t end = 0;
  // A failure of the library or of the dataset's layout is the file's own
  // only once the file is known to be as opened; else it is read again.
  std::exception_ptr failure;
  const listed_read_t result = read_as_listed(file->descriptor(), path, file->listing(), end, [&] {
    read = rto_t{request.main_name, request.full_name, {}, {}};
    failure = nullptr;
    const hdf5::short_reads_t before = hdf5::short_reads();
    try {
      // A read stands only while the file keeps the size it was opened with.
      supported = load_from(read, use, file->stamp().size);
      return listed_read_t::whole;
    } catch (const past_end_t& past) {
      end = past.end;
      return listed_read_t::cut;
    } catch (const H5::Exception&) {
      failure = std::current_exception();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    const hdf5::short_reads_t now = hdf5::short_reads();
    if (now.count == before.count) return listed_read_t::other_layout;
    end = now.end;
    return listed_read_t::cut;
  });
  if (result != listed_read_t::whole) std::rethrow_exception(failure);
  take_samples(read, request);
  return supported;
}

bool ReaderHDF5::load_from(rto_t& request, const hdf5::file_use_t& use, std::uint64_t file_size) {
  const H5::DataSet dataset = use.file().openDataSet(std::string(request.full_name), H5::DSetAccPropList::DEFAULT);
  switch (dataset.getTypeClass()) {
    case H5T_INTEGER:
      load_integer(request, dataset, file_size);
      return true;
    case H5T_FLOAT: {
      const std::size_t size = dataset.getFloatType().getSize();
      if (size == sizeof(float)) {
        read_numeric<float>(request, dataset, H5::PredType::NATIVE_FLOAT, file_size);
      } else if (size == sizeof(double)) {
        read_numeric<double>(request, dataset, H5::PredType::NATIVE_DOUBLE, file_size);
      } else {
        throw error_t(trenka::format("Unsupported float type '{:s}'", request.full_name));
      }
      return true;
    }
    case H5T_STRING:
      if (dataset.getStrType().isVariableStr()) {
        read_text_variable(request, dataset);
      } else {
        read_text_fixed(request, dataset, H5::StrType(H5::PredType::C_S1, dataset.getStrType().getSize() + 1));
      }
      return true;
    default:
      return false;
  }
}

void ReaderHDF5::load_integer(rto_t& request, const H5::DataSet& dataset, std::uint64_t file_size) {
  const H5::IntType type = dataset.getIntType();
  const bool is_signed = type.getSign() != H5T_SGN_NONE;
  switch (type.getSize()) {
    case 1:
      return is_signed ? read_numeric<std::int8_t>(request, dataset, H5::PredType::NATIVE_INT8, file_size)
                       : read_numeric<std::uint8_t>(request, dataset, H5::PredType::NATIVE_UINT8, file_size);
    case 2:
      return is_signed ? read_numeric<std::int16_t>(request, dataset, H5::PredType::NATIVE_INT16, file_size)
                       : read_numeric<std::uint16_t>(request, dataset, H5::PredType::NATIVE_UINT16, file_size);
    case 4:
      return is_signed ? read_numeric<std::int32_t>(request, dataset, H5::PredType::NATIVE_INT32, file_size)
                       : read_numeric<std::uint32_t>(request, dataset, H5::PredType::NATIVE_UINT32, file_size);
    case 8:
      return is_signed ? read_numeric<std::int64_t>(request, dataset, H5::PredType::NATIVE_INT64, file_size)
                       : read_numeric<std::uint64_t>(request, dataset, H5::PredType::NATIVE_UINT64, file_size);
    default:
      throw error_t(trenka::format("Unsupported integer type '{:s}'", request.full_name));
  }
}

// One read of the whole dataset into the samples' own memory: the library goes
// through its own bounded buffers, and a block loop here would only add calls
// and copies. Other element types are read as themselves and then converted, so
// every value is exactly its cast to double. A contiguous dataset that ends
// past the file's end is not read at all.
template <typename T>
void ReaderHDF5::read_numeric(rto_t& request, const H5::DataSet& dataset, const H5::PredType& memory_type,
                              std::uint64_t file_size) {
  const hsize_t n = vector_length(dataset.getSpace());
  require_room(path, request.full_name, n, sizeof(double) + (std::is_same_v<T, double> ? 0 : sizeof(T)));
  const haddr_t offset = H5Dget_offset(dataset.getId());
  const hsize_t storage = H5Dget_storage_size(dataset.getId());
  if (offset != HADDR_UNDEF && offset + storage > file_size) throw past_end_t{offset + storage};
  sample_block_t y = allocate_touched_samples(n);
  if (n > 0) {
    if constexpr (std::is_same_v<T, double>) {
      dataset.read(y.get(), memory_type);
    } else {
      const auto staged = allocate_staged<T>(n);
      dataset.read(staged.get(), memory_type);
      double* out = y.get();
      const T* in = staged.get();
      for (hsize_t i = 0; i < n; ++i) out[i] = static_cast<double>(in[i]);
    }
  }
  hand_over(request, n, std::move(y));
}

// Texts become the tag table's numbers for (main name, text); the table is
// saved once, also when there are no rows. Variable-length texts live in the
// file's global heap, which the library trusts; it reads them only in the
// check program's fork, and they come back as a payload checked here.
void ReaderHDF5::read_text_variable(rto_t& request, const H5::DataSet& dataset) {
  const hdf5::TextBlocks blocks(dataset, request.full_name);
  const std::string dataset_name(request.full_name);
  const std::uint64_t file_size = std::filesystem::file_size(path);
  // Per row: its sample, its view into the payload and its length there.
  constexpr std::uint64_t row_bytes = sizeof(double) + sizeof(std::string_view) + sizeof(std::uint32_t);
  require_room(path, dataset_name, blocks.rows(), row_bytes);
  const std::string payload = read_hdf5_texts(path, dataset_name, blocks.rows(), file_size);
  std::vector<std::string_view> texts;
  try {
    texts = hdf5::parse_texts(payload, blocks.rows(), file_size);
  } catch (const std::runtime_error& e) {
    throw error_t(trenka::format("Dataset '{:s}' of file '{:s}' could not be read: {:s}", dataset_name,
                                 path.string(), e.what()));
  }
  const trenka::tag::column_t numbering;
  const std::uint64_t n = texts.size();
  sample_block_t y = allocate_samples(n);
  for (std::uint64_t i = 0; i < n; ++i) y.get()[i] = tag_number(request.main_name, texts[i]);
  trenka::tag::save();
  hand_over(request, n, std::move(y));
}

// A fixed-width text ends at its first NUL: the padding behind a shorter text
// is no part of it (spaces of space-padded texts stay).
void ReaderHDF5::read_text_fixed(rto_t& request, const H5::DataSet& dataset, const H5::DataType& memory_type) {
  hdf5::TextBlocks blocks(dataset, request.full_name);
  require_room(path, request.full_name, blocks.rows(), sizeof(double));
  const std::size_t width = memory_type.getSize();
  const std::size_t size = width - 1;
  // Room for one block of rows (fewer when the column is shorter).
  const auto staging = allocate_staged<char>(std::min<std::uint64_t>(blocks.rows(), hdf5::block_rows) * width);
  sample_block_t y = allocate_samples(blocks.rows());
  std::uint64_t filled = 0;
  const trenka::tag::column_t numbering;
  do {
    const hsize_t n = blocks.next(staging.get(), memory_type);
    for (hsize_t i = 0; i < n; ++i) {
      const char* text = staging.get() + i * width;
      const void* nul = std::memchr(text, '\0', size);
      const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
      y.get()[filled++] = tag_number(request.main_name, std::string_view(text, length));
    }
  } while (!blocks.done());
  trenka::tag::save();
  hand_over(request, filled, std::move(y));
}

}  // namespace morvit::rd
