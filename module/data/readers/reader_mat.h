#pragma once
// Reader of MAT files (versions 4, 5 and 7.3): scan reads the variables'
// headers only, each load the one vector asked for; numeric vectors become
// series, a matrix one series per vector along its shorter side ("index_000",
// ...), a structure its fields with dotted names.
//
// The reader holds the file it scanned open, and no other: while that file is
// unchanged it loads from it, whatever its path names now; once it changed,
// the file at the path is listed again (file_watch.h). The MAT library lists
// the file (through a retyped copy, when the file needs one, removed once
// listed); the reader reads every number itself, at the places its own walk
// of the file found (mat_extent.h): plain and compressed version 5 elements
// (mat_plain.h, mat_packed.h), version 4 matrices, and version 7.3 datasets
// through the HDF5 library with the reader's file driver (mat_v73.h). Each
// read checks that the element at its place is the one listed and that the
// file keeps its stamp while it is read (read_as_listed); else the file is
// listed again and read once more.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/data/readers/file_watch.h"
#include "module/data/readers/mat_extent.h"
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
  void load_batch(std::vector<rto_t>& requests) override;

 private:
  // Where a numeric variable's numbers are read: the element of the
  // top-level variable that holds it, and the fields that lead to it there.
  struct listed_var_t {
    enum class kind_t : std::uint8_t { packed, plain, v4, v73 };
    kind_t kind = kind_t::plain;
    const matvar_t* element = nullptr;
    element_place_t place;                // packed and plain: the element's data
    std::string name;                     // the element's listed name, as the user sees it
    std::vector<listed_field_t> fields;   // packed and plain
    v4_place_t v4;                        // v4
    std::string dataset;                  // v73: the dataset's path
  };

  // The requests from done on, read here as listed; done moves past each one.
  void load_listed(std::span<rto_t> requests, std::size_t& done);
  // load_listed through the watch: here, or with the reader of the file as it is.
  void load_current(std::span<rto_t> requests);

  // Lists the variable under parent, read as `listed` says; false when nothing
  // of it was kept.
  bool add_variable(matvar_t& variable, entry_t& parent, const std::string& name, const listed_var_t& listed);
  // given, or its first free suffix when a sibling under parent has it (or
  // when it is among reserved), with a notice.
  std::string sibling_name(const entry_t& parent, const std::string& given, const std::vector<std::string>& reserved);
  void add_vectors(matvar_t& variable, entry_t& entry);
  // A matrix gives one series per vector along its shorter side.
  static bool is_matrix(std::size_t d0, std::size_t d1);
  // How the top-level variable `read` (from 0) is read; false when the walk
  // of the file found no place for it.
  bool listed_for(const matvar_t& variable, std::uint64_t read, const extent_t& extent, int version,
                  listed_var_t& out) const;
  // Writes the retyped copy that the library lists in place of the held file,
  // when the file needs one (unreadable: the elements it stands in for).
  void copy_for_library(std::vector<std::uint64_t>& unreadable);
  void drop_copy();

  // Fills the request from the variable, as its class.
  void convert(rto_t& request, matvar_t& variable);
  template <typename T>
  void convert_vector(rto_t& request, matvar_t& variable);
  // Reads the numbers picked of the variable, each cast to its class T, into
  // the samples out; false when the file as listed does not hold them. Throws
  // when the file changed meanwhile (changed_while_read_t), or is damaged or
  // cut.
  template <typename T>
  bool read_listed(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out);
  template <typename T>
  bool read_packed(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out);
  template <typename T>
  bool read_plain(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out);
  template <typename T>
  bool read_v73(const listed_var_t& listed, matvar_t& variable, const number_pick_t& pick, double* out);
  // The numbers of a plain or version 4 variable found at its place.
  walk_status_t find_plain(const listed_var_t& listed, numeric_array_t& out) const;
  // Throws for a compressed element that failed zlib's check or ended early.
  bool packed_read(const packed_result_t& result, const listed_var_t& listed) const;
  void drop_whole();
  file_watch_t::stamp_fn held_stamp() const;
  // The held file by a name of its own, whatever its path names now.
  std::filesystem::path held_path() const;

  // Full name -> the variable's header (a matrix's for each of its vectors).
  std::unordered_map<std::string, matvar_t*> mat_variables_;
  // Top-level variables with at least one entry; freed with the reader.
  std::vector<matvar_t*> kept_;
  // Numeric variables (fields included) -> where they are read.
  std::unordered_map<const matvar_t*, listed_var_t> listed_;
  // A matrix whose numbers are read whole, or a compressed element inflated
  // whole, so that its vectors and fields load without reading it again for
  // each (one at a time): its key, and its numbers as stored (type, order).
  const void* whole_ = nullptr;
  inflated_t whole_packed_;
  std::uint32_t whole_type_ = 0;
  bool whole_swap_ = false;
  std::vector<unsigned char> whole_numbers_;
  std::mutex file_mutex_;  // loads share the whole_ members
  bool swap_ = false;      // a version 5 file in the other byte order
  int version_ = 0;        // the library's version of the file
  // A retyped copy the library lists in place of the file, in the cache
  // folder while the scan runs.
  std::filesystem::path copy_;
  // The file as scanned, held open, and its stamp as the listing began.
  int held_fd_ = -1;
  listing_stamp_t held_;
  file_watch_t watch_;
};

}  // namespace morvit::rd
