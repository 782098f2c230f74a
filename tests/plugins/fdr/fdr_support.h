#pragma once
// Shared helpers of the flight-data decoder tests: mapping-table lines in
// their fixed columns, tables written to the test's scratch folder and read
// back, and the fixture files of tests/fixtures/writers/dfd.py.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/fdr/file_handle.h"
#include "plugins/fdr/parameter.h"
#include "plugins/fdr/table_reader.h"
#include "tests/support/temp_home.h"

namespace fdrdeck::test {

struct column_t {
  std::string words{}, subframes = "All", name{}, top{}, sign{}, bits = "12-1", type{}, range = "0", unit{};
};

// One parameter line: each column padded to its width, blanks at the cut
// bytes, "\n" after the unit column (byte 110).
inline std::string line(const column_t& c) {
  std::string out;
  auto put = [&](const std::string& text, std::size_t width) {
    out += text;
    out.append(width > text.size() ? width - text.size() : 0, ' ');
  };
  put(c.words, 17), out += ' ', put(c.subframes, 3), out += ' ', put(c.name, 42), out += ' ';
  put(c.top, 5), out += ' ', put(c.sign, 5), out += ' ', put(c.bits, 6), out += ' ';
  put(c.type, 4), out += ' ', put(c.range, 8), out += ' ', put(c.unit, 12);
  return out + "\n";
}

// Eleven header lines.
inline std::string header() {
  std::string out;
  for (int k = 1; k <= 11; ++k) out += "header line " + std::to_string(k) + "\n";
  return out;
}

struct table_t {
  std::vector<Parameter> parameters;
  std::string notes;
};

inline table_t read_table_file(const std::filesystem::path& path) {
  table_t out;
  const File file = open_file(path.c_str(), "rb");
  if (!file) throw std::runtime_error("cannot open " + path.string());
  out.notes = read_table(file.get(), out.parameters);
  return out;
}

// The header followed by `body`, written as a table in the scratch folder.
inline std::filesystem::path write_body(const std::string& body) {
  const auto path = ombrix::test::scratch_dir("table") / "table.tsv";
  ombrix::test::write_file(path, header() + body);
  return path;
}

inline table_t read_body(const std::string& body) { return read_table_file(write_body(body)); }

inline const Parameter* find(const table_t& table, const std::string& name) {
  for (const Parameter& p : table.parameters)
    if (p.name == name) return &p;
  return nullptr;
}

inline std::filesystem::path dfd_dir() { return ombrix::test::fixtures_dir() / "dfd"; }

// What the writer encoded (tests/fixtures/writers/dfd.py).
inline const nlohmann::json& oracle() {
  static const nlohmann::json expected = [] {
    std::ifstream in(dfd_dir() / "expected.json");
    return nlohmann::json::parse(in);
  }();
  return expected;
}

}  // namespace fdrdeck::test
