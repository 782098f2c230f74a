#include "module/hdf5_check/read_texts.h"

#include <H5Cpp.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "module/data/readers/hdf5_blocks.h"
#include "module/data/readers/hdf5_texts.h"

namespace morvit::rd::hdf5 {
namespace {

// The bytes the library may still ask for the texts. A file holds each text
// once, so all of them together take no more than the file's size; a damaged
// length or heap entry asks for more and is refused before it is allocated.
constexpr std::size_t text_length_max = UINT32_MAX;

struct budget_t {
  std::uint64_t left = 0;
};

void* bounded_alloc(std::size_t size, void* info) {
  auto& budget = *static_cast<budget_t*>(info);
  if (size > budget.left) return nullptr;
  budget.left -= size;
  return std::malloc(size == 0 ? 1 : size);
}

void bounded_free(void* block, void*) { std::free(block); }

// Gives the texts of one block back to the allocator above.
class Reclaim {
 public:
  Reclaim(const H5::DataType& type, const H5::DataSpace& space, const H5::DSetMemXferPropList& transfer,
          void* buffer)
      : type_(type), space_(space), transfer_(transfer), buffer_(buffer) {}
  ~Reclaim() { H5Dvlen_reclaim(type_.getId(), space_.getId(), transfer_.getId(), buffer_); }
  Reclaim(const Reclaim&) = delete;
  Reclaim& operator=(const Reclaim&) = delete;

 private:
  const H5::DataType& type_;
  const H5::DataSpace& space_;
  const H5::DSetMemXferPropList& transfer_;
  void* buffer_;
};

}  // namespace

void read_texts(const std::string& path, const std::string& dataset, std::string& payload) {
  const H5::H5File file(path, H5F_ACC_RDONLY);
  const H5::DataSet texts = file.openDataSet(dataset);
  if (texts.getTypeClass() != H5T_STRING || !texts.getStrType().isVariableStr()) {
    throw std::runtime_error("Dataset '" + dataset + "' holds no variable-length texts");
  }
  TextBlocks blocks(texts, dataset);
  const std::uint64_t file_size = file.getFileSize();
  budget_t budget{file_size};
  H5::DSetMemXferPropList transfer;
  if (H5Pset_vlen_mem_manager(transfer.getId(), bounded_alloc, &budget, bounded_free, nullptr) < 0) {
    throw std::runtime_error("Could not bound the memory of the texts");
  }
  // Unsigned: text bytes of 0x80 and above (UTF-8, Windows-1252) converted to
  // signed char are clamped to 0x7F.
  const H5::VarLenType memory_type(H5::PredType::NATIVE_UCHAR);
  std::vector<hvl_t> staging(block_rows);
  begin_texts(payload, blocks.rows());
  do {
    const hsize_t n = blocks.next(staging.data(), memory_type, transfer);
    if (n == 0) continue;
    const Reclaim reclaim(memory_type, blocks.memory_space(), transfer, staging.data());
    for (hsize_t i = 0; i < n; ++i) {
      const hvl_t& text = staging[i];
      if (text.len > text_length_max) throw std::runtime_error("A text of '" + dataset + "' is too long");
      append_text(payload, std::string_view(static_cast<const char*>(text.p), text.p ? text.len : 0));
    }
    if (payload.size() > texts_payload_limit(file_size, blocks.rows())) {
      throw std::runtime_error("The texts of '" + dataset + "' are more than the file holds");
    }
  } while (!blocks.done());
}

}  // namespace morvit::rd::hdf5
