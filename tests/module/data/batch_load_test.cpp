// Several series of one reader loaded in one batch give the same samples and
// statuses as loading each series alone, for every built-in reader; variables
// a reader refuses stay unloaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/services/mem.h"
#include "bench/tree.h"
#include "module/data/bank.h"
#include "module/data/series.h"
#include "tests/module/data/bank_support.h"

namespace morvit::test {

namespace {

using doubles = std::vector<double>;

// Equal element by element, NaN equal to NaN.
bool same(const trenka::shared_vector<double>& a, const trenka::shared_vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  }
  return true;
}

// One series per variable of a newly scanned reader.
std::vector<std::shared_ptr<TimeSeries>> series_of(const std::shared_ptr<rd::Reader>& r) {
  r->scan();
  std::vector<std::shared_ptr<TimeSeries>> list;
  for (const std::string& name : ombrix::bench::leaves(*r)) {
    auto s = std::make_shared<TimeSeries>(name, name);
    rd::bank->insert(s);
    s->add_reader(r);
    list.push_back(s);
  }
  return list;
}

struct kind_case_t {
  const char* writer;
  const char* file;
};

class BatchOfKind : public BankTest, public ::testing::WithParamInterface<kind_case_t> {};

TEST_P(BatchOfKind, GivesWhatSingleLoadsGive) {
  const auto path = fixture(GetParam().writer, GetParam().file).string();
  const auto single = series_of(rd::bank->create_reader_from_file(path));
  const auto batch = series_of(rd::bank->create_reader_from_file(path));
  ASSERT_GE(single.size(), 2U);
  std::vector<std::uint8_t> expected;
  for (const auto& s : single) {
    try {
      expected.push_back(s->load());
    } catch (const std::exception&) {
      // A variable the reader refuses stays unloaded in the batch too.
      expected.push_back(status_failed);
    }
  }
  EXPECT_EQ(load_batch(batch), expected);
  for (std::size_t i = 0; i < single.size(); ++i) {
    EXPECT_TRUE(same(single[i]->x, batch[i]->x)) << single[i]->full_name;
    EXPECT_TRUE(same(single[i]->y, batch[i]->y)) << single[i]->full_name;
    EXPECT_EQ(batch[i]->pins.load(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BatchOfKind,
    ::testing::Values(kind_case_t{"hdf5", "tree.h5"}, kind_case_t{"mat", "v5.mat"}, kind_case_t{"mat", "v5z.mat"},
                      kind_case_t{"mat", "v4.mat"}, kind_case_t{"mat", "v73.mat"}, kind_case_t{"xlsx", "plain.xlsx"},
                      kind_case_t{"delimited", "comma.csv"}, kind_case_t{"delimited", "iso_times.tsv"},
                      kind_case_t{"delimited", "leading_nan.txt"}, kind_case_t{"parquet", "main_none.parquet"},
                      kind_case_t{"parquet", "null_time.parquet"}, kind_case_t{"parquet", "null_first.parquet"},
                      kind_case_t{"parquet", "no_time.parquet"}, kind_case_t{"parquet", "types.parquet"},
                      kind_case_t{"parquet", "corrupt_pages.parquet"}, kind_case_t{"parquet", "dictionary.parquet"},
                      kind_case_t{"parquet", "date_fallback.parquet"}, kind_case_t{"parquet", "two_doubles.parquet"},
                      kind_case_t{"ardupilot", "flight.bin"}, kind_case_t{"ardupilot", "flight.log"},
                      kind_case_t{"wav", "pcm16_stereo.wav"}));

// Series of one batch whose readers hand them one x: writing into one
// series' x in place (as an Array's item assignment does, after taking its own
// buffer) or giving it a new x changes no other.
TEST_P(BatchOfKind, WritingOneXLeavesTheOthers) {
  const auto path = fixture(GetParam().writer, GetParam().file).string();
  const std::vector<void (*)(TimeSeries&)> writers = {
      [](TimeSeries& s) {
        s.own_x();
        for (double& v : s.x) v = -1e300;
      },
      [](TimeSeries& s) {
        trenka::shared_vector<double> other;
        other.assign(s.x.size(), s.x.data());
        for (double& v : other) v = -2e300;
        s.replace_xdata(other);
      },
  };
  for (const auto write : writers) {
    const auto batch = series_of(rd::bank->create_reader_from_file(path));
    const auto single = series_of(rd::bank->create_reader_from_file(path));
    load_batch(batch);
    for (const auto& s : single) {
      try {
        s->load();
      } catch (const std::exception&) {
      }
    }
    // Each series' x overwritten in turn; the series after it still hold theirs.
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (!batch[k]->loaded()) continue;
      write(*batch[k]);
      EXPECT_LT(batch[k]->x[0], -1e299);
      for (std::size_t j = k + 1; j < batch.size(); ++j) {
        if (!batch[j]->loaded()) continue;
        EXPECT_TRUE(same(single[j]->x, batch[j]->x)) << batch[j]->full_name;
      }
    }
  }
}

// A batch under a budget that holds nothing: every series it loaded unloads
// (shared buffers with the last of their holders) and loads again alone, the
// same samples as before.
TEST_P(BatchOfKind, UnloadsAndLoadsAgainTheSameUnderATightBudget) {
  const auto path = fixture(GetParam().writer, GetParam().file).string();
  const auto batch = series_of(rd::bank->create_reader_from_file(path));
  const auto single = series_of(rd::bank->create_reader_from_file(path));
  for (const auto& s : single) {
    try {
      s->load();
    } catch (const std::exception&) {
    }
  }
  for (const auto& s : single) ++s->pins;  // the reference stays
  load_batch(batch);
  const std::uint64_t saved = trenka::mem::memory_bank.load();
  trenka::mem::memory_bank = 0;
  rd::bank->on_memory_pressure();
  trenka::mem::memory_bank = saved;
  for (const auto& s : batch) EXPECT_FALSE(s->loaded()) << s->full_name;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!single[i]->loaded()) continue;
    EXPECT_EQ(batch[i]->load(), status_ok) << batch[i]->full_name;
    EXPECT_TRUE(same(single[i]->x, batch[i]->x)) << batch[i]->full_name;
    EXPECT_TRUE(same(single[i]->y, batch[i]->y)) << batch[i]->full_name;
  }
  for (const auto& s : single) --s->pins;
}

// Counts the batches it is handed.
class BatchCountingReader : public FakeReader {
 public:
  using FakeReader::FakeReader;
  void load_batch(std::vector<rd::rto_t>& requests) override {
    batches.push_back(requests.size());
    FakeReader::load_batch(requests);
  }
  std::vector<std::size_t> batches;
};

TEST_F(BankTest, OneBatchPerReaderAndSeveralReadersAlone) {
  auto one = std::make_shared<BatchCountingReader>(
      std::map<std::string, samples_t>{{"a", {{0, 1}, {1, 2}}}, {"b", {{0, 1}, {3, 4}}}, {"c", {{0}, {}}}});
  auto two = std::make_shared<BatchCountingReader>(std::map<std::string, samples_t>{{"a", {{0.5}, {9}}}});
  auto make = [](const char* name, std::vector<std::shared_ptr<rd::Reader>> readers) {
    auto s = std::make_shared<TimeSeries>(name, name);
    rd::bank->insert(s);
    for (auto& r : readers) s->add_reader(r);
    return s;
  };
  auto a = make("a", {one});
  auto b = make("b", {one});
  auto c = make("c", {one});
  auto merged = make("a", {one, two});
  const auto status = load_batch({a, b, a, c, merged, nullptr});
  EXPECT_EQ(status, (std::vector<std::uint8_t>{status_ok, status_ok, status_ok, status_failed, status_ok, status_ok}));
  EXPECT_EQ(one->batches, (std::vector<std::size_t>{3}));
  EXPECT_TRUE(two->batches.empty());
  EXPECT_EQ(values(b->y), (doubles{3, 4}));
  EXPECT_EQ(values(merged->x), (doubles{0, 0.5, 1}));
  EXPECT_EQ(values(merged->y), (doubles{1, 9, 2}));
  EXPECT_FALSE(c->loaded());
}

}  // namespace

}  // namespace morvit::test
