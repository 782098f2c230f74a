#pragma once
// Reader of MAT files (versions 4, 5 and 7.3): every variable is read whole at
// scan; numeric vectors become series, a matrix one series per vector along its
// shorter side ("index_000", ...), a structure its fields with dotted names.
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/data/reader.h"

typedef struct _mat_t mat_t;
struct matvar_t;

namespace morvit::rd {

class ReaderMAT : public Reader {
 public:
  explicit ReaderMAT(std::filesystem::path path);
  ~ReaderMAT() override;

  void scan() override;
  void load(rto_t& request) override;

 private:
  // Lists the variable under parent; false when nothing of it was kept.
  bool add_variable(matvar_t& variable, entry_t& parent);
  void add_vectors(matvar_t& variable, entry_t& entry);
  template <typename T>
  void convert_vector(rto_t& request, const matvar_t& variable);

  mat_t* mat_file_ = nullptr;
  // Full name -> the variable holding its data (a matrix for each of its vectors).
  std::unordered_map<std::string, matvar_t*> mat_variables_;
  // Top-level variables with at least one entry; freed with the reader.
  std::vector<matvar_t*> kept_;
};

}  // namespace morvit::rd
