// The chart base: names, flag word, palette, visible windows, undoable
// operations, object layers, the own-colour rule and the drawing template.
#include "ui/charts/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/str.h"
#include "base/services/sys.h"
#include "tests/support/console_spy.h"
#include "tests/support/flag_chart.h"
#include "tests/support/mock_chart.h"
#include "tests/support/recording_painter.h"
#include "tests/support/temp_home.h"
#include "ui/shell/undo.h"

namespace ch = selkar::tb4::ch;
using ombrix::test::ConsoleSpy;
using ombrix::test::FlagChart;
using ombrix::test::MockChart;
using ombrix::test::RecordingPainter;

namespace {

// Quiet NaN placed in a colour channel; the OwnColour "NaN" case expects such a colour not to
// count as the object's own.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

// gtest picks up this overload by argument-dependent lookup for every case struct here, since each
// has a name member, so failure output shows the case name instead of raw bytes.
template <typename T>
void PrintTo(const T& c, std::ostream* os) requires requires {
  c.name;
}
{ *os << c.name; }

// Makes each case's name field the suffix gtest appends to the test name, so every name must be a
// valid identifier and unique within its suite.
auto case_name = [](const auto& info) { return std::string(info.param.name); };

// Builds from, from+1, ..., from+count-1; for example, ramp(1.0, 4) gives 1, 2, 3, 4, and a count
// of zero gives an empty vector.
trenka::shared_vector<double> ramp(double from, std::size_t count) {
  trenka::shared_vector<double> v;
  v.reserve(count);
  for (std::size_t i = 0; i < count; ++i) v.push_back(from + static_cast<double>(i));
  return v;
}

std::shared_ptr<ch::dco_t> series_of(const char* name, double from, std::size_t count, std::uint64_t side = 0) {
  auto s = std::make_shared<ch::dco_t>();
  s->name = name;
  s->x = ramp(from, count);
  s->y = ramp(from, count);
  s->side = side;
  return s;
}

// Every undo push lands: the clock moves past the burst window on each read.
class UndoClock {
 public:
  // Starts every test with an empty undo stack. The clock lambda captures this, so the UndoClock
  // must outlive every undo push and pop in the test, which is why each test declares it before
  // its chart.
  UndoClock() {
    selkar::undo::clear();
    selkar::undo::set_clock([this] { return now_ += 10 * selkar::undo::burst_ns; });
  }
  // Puts back the default clock with an empty function and empties the stack, so no entry or clock
  // survives into the next test.
  ~UndoClock() {
    selkar::undo::set_clock({});
    selkar::undo::clear();
  }

 private:
  // The first clock read returns ten burst windows, and each later read adds ten more.
  std::int64_t now_ = 0;
};

// ------------------------------------------------------------- names

struct base62_case_t {
  const char* name;
  // Key turned into a name; Max uses the full 64-bit range.
  std::uint64_t key;
  const char* want;
};

class Base62 : public ::testing::TestWithParam<base62_case_t> {};

// The free function and Item's name must agree. The cases show digits 0-9, then a-z, then A-Z,
// written lowest first: 62 gives "01" (digit 0, then 1), 63 gives "11", 3843 gives "ZZ", and 3844
// is the first three-digit name, "001".
TEST_P(Base62, LeastSignificantDigitFirst) {
  EXPECT_EQ(selkar::to_base62(GetParam().key), GetParam().want);
  EXPECT_EQ(selkar::Item(GetParam().key).name, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Item, Base62,
                         ::testing::Values(base62_case_t{"Zero", 0, "0"}, base62_case_t{"Nine", 9, "9"},
                                           base62_case_t{"Ten", 10, "a"}, base62_case_t{"SixtyOne", 61, "Z"},
                                           base62_case_t{"SixtyTwo", 62, "01"}, base62_case_t{"SixtyThree", 63, "11"},
                                           base62_case_t{"TwoDigitsMax", 62 * 62 - 1, "ZZ"},
                                           base62_case_t{"ThreeDigits", 62 * 62, "001"},
                                           base62_case_t{"Max", UINT64_MAX, "fyha61AhGYl"}),
                         case_name);

// Two Items built from the same key get different ids, so the id does not come from the key the
// way the name does.
TEST(Item, IdsDiffer) { EXPECT_NE(selkar::Item(1).id, selkar::Item(1).id); }

struct chart_name_case_t {
  const char* name;
  std::uint64_t key;
  const char* want;
};

class ChartName : public ::testing::TestWithParam<chart_name_case_t> {};

// The chart name is "0x" followed by lowercase hex with no zero padding, so key 0 gives "0x0".
TEST_P(ChartName, IsTheKeyInHexadecimal) { EXPECT_EQ(MockChart(GetParam().key).name, GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Chart, ChartName,
                         ::testing::Values(chart_name_case_t{"Ff", 255, "0xff"}, chart_name_case_t{"Zero", 0, "0x0"},
                                           chart_name_case_t{"Large", 0xdeadbeef01, "0xdeadbeef01"}),
                         case_name);

// ------------------------------------------------------------- construction

struct flags_case_t {
  const char* name;
  int type;  // -1: the mock kind
  std::uint64_t want;
};

class InitialFlags : public ::testing::TestWithParam<flags_case_t> {};

// The mock kind and FlagChart kind 3 both start with the same base word, while kind 6 ORs extra
// bits onto it.
TEST_P(InitialFlags, BaseBitsPlusTheKinds) {
  const auto& c = GetParam();
  std::unique_ptr<ch::Chart> chart;
  if (c.type < 0) {
    chart = std::make_unique<MockChart>(1);
  } else {
    chart = std::make_unique<FlagChart>(1, c.type);
  }
  EXPECT_EQ(chart->flags, c.want);
}

INSTANTIATE_TEST_SUITE_P(Chart, InitialFlags,
                         ::testing::Values(flags_case_t{"Base", -1, 0x181e0101f},
                                           flags_case_t{"FlagChartFft", 3, 0x181e0101f},
                                           flags_case_t{"FlagChartLine", 6, 0x181e0101f | 0xc00036e60}),
                         case_name);

// Ranges start at the sentinels 1e100 for min and -1e100 for max, so the first real sample widens
// both ends. The left and right scalers start with step -1, while the x and third scalers start at
// 0.
TEST(Chart, StartsWithUnknownRangesAndItsPanels) {
  MockChart chart(5);
  EXPECT_EQ(chart.x_data_min, 1e100);
  EXPECT_EQ(chart.x_data_max, -1e100);
  EXPECT_EQ(chart.scaler_x->step, 0.0);
  EXPECT_EQ(chart.scaler_left->step, -1.0);
  EXPECT_EQ(chart.scaler_right->step, -1.0);
  EXPECT_EQ(chart.scaler_third->step, 0.0);
  EXPECT_EQ(chart.scaler_x->data_min, 1e100);
  EXPECT_EQ(chart.scaler_left->view_max, -1e100);
  EXPECT_TRUE(chart.series.empty());
  EXPECT_TRUE(chart.kind.empty());
  // The name is streamed after the check, so a failure says which palette entry was already marked
  // used.
  for (const auto& entry : chart.palette) EXPECT_EQ(entry.used, 0) << entry.name;
  EXPECT_EQ(chart.datatip.geometry->has_color, 0);
  EXPECT_FLOAT_EQ(chart.datatip.geometry->color.a, 0.94f);
  EXPECT_EQ(chart.datatip.offset_x, 10.0);
  EXPECT_EQ(chart.fit.fit_kind, ch::flag_fit_exponential);
  EXPECT_EQ(chart.fit.geometry->px, 5.0);
  EXPECT_EQ(chart.legend.geometry->px, 20.0);
  EXPECT_EQ(chart.legend.show_swatches, 1);
  EXPECT_EQ(chart.legend.check_label, "Show Full Name");
  EXPECT_TRUE(chart.legend.color_label.empty());
  EXPECT_EQ(chart.statistics.delete_label, "Hide");
  EXPECT_EQ(chart.statistics.window_min, -1e50);
  // None of the three built-in panels starts with its own colour.
  for (const ch::Object* panel :
       {static_cast<const ch::Object*>(&chart.fit), static_cast<const ch::Object*>(&chart.legend),
        static_cast<const ch::Object*>(&chart.statistics)})
    EXPECT_EQ(panel->geometry->has_color, 0);
}

// ------------------------------------------------------------- palette

TEST(Palette, SeriesTakeTheFirstUnusedEntries) {
  // Each series is added and then coloured by index, taking palette entries in order: red, blue,
  // green, then teal at index 3.
  MockChart chart(1);
  for (int i = 0; i < 3; ++i) {
    chart.add_series(series_of("s", 0, 2));
    chart.assign_color(chart.series.size() - 1);
  }
  EXPECT_EQ(chart.series[0]->color.name, "red");
  EXPECT_EQ(chart.series[1]->color.name, "blue");
  EXPECT_EQ(chart.series[2]->color.name, "green");
  // Palette channels are stored as fractions of 255, so a byte of 178 reads back as 178/255.
  EXPECT_FLOAT_EQ(chart.series[1]->color.light.b, 178.0f / 255.0f);
  EXPECT_FLOAT_EQ(chart.series[1]->color.dark.r, 89.0f / 255.0f);
  EXPECT_EQ(chart.palette[2].used, 1);
  EXPECT_EQ(chart.palette[3].used, 0);
  // A freed entry is taken again only after reassignment.
  chart.remove_series_at(0);
  // Removing series 0 left red marked used, so the new series, now at index 2, skips it and takes
  // teal.
  chart.add_series(series_of("s", 0, 2));
  chart.assign_color(2);
  EXPECT_EQ(chart.series[2]->color.name, "teal");
  // Reassigning recolours from scratch in series order, so the three survivors get red, blue and
  // green again, and teal is free once more.
  chart.reassign_colors();
  EXPECT_EQ(chart.series[0]->color.name, "red");
  EXPECT_EQ(chart.series[1]->color.name, "blue");
  EXPECT_EQ(chart.series[2]->color.name, "green");
  EXPECT_EQ(chart.palette[3].used, 0);
}

// Fills every palette entry, one per series; the last entry is blue2.
TEST(Palette, AllTwentyUsedLeavesTheColour) {
  MockChart chart(1);
  for (std::size_t i = 0; i < ch::palette_size; ++i) {
    chart.add_series(series_of("s", 0, 2));
    chart.assign_color(i);
  }
  EXPECT_EQ(chart.series.back()->color.name, "blue2");
  auto extra = series_of("extra", 0, 2);
  extra->color.name = "mine";
  // Pushed straight into the list, without add_series, to hold a series beyond the palette's size.
  chart.series.push_back(extra);
  // With no entry free, assign_color keeps the series' own colour name instead of overwriting it.
  chart.assign_color(chart.series.size() - 1);
  EXPECT_EQ(extra->color.name, "mine");
  // After reassignment, the first palette_size series take the default entries in order; the extra
  // series at the end is not checked.
  chart.reassign_colors();
  for (std::size_t i = 0; i < ch::palette_size; ++i)
    EXPECT_EQ(chart.series[i]->color.name, ch::default_palette()[i].name);
}

// ------------------------------------------------------------- visible window

struct window_case_t {
  const char* name;
  double a;
  double b;
  std::uint64_t first;
  std::uint64_t end;
};

class VisibleWindow : public ::testing::TestWithParam<window_case_t> {};

// first and end form a half-open index window into x = 1, 2, 3, 4. Inside (2.5..10) gives [2,4),
// starting at value 3. A span past the data keeps only the last index, [3,4), and a span before it
// gives [0,0). A reversed span or one between samples gives an empty window, with end never below
// first. The empty second series always gets [0,0).
TEST_P(VisibleWindow, OnOneToFour) {
  const auto& c = GetParam();
  ch::series_list_t list{series_of("s", 1.0, 4), std::make_shared<ch::dco_t>()};
  ch::find_visible_range(list, c.a, c.b);
  EXPECT_EQ(list[0]->first, c.first);
  EXPECT_EQ(list[0]->end, c.end);
  EXPECT_GE(list[0]->end, list[0]->first);
  EXPECT_EQ(list[1]->first, 0u);
  EXPECT_EQ(list[1]->end, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Series, VisibleWindow,
    ::testing::Values(window_case_t{"Inside", 2.5, 10.0, 2, 4}, window_case_t{"PastTheData", 10.0, 20.0, 3, 4},
                      window_case_t{"BeforeTheData", -5.0, 0.0, 0, 0}, window_case_t{"Whole", 1.0, 4.0, 0, 4},
                      window_case_t{"OneSample", 2.0, 2.0, 1, 2}, window_case_t{"Reversed", 3.5, 1.5, 3, 3},
                      window_case_t{"BetweenSamples", 2.2, 2.8, 2, 2}),
    case_name);

struct count_case_t {
  const char* name;
  double a;
  double b;
  std::int64_t want;
};

class CountSamples : public ::testing::TestWithParam<count_case_t> {};

// Series a covers 0..99 and b covers 50..59, so a sets the largest count. Each expected value is
// one less than the number of x values in the closed span: 10..30 holds 21 of a's samples and
// gives 20, the whole 100 give 99, and 95..200 holds 5 and gives 4. An empty list counts 0.
TEST_P(CountSamples, LargestOverTheSeries) {
  const auto& c = GetParam();
  MockChart chart(1);
  chart.series = {series_of("a", 0.0, 100), series_of("b", 50.0, 10)};
  EXPECT_EQ(chart.count_samples(c.a, c.b), c.want);
  EXPECT_EQ(ch::count_samples_in(c.a, c.b, {}), 0);
}

INSTANTIATE_TEST_SUITE_P(Series, CountSamples,
                         ::testing::Values(count_case_t{"TenToThirty", 10, 30, 20}, count_case_t{"Whole", -5, 500, 99},
                                           count_case_t{"Reversed", 30, 10, 0},
                                           count_case_t{"PastTheLastSample", 95, 200, 4}),
                         case_name);

TEST(Chart, XDataRangeSpansTheListedSeries) {
  MockChart chart(1);
  // a spans 3..7, b spans -1..0, and the empty series adds nothing, giving -1 and 7.
  chart.calc_x_data_range({series_of("a", 3.0, 5), series_of("b", -1.0, 2), std::make_shared<ch::dco_t>()});
  EXPECT_EQ(chart.x_data_min, -1.0);
  EXPECT_EQ(chart.x_data_max, 7.0);
  // An empty list puts both ends back to their sentinels instead of keeping the last range.
  chart.calc_x_data_range({});
  EXPECT_EQ(chart.x_data_min, 1e100);
  EXPECT_EQ(chart.x_data_max, -1e100);
}

// ------------------------------------------------------------- undo

struct soft_case_t {
  const char* name;
  ch::axis_t axis;
  bool automatic_before;
};

class SetSoft : public ::testing::TestWithParam<soft_case_t> {};

// set_soft sets only the named axis's view and clears only its automatic-limits bit; the other
// scaler keeps its sentinel view and the other bit stays set.
TEST_P(SetSoft, UndoRestoresTheViewAndTheBit) {
  const auto& c = GetParam();
  UndoClock clock;
  auto chart = std::make_shared<MockChart>(7);
  const std::uint64_t bit = c.axis == ch::axis_left ? ch::flag_left_limits_auto : ch::flag_right_limits_auto;
  const std::uint64_t other = c.axis == ch::axis_left ? ch::flag_right_limits_auto : ch::flag_left_limits_auto;
  // In the manual case the bit starts cleared, so undo must leave it cleared rather than set it.
  if (!c.automatic_before) chart->flags &= ~bit;
  ch::Scaler& scaler = c.axis == ch::axis_left ? *chart->scaler_left : *chart->scaler_right;
  ch::Scaler& untouched = c.axis == ch::axis_left ? *chart->scaler_right : *chart->scaler_left;
  // This view is the state that undo must bring back. Only set_soft adds an undo entry, as the
  // later size check of one shows.
  scaler.set_view_range(-1.0, 1.0);
  chart->set_soft(c.axis, -2.5, 4.0);
  EXPECT_EQ(scaler.view_min, -2.5);
  EXPECT_EQ(scaler.view_max, 4.0);
  EXPECT_EQ(untouched.view_min, 1e100);
  EXPECT_EQ(chart->flags & bit, 0u);
  EXPECT_EQ(chart->flags & other, other);
  ASSERT_EQ(selkar::undo::size(), 1u);
  selkar::undo::pop();
  EXPECT_EQ(scaler.view_min, -1.0);
  EXPECT_EQ(scaler.view_max, 1.0);
  EXPECT_EQ(chart->flags & bit, c.automatic_before ? bit : 0u);
}

INSTANTIATE_TEST_SUITE_P(Chart, SetSoft,
                         ::testing::Values(soft_case_t{"Left", ch::axis_left, true},
                                           soft_case_t{"Right", ch::axis_right, true},
                                           soft_case_t{"LeftAlreadyManual", ch::axis_left, false}),
                         case_name);

// Both entries are popped after the last reference to the chart is released. The test expects them
// to be used up with no effect, leaving the stack empty.
TEST(Chart, UndoAfterTheChartIsGoneDoesNothing) {
  UndoClock clock;
  auto chart = std::make_shared<MockChart>(7);
  chart->set_soft(ch::axis_left, 0, 1);
  chart->create_circle({1, 0, 0, 1}, 0, 0, 1);
  chart.reset();
  selkar::undo::pop();
  selkar::undo::pop();
  EXPECT_EQ(selkar::undo::size(), 0u);
}

using create_t = void (*)(ch::Chart&);

struct create_case_t {
  const char* name;
  create_t create;
  int layer;
};

class CreateUndo : public ::testing::TestWithParam<create_case_t> {};

// The text pushes an undo entry, while the mark does not, so before counts two objects.
TEST_P(CreateUndo, RemovesExactlyThatObject) {
  const auto& c = GetParam();
  UndoClock clock;
  auto chart = std::make_shared<MockChart>(7);
  chart->add_series(series_of("speed", 0.0, 10));
  chart->create_text({1, 1, 1, 1}, 0, 0, "before");
  chart->add_mark(ch::make_obj2d());
  const std::size_t before = chart->objects.size();
  c.create(*chart);
  ASSERT_EQ(chart->objects.size(), before + 1);
  const ch::Object* made = nullptr;
  for (const auto& object : chart->objects)
    if (object->layer() == c.layer && object->geometry->text != "before") made = object.get();
  ASSERT_NE(made, nullptr);
  // A later undoable step, so the next two pops have to undo this text first and then the created
  // object, and no more.
  chart->create_text({1, 1, 1, 1}, 0, 0, "after");
  // Undo the later text, then the created object: exactly those two go.
  selkar::undo::pop();
  selkar::undo::pop();
  ASSERT_EQ(chart->objects.size(), before);
  for (const auto& object : chart->objects) EXPECT_NE(object.get(), made);
  // The first text and the mark (no undo entry) stay.
  selkar::undo::pop();
  ASSERT_EQ(chart->objects.size(), 1u);
  EXPECT_EQ(chart->objects[0]->layer(), ch::layer_panels);
}

INSTANTIATE_TEST_SUITE_P(Chart, CreateUndo,
                         ::testing::Values(create_case_t{"Circle",
                                                         [](ch::Chart& c) {
                                                           c.create_circle({0, 1, 0, 1}, 1, 2, 3);
                                                         },
                                                         ch::layer_shapes},
                                           create_case_t{"Quad",
                                                         [](ch::Chart& c) {
                                                           c.create_quad({0, 1, 0, 1}, 1, 2, 3, 4);
                                                         },
                                                         ch::layer_shapes},
                                           create_case_t{"Flag",
                                                         [](ch::Chart& c) {
                                                           c.create_flag({0, 1, 0, 1}, 2, "f");
                                                         },
                                                         ch::layer_flags},
                                           create_case_t{"DataTip",
                                                         [](ch::Chart& c) {
                                                           c.create_datatip({0, 1, 0, 1}, 4.2, "speed");
                                                         },
                                                         ch::layer_datatips}),
                         case_name);

// No tip is made for a name no series has, whether the chart has no series or only a differently
// named one, and neither attempt pushes an undo entry.
TEST(Chart, DataTipOnAnUnknownSeriesIsNotMade) {
  UndoClock clock;
  auto chart = std::make_shared<MockChart>(7);
  chart->create_datatip({1, 1, 1, 1}, 1.0, "speed");
  chart->add_series(series_of("speed", 0.0, 10));
  chart->create_datatip({1, 1, 1, 1}, 1.0, "other");
  EXPECT_TRUE(chart->objects.empty());
  EXPECT_EQ(selkar::undo::size(), 0u);
}

// A saved workspace names a file's series by its full name.
TEST(Chart, DataTipFindsAFileSeriesByItsFullName) {
  // The series' short name is "alt", so only the full name can match here.
  auto chart = std::make_shared<MockChart>(7);
  auto alt = series_of("alt", 0.0, 10);
  alt->full_name = "/air/alt/";
  chart->add_series(alt);
  chart->create_datatip({1, 1, 1, 1}, 1.0, "/air/alt/");
  ASSERT_EQ(chart->objects.size(), 1u);
  // An empty name matches neither the name nor the full name, so no second tip appears.
  chart->create_datatip({1, 1, 1, 1}, 1.0, "");
  EXPECT_EQ(chart->objects.size(), 1u);
}

TEST(Chart, DataTipSitsOnTheNextSampleOrTheLast) {
  auto chart = std::make_shared<MockChart>(7);
  chart->add_series(series_of("speed", 0.0, 10));
  // The last y is changed so that the y of a clamped tip shows it came from index 9.
  chart->series[0]->y[9] = 42.0;
  // 4.2 falls between samples, and the tip moves to the next one, x = 5. 99 lies past the end and
  // falls back to the last sample, x = 9 with y = 42.
  chart->create_datatip({1, 1, 1, 1}, 4.2, "speed");
  chart->create_datatip({1, 1, 1, 1}, 99.0, "speed");
  ASSERT_EQ(chart->objects.size(), 2u);
  EXPECT_EQ(chart->objects[0]->geometry->x, 5.0);
  EXPECT_EQ(chart->objects[1]->geometry->x, 9.0);
  EXPECT_EQ(chart->objects[1]->geometry->y, 42.0);
  // A created tip carries the same 0.94 alpha as the built-in tip.
  EXPECT_FLOAT_EQ(chart->objects[1]->geometry->color.a, 0.94f);
  EXPECT_NE(chart->objects[1]->geometry->text.find(" X: "), std::string::npos);
  // A pinned tip copies the built-in tip's point.
  chart->datatip.place(chart->series[0].get(), 2.5);
  const std::uint64_t key = chart->pin_datatip();
  ASSERT_EQ(chart->objects.size(), 3u);
  EXPECT_EQ(chart->objects.back()->key, key);
  EXPECT_EQ(chart->objects.back()->geometry->x, 3.0);
}

// Objects are kept ordered by layer: the mark on 0, flags on 1, text and circle on 2, the tip on
// 3. Within a layer, insertion order holds: ew before ns, and t1, the circle, then t2.
TEST(Chart, ObjectsStaySortedByLayerStably) {
  UndoClock clock;
  auto chart = std::make_shared<MockChart>(7);
  chart->add_series(series_of("speed", 0.0, 10));
  chart->create_text({1, 1, 1, 1}, 0, 0, "t1");
  chart->create_datatip({1, 1, 1, 1}, 1, "speed");
  chart->create_flag({1, 1, 1, 1}, 0, "ew");
  chart->add_mark(ch::make_obj2d());
  chart->create_circle({1, 1, 1, 1}, 0, 0, 1);
  auto ns = ch::make_obj2d();
  ns->text = "ns";
  chart->add_flag_ns(ns);
  chart->create_text({1, 1, 1, 1}, 0, 0, "t2");
  std::vector<int> layers;
  std::vector<std::string> texts;
  for (const auto& object : chart->objects) {
    layers.push_back(object->layer());
    texts.push_back(object->geometry->text);
  }
  EXPECT_EQ(layers, (std::vector<int>{0, 1, 1, 2, 2, 2, 3}));
  EXPECT_EQ(texts[1], "ew");
  EXPECT_EQ(texts[2], "ns");
  EXPECT_EQ(texts[3], "t1");
  EXPECT_EQ(texts[5], "t2");
  // Index 0 removes the mark. Index 99 is out of range and changes nothing, leaving six objects.
  chart->erase_object(0);
  chart->erase_object(99);
  EXPECT_EQ(chart->objects.size(), 6u);
  EXPECT_EQ(chart->objects[0]->geometry->text, "ew");
}

// ------------------------------------------------------------- objects

struct colour_case_t {
  const char* name;
  selkar::gfx::rgba_t given;
  bool own;
  selkar::gfx::rgba_t stored;
  const char* suffix;
};

class OwnColour : public ::testing::TestWithParam<colour_case_t> {};

// A colour counts as its own when no channel is NaN or above 1 and at least one is in 0..1.
// Negative channels are stored as 0, so {1,-1,-1} becomes pure red. Byte values are truncated in
// the suffix: 0.5 gives 127, not 128, and 0.2 gives 51. All -1, a NaN, or 255 leaves has_color at
// 0 and an empty suffix.
TEST_P(OwnColour, OneRuleForEveryObject) {
  const auto& c = GetParam();
  EXPECT_EQ(ch::is_own_color(c.given), c.own);
  MockChart chart(1);
  ch::ObjectCircle circle(&chart, c.given, 0, 0, 2);
  EXPECT_EQ(circle.geometry->has_color, c.own ? 1 : 0);
  EXPECT_EQ(circle.color_suffix(), c.suffix);
  if (c.own) {
    EXPECT_FLOAT_EQ(circle.geometry->color.r, c.stored.r);
    EXPECT_FLOAT_EQ(circle.geometry->color.g, c.stored.g);
    EXPECT_FLOAT_EQ(circle.geometry->color.b, c.stored.b);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Object, OwnColour,
    ::testing::Values(colour_case_t{"PureGreen", {0, 1, 0, 1}, true, {0, 1, 0, 1}, ", red=0, green=255, blue=0"},
                      colour_case_t{"Black", {0, 0, 0, 1}, true, {0, 0, 0, 1}, ", red=0, green=0, blue=0"},
                      colour_case_t{"RedOnly", {1, -1, -1, 1}, true, {1, 0, 0, 1}, ", red=255, green=0, blue=0"},
                      colour_case_t{
                          "Mixed", {0.5f, 0.2f, 1.0f, 1}, true, {0.5f, 0.2f, 1, 1}, ", red=127, green=51, blue=255"},
                      colour_case_t{"Unset", {-1, -1, -1, 1}, false, {}, ""},
                      colour_case_t{"NaN", {0.5f, nan_f, 0.5f, 1}, false, {}, ""},
                      colour_case_t{"ByteValue", {255, 0, 0, 1}, false, {}, ""}),
    case_name);

// A gauge given no colour still sets has_color and takes the bytes 54, 123, 245. The sixth and
// seventh arguments, -1 and 1, become its x and y.
TEST(Object, GaugeWithoutColourTakesItsBlue) {
  MockChart chart(1);
  ch::ObjectGauge gauge(&chart, {-1, -1, -1, 1}, 10, 20, 100, -1, 1, series_of("g", 0, 2));
  EXPECT_EQ(gauge.geometry->has_color, 1);
  EXPECT_FLOAT_EQ(gauge.geometry->color.g, 123.0f / 255.0f);
  EXPECT_EQ(gauge.geometry->ph, 32.0);
  EXPECT_EQ(gauge.geometry->x, -1.0);
  EXPECT_EQ(gauge.geometry->y, 1.0);
  EXPECT_EQ(gauge.color_suffix(), ", red=54, green=123, blue=245");
}

// ConsoleSpy collects the console lines, which is how the missing-series message is checked.
TEST(Object, DeletingAPanelClearsItsFlagInstead) {
  ConsoleSpy console;
  MockChart chart(1);
  // These bits are set so the test can see mark_deleted clear them; fit_kind matches the fit bit
  // that is set.
  chart.flags |= ch::flag_legend_shown | ch::flag_statistics_shown | ch::flag_fit_linear;
  chart.fit.fit_kind = ch::flag_fit_linear;
  // A panel is never flagged deleted. Deleting it clears its display bit instead, and for fit,
  // every bit in flags_fit.
  chart.legend.mark_deleted();
  chart.statistics.mark_deleted();
  chart.fit.mark_deleted();
  EXPECT_EQ(chart.flags & (ch::flag_legend_shown | ch::flag_statistics_shown | ch::flags_fit), 0u);
  EXPECT_EQ(chart.legend.geometry->deleted, 0);
  EXPECT_EQ(chart.fit.geometry->deleted, 0);
  auto series = series_of("g", 0, 2);
  chart.add_series(series);
  ch::ObjectGauge gauge(&chart, {1, 0, 0, 1}, 0, 0, 50, 0, 1, series);
  // Deleting a gauge removes its series from the chart instead of flagging the gauge.
  gauge.mark_deleted();
  EXPECT_TRUE(chart.series.empty());
  EXPECT_EQ(gauge.geometry->deleted, 0);
  // Its series is gone already: the chart says so.
  gauge.mark_deleted();
  EXPECT_EQ(console.lines, std::vector<std::string>{"Object 'g' not found"});
  ch::ObjectCircle circle(&chart, {1, 0, 0, 1}, 0, 0, 1);
  // An ordinary object, unlike panels and gauges, is simply flagged deleted.
  circle.mark_deleted();
  EXPECT_EQ(circle.geometry->deleted, 1);
}

TEST(Object, ReplicatedCopiesShareOneRecord) {
  MockChart a(1);
  MockChart b(2);
  auto shared = ch::make_obj2d();
  // The same record is added to both charts, so an edit through one chart's object shows in the
  // other's. Each chart's object still gets its own key.
  a.add_flag_ns(shared);
  b.add_flag_ns(shared);
  a.objects[0]->geometry->text = "edited";
  EXPECT_EQ(b.objects[0]->geometry->text, "edited");
  EXPECT_EQ(a.objects[0]->geometry->has_color, 0);
  EXPECT_NE(a.objects[0]->key, b.objects[0]->key);
}

// ------------------------------------------------------------- drawing template

// Draws its text through the painter, so its place in the order shows.
class TextObject : public ch::Object {
 public:
  // Built with no_color. The layer is fixed here, so make_drawable can put one object below the
  // others and one above.
  TextObject(ch::Chart* chart, std::string text, int layer) : Object(chart, ch::no_color), layer_(layer) {
    geometry->text = std::move(text);
  }
  int layer() const override { return layer_; }
  // The "object " prefix keeps these calls apart from the other names in DrawOrder's lists.
  void draw(selkar::gfx::Painter& painter) override { painter.text({}, 0, 0, "object " + geometry->text); }

 private:
  int layer_;
};

std::vector<std::string> texts_of(const RecordingPainter& painter) {
  std::vector<std::string> out;
  // Keeps the text of each "text" call in the order it was recorded.
  for (const auto& call : painter.of("text")) out.push_back(call.text);
  return out;
}

void make_drawable(MockChart& chart) {
  chart.add_series(series_of("s", 0, 4));
  // The x data and view are both 0..3, so the view span is finite and non-zero and drawing goes
  // past the early exits.
  chart.scaler_x->set_data_range(0, 3);
  chart.scaler_x->set_view_range(0, 3);
  // Pushed straight into the list, bypassing layer sorting, with the layer-0 object first.
  chart.objects.push_back(std::make_shared<TextObject>(&chart, "low", 0));
  chart.objects.push_back(std::make_shared<TextObject>(&chart, "high", 3));
  // Clears whatever the chart recorded during setup, so a test sees only the calls made by draw.
  chart.calls.clear();
}

TEST(Draw, NoSeriesSaysSoInTheMiddle) {
  MockChart chart(1);
  RecordingPainter painter(800, 600, 1);
  painter.set_margins(0, 0);
  // With no series, draw writes a single message and calls none of the chart's drawing steps.
  chart.draw(painter);
  ASSERT_EQ(painter.count("text"), 1u);
  const auto call = painter.of("text")[0];
  EXPECT_EQ(call.text, "No data to display");
  EXPECT_EQ(call.font, "large");
  const auto size = painter.measure_text("No data to display");
  // The message is centred: its x is half of what remains after subtracting the measured text
  // width from the area width, and y is found the same way from the heights.
  EXPECT_DOUBLE_EQ(call.args[0], (painter.area_width() - size.width) / 2);
  EXPECT_DOUBLE_EQ(call.args[1], (painter.area_height() - size.height) / 2);
  EXPECT_FLOAT_EQ(call.colour.r, 0.11f);
  EXPECT_FLOAT_EQ(call.colour.a, 0.96f);
  EXPECT_TRUE(chart.calls.empty());
}

struct invalid_case_t {
  const char* name;
  double x_min;
  double y_min;
};

class DrawInvalid : public ::testing::TestWithParam<invalid_case_t> {};

// A non-finite x data minimum, or a NaN one on the right scaler, replaces the whole drawing with
// this one message, and none of the chart's steps run.
TEST_P(DrawInvalid, SaysDataIsNotValid) {
  MockChart chart(1);
  make_drawable(chart);
  chart.scaler_x->data_min = GetParam().x_min;
  chart.scaler_right->data_min = GetParam().y_min;
  RecordingPainter painter;
  chart.draw(painter);
  EXPECT_EQ(texts_of(painter), std::vector<std::string>{"Data is not valid"});
  EXPECT_TRUE(chart.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Chart, DrawInvalid,
                         ::testing::Values(invalid_case_t{"NanX", std::nan(""), 0.0},
                                           invalid_case_t{"InfiniteX", -INFINITY, 0.0},
                                           invalid_case_t{"NanRightY", 0.0, std::nan("")}),
                         case_name);

struct span_case_t {
  const char* name;
  double min;
  double max;
};

class DrawZeroSpan : public ::testing::TestWithParam<span_case_t> {};

// A view span that is zero, reversed or NaN makes draw return before any painter call, so not even
// a message appears.
TEST_P(DrawZeroSpan, DrawsNothing) {
  MockChart chart(1);
  make_drawable(chart);
  chart.scaler_x->set_view_range(GetParam().min, GetParam().max);
  RecordingPainter painter;
  chart.draw(painter);
  EXPECT_TRUE(painter.calls.empty()) << painter.log();
  EXPECT_TRUE(chart.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Chart, DrawZeroSpan,
                         ::testing::Values(span_case_t{"Zero", 2.0, 2.0}, span_case_t{"Reversed", 3.0, 1.0},
                                           span_case_t{"Nan", std::nan(""), 1.0}),
                         case_name);

struct area_case_t {
  const char* name;
  double width;
  double height;
  bool with_series;
};

class DrawEmptyArea : public ::testing::TestWithParam<area_case_t> {};

// A page of many charts leaves cells smaller than their margins: such a chart
// draws nothing, neither its message nor lines over the cells beside it.
TEST_P(DrawEmptyArea, DrawsNothing) {
  // Without a series, the case checks that the "No data to display" message is also held back for
  // an empty area.
  MockChart chart(1);
  if (GetParam().with_series) make_drawable(chart);
  RecordingPainter painter(GetParam().width, GetParam().height);
  chart.draw(painter);
  EXPECT_TRUE(painter.calls.empty()) << painter.log();
  EXPECT_TRUE(chart.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Chart, DrawEmptyArea,
                         ::testing::Values(area_case_t{"NegativeHeight", 1170.0, -26.0, true},
                                           area_case_t{"ZeroHeight", 1170.0, 0.0, true},
                                           area_case_t{"NegativeWidth", -4.0, 300.0, true},
                                           area_case_t{"NanWidth", std::nan(""), 300.0, true},
                                           area_case_t{"NoSeriesNoMessage", 1170.0, -26.0, false}),
                         case_name);

struct order_case_t {
  const char* name;
  std::uint64_t cleared;
  std::vector<std::string> want;
};

class DrawOrder : public ::testing::TestWithParam<order_case_t> {};

TEST_P(DrawOrder, SlotsThenObjectsGatedByTheirBits) {
  MockChart chart(1);
  make_drawable(chart);
  // The z-axis bit is set first, so the full case draws a third axis; each case then clears its
  // own bits.
  chart.flags |= ch::flag_z_axis_shown;
  chart.flags &= ~GetParam().cleared;
  RecordingPainter painter;
  chart.draw(painter);
  // Order: frame, the shown axes, series, the shown axes' labels, objects from low to high layer,
  // and last the series name "s". Clearing an axis bit drops both its axis and its labels.
  EXPECT_EQ(texts_of(painter), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Chart, DrawOrder,
    ::testing::Values(order_case_t{"AllAxes",
                                   0,
                                   {"prepare_frame", "draw_axis_x", "draw_axis_y", "draw_axis_z", "draw_series",
                                    "draw_labels_x", "draw_labels_y", "draw_labels_z", "object low", "object high", "s"}},
                      order_case_t{"NoXAxis",
                                   ch::flag_x_axis_shown,
                                   {"prepare_frame", "draw_axis_y", "draw_axis_z", "draw_series", "draw_labels_y",
                                    "draw_labels_z", "object low", "object high", "s"}},
                      order_case_t{"NoYAxes",
                                   ch::flag_y_axes_shown,
                                   {"prepare_frame", "draw_axis_x", "draw_axis_z", "draw_series", "draw_labels_x",
                                    "draw_labels_z", "object low", "object high", "s"}},
                      order_case_t{"SeriesOnly",
                                   ch::flag_x_axis_shown | ch::flag_y_axes_shown | ch::flag_z_axis_shown,
                                   {"prepare_frame", "draw_series", "object low", "object high", "s"}}),
    case_name);

// Writes one statement naming its chart.
class StatementObject : public TextObject {
 public:
  using TextObject::TextObject;
  // Writes one statement per call using the chart reference it is given; the flag argument is not
  // used.
  void write_script(trenka::sys::File& file, std::string_view chart_ref, bool) override {
    file.print("ombrix.text(chart={:s}, text={:s})", chart_ref, geometry->text);
  }
};

TEST(Chart, WriteObjectsEndsTheBlockWithAnEmptyLine) {
  MockChart chart(0x2a);
  // Both objects are on layer 2, so they are written in the order pushed.
  chart.objects.push_back(std::make_shared<StatementObject>(&chart, "'a'", 2));
  chart.objects.push_back(std::make_shared<StatementObject>(&chart, "'b'", 2));
  const auto path = ombrix::test::scratch_dir("write_objects") / "objects.py";
  {
    // The braces end the file object's lifetime before read_file runs.
    trenka::sys::File file(path, trenka::sys::File::mode_write);
    // Staged text is written after the object statements and before the blank line that ends the
    // block.
    file.stage = "pending\n";
    chart.write_objects(file);
  }
  // The chart reference is its hex name, 0x2a. The legend's statement comes first, then each
  // object's statement, then the staged text, then an empty line.
  EXPECT_EQ(ombrix::test::read_file(path),
            "ombrix.legend(chart=0x2a, x=20, y=0, full=False, visible=True)\n"
            "ombrix.text(chart=0x2a, text='a')\nombrix.text(chart=0x2a, text='b')\npending\n\n");
}

TEST(Chart, RemovingAnAbsentSeriesSaysSo) {
  ConsoleSpy console;
  MockChart chart(1);
  auto held = series_of("held", 0, 2);
  chart.add_series(held);
  // A series the chart does not hold, or a null one, leaves the list unchanged and prints "Object
  // '<name>' not found"; a null one prints an empty name.
  chart.remove_series(series_of("stranger", 0, 2));
  chart.remove_series(nullptr);
  EXPECT_EQ(chart.series.size(), 1u);
  chart.remove_series(held);
  EXPECT_TRUE(chart.series.empty());
  EXPECT_EQ(console.lines, (std::vector<std::string>{"Object 'stranger' not found", "Object '' not found"}));
}

TEST(Chart, TextUnderThePointer) {
  MockChart chart(1);
  chart.scaler_x->set_view_range(0, 100);
  chart.scaler_x->step = 10;
  chart.scaler_left->set_view_range(-1, 1);
  chart.scaler_left->step = 0.5;
  // Pointer 50 on a 100-pixel width maps to 50 in the 0..100 view and is formatted with the x step
  // of 10.
  EXPECT_EQ(chart.text_x(50, 100), trenka::str::from_flt(50.0, 10));
  // Y runs downward: pointer 0 is the top of the 100-pixel height, mapping to the view maximum of
  // 1, formatted with the left step of 0.5.
  EXPECT_EQ(chart.text_y(0, 100, ch::axis_left), trenka::str::from_flt(1.0, 0.5));
}

}  // namespace
