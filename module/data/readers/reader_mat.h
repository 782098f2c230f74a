#pragma once
// Reader of MAT files (versions 4, 5 and 7.3): scan reads the variables'
// headers only, each load the one vector asked for; numeric vectors become
// series, a matrix one series per vector along its shorter side ("index_000",
// ...), a structure its fields with dotted names.
//
// The reader holds the file it scanned open, and no other: while that file is
// unchanged it loads from it, whatever its path names now; once it changed,
// the file at the path is listed again (file_watch.h). It reads plain and
// compressed numbers itself, at the places the scan found; the MAT library is
// opened for a load that needs it, on the held file or the retyped copy, and
// reads with the variables' headers kept from the scan. A compressed element
// read must be the one listed at its place, and the file must keep its stamp
// while it is read; else the file is listed again and read once more.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/mat_packed.h"
#include "module/data/readers/reader.h"

struct matvar_t;

namespace morvit::rd {

class ReaderMAT : public Reader {
 public:
  explicit ReaderMAT(std::filesystem::path path);
  ~ReaderMAT() override;

  void scan() override;
  void load(rto_t& request) override;
  // One opening of the library for all the requests.
  void load_batch(std::vector<rto_t>& requests) override;

 private:
  // The library's handle of the file, opened when a load first needs it and
  // closed when the load (or batch) ends.
  class library_t;

  // A numeric array inside a compressed element: the element's variable, its
  // place and listed name, and the fields that lead to the array (none for
  // the element's own array).
  struct packed_var_t {
    const matvar_t* element = nullptr;
    packed_place_t place;
    std::string name;
    std::vector<packed_field_t> fields;
  };

  // The requests from done on, read here as listed; done moves past each one.
  void load_listed(std::span<rto_t> requests, std::size_t& done);
  // load_listed through the watch: here, or with the reader of the file as it is.
  void load_current(std::span<rto_t> requests);

  // Lists the variable under parent (packed: where it lies when compressed);
  // false when nothing of it was kept.
  bool add_variable(matvar_t& variable, entry_t& parent, const std::string& name, const packed_var_t* packed);
  // given, or its first free suffix when a sibling under parent has it (or
  // when it is among reserved), with a notice.
  std::string sibling_name(const entry_t& parent, const std::string& given, const std::vector<std::string>& reserved);
  void add_vectors(matvar_t& variable, entry_t& entry);
  // Fills the request from the variable, as its class.
  void convert(rto_t& request, matvar_t& variable, library_t& library);
  template <typename T>
  void convert_vector(rto_t& request, matvar_t& variable, library_t& library);
  // Reads elements start, start + stride, ... (n of them) of the variable into
  // out as T; false when the file does not give them.
  template <typename T>
  bool read_elements(matvar_t& variable, std::size_t start, std::size_t stride, std::size_t n, T* out,
                     library_t& library);
  // read_elements for a compressed variable, inflated here.
  template <typename T>
  bool read_packed(const packed_var_t& packed, matvar_t& variable, std::size_t start, std::size_t stride, std::size_t n,
                   T* out);
  // True for numbers read; false for a sound element that does not hold them;
  // throws for one that does not inflate to its end, or is no longer there.
  // Throws changed_while_read_t for another element at the place, numbers
  // read while the file's stamp moved from `before`, or nothing read of a
  // file changed since it was listed.
  bool checked(const packed_result_t& result, const packed_var_t& packed, const file_stamp_t& before) const;
  // Reads doubles start, start + 1, ... (n of them) of the plain vector whose
  // data element's tag is at `at`: other_type when the element holds another
  // type (the library converts it), cut when the file no longer holds them.
  enum class plain_read_t : std::uint8_t { read, other_type, cut };
  plain_read_t read_plain(std::uint64_t at, std::size_t start, std::size_t n, double* out);
  // Throws "shorter than when it was opened" when the file the library reads
  // lost bytes since scan: the library takes a short read for a whole one.
  void check_library_read();
  void drop_whole();
  // Writes the retyped copy that the library opens in place of the held file,
  // when the file needs one (unreadable: the elements it stands in for).
  void copy_for_library(std::vector<std::uint64_t>& unreadable);
  // Writes the copy again, when it is gone.
  void copy_again();
  void drop_copy();
  file_watch_t::stamp_fn held_stamp() const;

  // Full name -> the variable's header (a matrix's for each of its vectors).
  std::unordered_map<std::string, matvar_t*> mat_variables_;
  // Top-level variables with at least one entry; freed with the reader.
  std::vector<matvar_t*> kept_;
  // The matrix whose data are held whole, or the compressed element inflated
  // whole, so that its vectors and fields load without decoding the variable
  // again for each (one at a time).
  const matvar_t* whole_ = nullptr;
  std::unique_ptr<unsigned char[]> whole_data_;
  inflated_t whole_packed_;
  std::mutex file_mutex_;  // loads share whole_ (and the copy, when they write it again)
  // Plain vectors of doubles -> their data element's tag in the held file.
  std::unordered_map<const matvar_t*, std::uint64_t> plain_at_;
  // Numeric arrays inside compressed elements of the held file.
  std::unordered_map<const matvar_t*, packed_var_t> packed_at_;
  bool swap_ = false;  // the file is in the other byte order
  // A retyped copy the library opens in place of the file, in the cache
  // folder until the reader ends; none when it reads the held file.
  std::filesystem::path copy_;
  // The file as scanned, held open, and its stamp then.
  int held_fd_ = -1;
  file_stamp_t held_;
  bool library_reads_held_ = false;  // else it reads the copy, which no one changes
  file_watch_t watch_;
};

}  // namespace morvit::rd
