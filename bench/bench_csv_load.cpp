// 10-column CSV files (time and 9 values) of 10^6 and 10^7 rows through the
// delimited reader: open lists the columns; the loads open the file too. A
// file of 10^6 calendar stamps times their conversion to seconds.
#include <string>
#include <vector>

#include "bench/figure.h"
#include "bench/tree.h"
#include "module/data/readers/reader_delimited.h"

namespace {

using morvit::rd::ReaderDelimited;
using ombrix::bench::leaves;
using ombrix::bench::load;

constexpr std::size_t columns = 10;

ombrix::bench::figure_t open_figure(const char* name, const char* file, int repeats) {
  return {name, repeats, [file](const std::string& data) {
            ReaderDelimited reader(data + file, ',');
            reader.scan();
            return leaves(reader).size() >= columns - 1;
          }};
}

ombrix::bench::figure_t load_one_figure(const char* name, const char* file, int repeats, std::size_t rows) {
  return {name, repeats, [file, rows](const std::string& data) {
            ReaderDelimited reader(data + file, ',');
            reader.scan();
            return load(reader, leaves(reader).back()) == rows;
          }};
}

// One column after the other, each kept loaded as a container keeps its
// series, so the later loads find the time column the first one read.
ombrix::bench::figure_t load_all_figure(const char* name, const char* file, int repeats, std::size_t rows) {
  return {name, repeats, [file, rows](const std::string& data) {
            ReaderDelimited reader(data + file, ',');
            reader.scan();
            const std::vector<std::string> names = leaves(reader);
            std::vector<morvit::rd::rto_t> held(names.size());
            std::size_t total = 0;
            for (std::size_t k = 0; k < names.size(); ++k) {
              held[k].main_name = names[k];
              held[k].full_name = names[k];
              reader.load(held[k]);
              total += held[k].y.size();
            }
            return total >= (columns - 1) * rows;
          }};
}

// Every column handed to the reader as one batch of loads.
ombrix::bench::figure_t load_all_batch_figure(const char* name, const char* file, int repeats, std::size_t rows) {
  return {name, repeats, [file, rows](const std::string& data) {
            ReaderDelimited reader(data + file, ',');
            reader.scan();
            return ombrix::bench::load_all_batch(reader) >= (columns - 1) * rows;
          }};
}

}  // namespace

int main(int argc, char** argv) {
  return ombrix::bench::run(argc, argv,
                            {
                                open_figure("csv_1e6.open", "/wide.csv", 3),
                                load_one_figure("csv_1e6.load_one", "/wide.csv", 3, 1'000'000),
                                load_all_figure("csv_1e6.load_all", "/wide.csv", 3, 1'000'000),
                                load_all_batch_figure("csv_1e6.load_all_batch", "/wide.csv", 3, 1'000'000),
                                open_figure("csv_1e7.open", "/wide10.csv", 1),
                                load_one_figure("csv_1e7.load_one", "/wide10.csv", 1, 10'000'000),
                                load_all_figure("csv_1e7.load_all", "/wide10.csv", 1, 10'000'000),
                                load_all_batch_figure("csv_1e7.load_all_batch", "/wide10.csv", 1, 10'000'000),
                                load_one_figure("csv_stamps_1e6.load_one", "/stamps.csv", 3, 1'000'000),
                            });
}
