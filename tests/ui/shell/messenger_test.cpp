// Dispatch of the 32 module messages to the workspace, the charts and the
// status bar: ids computed from the names, payloads from small builders.
#include "ui/shell/messenger.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/services/app.h"
#include "base/services/shared_vector.h"
#include "tests/support/imgui_headless.h"
#include "ui/charts/console.h"
#include "ui/charts/printer.h"
#include "ui/shell/redraw.h"
#include "ui/shell/status.h"
#include "ui/shell/tasks.h"
#include "ui/shell/theme.h"
#include "ui/workspace/tb4_class.h"

namespace {

namespace ilc = trenka::ilc;
namespace ch = selkar::tb4::ch;
using selkar::messenger;
using selkar::Messenger;
using selkar::Status;
using selkar::tb4::workspace;

// Marks an unset coordinate in flag records. x set with y nan makes a vertical flag; y set with x
// nan makes a horizontal one.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a message keyed the way the dispatcher keys it: the id is the djb2 hash of the message
// name, and data is a fresh shared copy of the record.
template <typename T>
Messenger::message_t message(const char *name, const T &record) {
  auto m = std::make_shared<ilc::msgdata_t>();
  m->id = ilc::djb2(name);
  m->data = std::make_shared<T>(record);
  return m;
}

// Fills 0, 1, ..., n-1, so the checks know every sample value, as the datatip case relies on.
trenka::shared_vector<double> values(std::size_t n) {
  trenka::shared_vector<double> v;
  v.resize(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
  return v;
}

// A chart record whose x and y both hold 0..n-1; name is the series name the checks look up.
ilc::dto_chart_t chart_record(std::uint64_t id, const char *name = "s", std::size_t n = 4) {
  ilc::dto_chart_t r;
  r.id = id;
  r.name = name;
  r.x.data = values(n);
  r.y.data = values(n);
  return r;
}

// The colour 255, 0, 51 comes back as floats over 255: red 1.0 and blue 0.2, as obj2d_mark checks.
ilc::dto_obj2d_t obj(std::uint64_t chart, const char *text = "") {
  ilc::dto_obj2d_t r;
  r.chart = chart;
  r.red = 255;
  r.green = 0;
  r.blue = 51;
  ilc::copy_text(r.text, text);
  return r;
}

// The key is hashed with djb2 like message ids, so a misc option is given by its name, such as
// "chart" or "flags".
ilc::dto_misc_t misc(const char *key, var_t a = var_t(0), var_t b = var_t(0), const char *text = "") {
  ilc::dto_misc_t r;
  r.key = ilc::djb2(key);
  r.arg[0] = a;
  r.arg[1] = b;
  ilc::copy_text(r.text, text);
  return r;
}

ilc::dto_page_t page(std::uint64_t id, const char *name) {
  ilc::dto_page_t r;
  r.id = id;
  ilc::copy_text(r.name, name);
  return r;
}

// Two pages: "P1" (key 100) with a line chart 7 and "P2" (key 200) with an FFT
// chart 8.
void prepare() {
  // The workspace and its globals are shared by every test, so each test starts from the same two
  // pages. The current page and chart pointers are cleared together with the pages they could
  // point into.
  workspace.close_pages();
  workspace.pages.clear();
  workspace.flags.clear();
  workspace.marks.clear();
  selkar::tb4::current_page = nullptr;
  selkar::tb4::current_chart = nullptr;
  workspace.new_page("P1", 100);
  workspace.pages.back()->create_chart(7, 6);
  workspace.new_page("P2", 200);
  workspace.pages.back()->create_chart(8, 2);
  // Console, report and status are emptied so each check sees only what its own message wrote.
  // frames_to_draw starts at 0, so the redraw check in ActsOnItsTarget reflects the dispatch
  // alone.
  ch::console_record().clear();
  selkar::tb4::pn::report_record().clear();
  Status::clear();
  selkar::frames_to_draw = 0;
}

// Throws instead of returning null, so a check on a missing chart fails the test rather than
// dereferencing null.
ch::Chart &chart(std::uint64_t key) {
  auto *c = workspace.find_chart(key);
  if (c == nullptr) throw std::runtime_error("no chart");
  return *c;
}

std::vector<std::string> console() { return ch::console_record(); }

std::string kind_of(ch::Chart &c) { return std::string(c.kind); }

// build makes the message and check inspects the state after a single dispatch. build runs inside
// the test, so it sees the workspace that prepare() set up.
struct dispatch_case_t {
  const char *name;
  std::function<Messenger::message_t()> build;
  std::function<void()> check;
};

class Messaging : public ::testing::Test {
 protected:
  // Each test gets its own ImGui context, created before prepare() builds the pages.
  void SetUp() override {
    log_ = std::make_unique<ombrix::test::LogCapture>();
    context_ = ImGui::CreateContext();
    prepare();
  }
  void TearDown() override {
    // The Tab cases change run_mode and press_selector; both go back to the values the other tests
    // expect.
    trenka::run_mode = trenka::run_mode_app;
    Messenger::press_selector = nullptr;
    ImGui::DestroyContext(context_);
    log_.reset();
  }
  std::unique_ptr<ombrix::test::LogCapture> log_;
  ImGuiContext *context_ = nullptr;
};

class Dispatch : public Messaging, public ::testing::WithParamInterface<dispatch_case_t> {};

TEST_P(Dispatch, ActsOnItsTarget) {
  const auto &c = GetParam();
  messenger.dispatch(c.build());
  c.check();
  // Every dispatch, even one with an unknown id, leaves at least two frames to draw and idle_ms at
  // 0.
  EXPECT_GE(selkar::frames_to_draw.load(), 2);
  EXPECT_EQ(selkar::idle_ms.load(), 0);
}

std::vector<int> pressed;

// Charts 41 to 52 do not exist after prepare(), so these messages create the chart and take its
// kind from the message name. Chart 7 already exists, so it only gains the series.
const dispatch_case_t dispatch_cases[] = {
    // Charts: type from the message, the series added to the found chart.
    {"chart2d_line_existing", [] { return message("chart2d_line", chart_record(7)); },
     [] {
       EXPECT_EQ(chart(7).series.size(), 1u);
       EXPECT_EQ(chart(7).series[0]->name, "s");
     }},
    {"chart2d_bode", [] { return message("chart2d_bode", chart_record(41)); },
     [] { EXPECT_EQ(kind_of(chart(41)), "bode"); }},
    {"chart2d_bool", [] { return message("chart2d_bool", chart_record(42)); },
     [] { EXPECT_EQ(kind_of(chart(42)), "boolplot"); }},
    {"chart2d_cross", [] { return message("chart2d_cross", chart_record(43)); },
     [] { EXPECT_EQ(kind_of(chart(43)), "crossplot"); }},
    {"chart2d_fft", [] { return message("chart2d_fft", chart_record(44)); }, [] { EXPECT_EQ(kind_of(chart(44)), "fft"); }},
    {"chart2d_heatmap", [] { return message("chart2d_heatmap", chart_record(45)); },
     [] { EXPECT_EQ(kind_of(chart(45)), "heatmap"); }},
    {"chart2d_hist", [] { return message("chart2d_hist", chart_record(46)); },
     [] { EXPECT_EQ(kind_of(chart(46)), "hist"); }},
    {"chart2d_line_new", [] { return message("chart2d_line", chart_record(47)); },
     [] {
       EXPECT_EQ(kind_of(chart(47)), "plot");
       EXPECT_EQ(chart(47).series.size(), 1u);
     }},
    {"chart3d_line", [] { return message("chart3d_line", chart_record(48)); },
     [] {
       EXPECT_EQ(kind_of(chart(48)), "plot3d");
       EXPECT_EQ(chart(48).series.size(), 1u);
     }},
    {"chart3d_mesh", [] { return message("chart3d_mesh", chart_record(49)); },
     [] {
       // A record without z values is no mesh: refused, the chart stays.
       EXPECT_EQ(kind_of(chart(49)), "mesh");
       EXPECT_TRUE(chart(49).series.empty());
     }},
    {"chart2d_spectro", [] { return message("chart2d_spectro", chart_record(50)); },
     [] { EXPECT_EQ(kind_of(chart(50)), "spectrogram"); }},
    {"chart1d_synoptic", [] { return message("chart1d_synoptic", chart_record(51)); },
     [] {
       // A synoptic chart gets both a series and one object from the same record.
       EXPECT_EQ(chart(51).series.size(), 1u);
       EXPECT_EQ(chart(51).objects.size(), 1u);
     }},
    {"chart2d_xcorr", [] { return message("chart2d_xcorr", chart_record(52)); },
     [] { EXPECT_EQ(kind_of(chart(52)), "xcorrplot"); }},
    {"chart_empty_record_creates_an_empty_chart", [] { return message("chart2d_line", ilc::dto_chart_t{}); },
     [] {
       // A record with id 0 still makes a chart, gives it a nonzero key and makes it current.
       ASSERT_NE(selkar::tb4::current_chart, nullptr);
       EXPECT_NE(selkar::tb4::current_chart->key, 0u);
       EXPECT_TRUE(selkar::tb4::current_chart->series.empty());
     }},
    // chart_set
    {"chart_set",
     [] {
       ilc::dto_chart_set_chart_t r;
       r.id = 7;
       r.lmax = 5;
       r.lmin = -5;
       r.rmax = 1;
       r.rmin = 2;  // not above min: unchanged
       r.ltick = 0.5;
       r.fit = 'l';
       ilc::copy_text(r.xlabel, "time");
       return message("chart_set", r);
     },
     [] {
       auto &c = chart(7);
       EXPECT_EQ(c.scaler_left->view_min, -5);
       EXPECT_EQ(c.scaler_left->view_max, 5);
       EXPECT_EQ(c.scaler_right->view_min, 1e100);
       EXPECT_EQ(c.scaler_left->step, 0.5);
       // A given tick step turns the left automatic tick off, while the right axis got none and
       // stays automatic. A fit of 'l' sets the linear fit flag.
       EXPECT_EQ(c.flags & ch::flag_left_tick_auto, 0u);
       EXPECT_NE(c.flags & ch::flag_right_tick_auto, 0u);
       EXPECT_NE(c.flags & ch::flag_fit_linear, 0u);
       EXPECT_EQ(c.xlabel, "time");
     }},
    {"chart_set_unknown_chart",
     [] {
       ilc::dto_chart_set_chart_t r;
       // No chart has this id, so nothing changes and chart 7 keeps its empty x label.
       r.id = 999;
       return message("chart_set", r);
     },
     [] { EXPECT_EQ(chart(7).xlabel, ""); }},
    // chart_save
    {"chart_save_unknown_id",
     [] {
       ilc::dto_chart_save_t r;
       r.id = 12345;
       ilc::copy_text(r.path, "/tmp/x.png");
       return message("chart_save", r);
     },
     [] { EXPECT_EQ(console(), std::vector<std::string>{"Chart or page '12345' not found"}); }},
    {"chart_save_svg",
     [] {
       ilc::dto_chart_save_t r;
       r.id = 7;
       ilc::copy_text(r.path, "/tmp/x.svg");
       return message("chart_save", r);
     },
     [] {
       // SVG is refused with one console line, and no report entry is made.
       EXPECT_EQ(console(), std::vector<std::string>{"File extension not supported"});
       EXPECT_TRUE(selkar::tb4::pn::report_record().empty());
     }},
    // Pages
    {"page_new_page", [] { return message("page_new_page", page(300, "P3")); },
     [] {
       // Page 300 is new, so it is appended as the third page.
       ASSERT_EQ(workspace.pages.size(), 3u);
       EXPECT_EQ(workspace.pages.back()->name, "P3");
     }},
    {"page_del_page_by_name_ignores_id", [] { return message("page_del_page", page(200, "P1")); },
     [] {
       // When a name is given the page is chosen by name and the id is ignored: id 200 belongs to
       // P2, yet P1 is removed.
       ASSERT_EQ(workspace.pages.size(), 1u);
       EXPECT_EQ(workspace.pages[0]->name, "P2");
     }},
    {"page_del_page_by_id", [] { return message("page_del_page", page(200, "")); },
     [] {
       // With an empty name the id picks the page, so 200 removes P2; id 0 with no name removes
       // nothing.
       ASSERT_EQ(workspace.pages.size(), 1u);
       EXPECT_EQ(workspace.pages[0]->name, "P1");
     }},
    {"page_del_page_nothing", [] { return message("page_del_page", page(0, "")); },
     [] { EXPECT_EQ(workspace.pages.size(), 2u); }},
    {"page_set_page",
     [] {
       ilc::dto_page_set_page_t r;
       r.id = 200;
       r.cols = 3;
       // cols 3 gives three columns to P2, the page with key 200; PageColumns covers the clamping.
       return message("page_set_page", r);
     },
     [] { EXPECT_EQ(workspace.pages[1]->columns, 3.0); }},
    // Objects
    {"obj2d_mark",
     [] {
       auto r = obj(0, "m");
       // Chart 0 is no chart, so the mark goes to the workspace with its width of 3.
       r.x = 2;
       r.width = 3;
       return message("obj2d_mark", r);
     },
     [] {
       ASSERT_EQ(workspace.marks.size(), 1u);
       EXPECT_EQ(workspace.marks[0]->text, "m");
       EXPECT_EQ(workspace.marks[0]->w, 3.0);
       EXPECT_FLOAT_EQ(workspace.marks[0]->color.r, 1.0f);
       EXPECT_FLOAT_EQ(workspace.marks[0]->color.b, 0.2f);
     }},
    {"obj2d_flag_vertical",
     [] {
       auto r = obj(0, "v");
       r.x = 3;
       // x set and y nan make a vertical flag, kept on the workspace because chart is 0.
       r.y = nan;
       return message("obj2d_flag", r);
     },
     [] {
       ASSERT_EQ(workspace.flags.size(), 1u);
       EXPECT_EQ(workspace.flags[0]->x, 3.0);
     }},
    {"obj2d_flag_horizontal",
     [] {
       auto r = obj(8, "h");
       // y set and x nan on chart 8 make a horizontal flag that becomes an object of chart 8 only;
       // the workspace list stays empty.
       r.x = nan;
       r.y = 2.5;
       return message("obj2d_flag", r);
     },
     [] {
       EXPECT_TRUE(workspace.flags.empty());
       ASSERT_EQ(chart(8).objects.size(), 1u);
       EXPECT_EQ(chart(8).objects[0]->geometry->y, 2.5);
       EXPECT_TRUE(chart(7).objects.empty());
     }},
    {"obj2d_flag_both_nan",
     [] {
       auto r = obj(8);
       r.x = nan;
       r.y = nan;
       // With neither coordinate set, nothing is created anywhere.
       return message("obj2d_flag", r);
     },
     [] {
       EXPECT_TRUE(workspace.flags.empty());
       EXPECT_TRUE(chart(8).objects.empty());
     }},
    {"obj2d_text",
     [] {
       auto r = obj(7, "t");
       r.x = 1;
       r.y = 2;
       return message("obj2d_text", r);
     },
     [] {
       ASSERT_EQ(chart(7).objects.size(), 1u);
       EXPECT_EQ(chart(7).objects[0]->geometry->text, "t");
     }},
    {"obj2d_rectangle",
     [] {
       auto r = obj(7);
       r.xcenter = 1;
       r.ycenter = 2;
       r.width = 3;
       r.height = 4;
       return message("obj2d_rectangle", r);
     },
     [] {
       ASSERT_EQ(chart(7).objects.size(), 1u);
       EXPECT_EQ(chart(7).objects[0]->geometry->w, 3.0);
       EXPECT_EQ(chart(7).objects[0]->geometry->h, 4.0);
     }},
    {"obj2d_datatip",
     [] {
       // Adds a series named "speed" with samples 0..7. The tip asked for at 3.5 lands at x 4, one
       // of that series' samples.
       chart(7).add_series(ch::create_dco(chart_record(7, "speed", 8)));
       auto r = obj(7, "speed");
       r.x = 3.5;
       return message("obj2d_datatip", r);
     },
     [] {
       ASSERT_EQ(chart(7).objects.size(), 1u);
       EXPECT_EQ(chart(7).objects[0]->geometry->x, 4.0);
     }},
    {"obj2d_datatip_unknown_series",
     [] {
       // Chart 7 has no series named "speed" here, so no tip is made.
       auto r = obj(7, "speed");
       r.x = 4;
       return message("obj2d_datatip", r);
     },
     [] { EXPECT_TRUE(chart(7).objects.empty()); }},
    {"obj2d_circle",
     [] {
       auto r = obj(7);
       r.xcenter = 1;
       r.ycenter = 2;
       r.diameter = 6;
       return message("obj2d_circle", r);
     },
     [] {
       ASSERT_EQ(chart(7).objects.size(), 1u);
       const auto &o = *chart(7).objects[0]->geometry;
       // The diameter of 6 may land as 3 in either w or h; the check accepts both.
       EXPECT_TRUE(o.w == 3.0 || o.h == 3.0) << o.w << " " << o.h;
     }},
    {"obj2d_circle_unknown_chart", [] { return message("obj2d_circle", obj(0)); },
     [] { EXPECT_TRUE(chart(7).objects.empty()); }},
    {"obj2d_legend",
     [] {
       auto r = obj(7);
       r.visible = 1;
       r.x = 0.25;
       // y is the largest double. It ends as py 0 with flag 0, while x 0.25 is kept and visible 1
       // shows the legend.
       r.y = 1.7976931348623157e308;
       return message("obj2d_legend", r);
     },
     [] {
       auto &c = chart(7);
       EXPECT_NE(c.flags & ch::flag_legend_shown, 0u);
       EXPECT_EQ(c.legend.geometry->px, 0.25);
       EXPECT_EQ(c.legend.geometry->py, 0.0);
       EXPECT_EQ(c.legend.geometry->flag, 0);
     }},
    // Misc
    {"misc_bookmark", [] { return message("misc_bookmark", misc("", var_t(1.0), var_t(2.0))); },
     [] { ASSERT_EQ(workspace.cronos.bookmarks.size(), 1u); }},
    {"misc_close_chart", [] { return message("misc_close", misc("chart", var_t(7ull))); },
     [] {
       // Closing chart 7 leaves chart 8, on the other page, in place.
       EXPECT_EQ(workspace.find_chart(7), nullptr);
       EXPECT_NE(workspace.find_chart(8), nullptr);
     }},
    {"misc_close_page", [] { return message("misc_close", misc("page", var_t(100ull))); },
     [] {
       // Closing key 100 removes P1 and leaves P2.
       ASSERT_EQ(workspace.pages.size(), 1u);
       EXPECT_EQ(workspace.pages[0]->key, 200u);
     }},
    {"misc_close_pages", [] { return message("misc_close", misc("pages")); },
     [] { EXPECT_TRUE(workspace.pages.empty()); }},
    {"misc_close_unknown", [] { return message("misc_close", misc("other")); },
     [] { EXPECT_EQ(console(), std::vector<std::string>{"Unknown option"}); }},
    {"misc_reset_unknown", [] { return message("misc_reset", misc("other")); },
     [] { EXPECT_EQ(console(), std::vector<std::string>{"Unknown option"}); }},
    {"misc_reset_flags",
     [] {
       // A flag is made first so the reset has one to remove; afterwards neither the workspace
       // list nor chart 7 holds it.
       workspace.create_flag({}, 1.0, "f");
       return message("misc_reset", misc("flags"));
     },
     [] {
       EXPECT_TRUE(workspace.flags.empty());
       EXPECT_TRUE(chart(7).objects.empty());
     }},
    {"misc_set_timeformat", [] { return message("misc_set", misc("timeformat", var_t(ilc::djb2("HHMMSS")))); },
     [] { EXPECT_EQ(selkar::tb4::time_format, 1); }},
    {"misc_set_globaltime", [] { return message("misc_set", misc("globaltime", var_t(12.5))); },
     [] { EXPECT_EQ(selkar::tb4::global_time, 12.5); }},
    {"misc_set_unknown", [] { return message("misc_set", misc("other", var_t(1))); },
     [] { EXPECT_TRUE(console().empty()); }},
    {"app_info_unknown_key", [] { return message("app_info", misc("dark", var_t(1))); },
     [] { EXPECT_TRUE(console().empty()); }},
    {"app_info_theme_file_normalised", [] { return message("app_info", misc("theme.file", var_t(7))); },
     [] { EXPECT_EQ(selkar::theme::file, 1); }},
    {"app_info_theme_live_normalised", [] { return message("app_info", misc("theme.live", var_t(-3))); },
     [] { EXPECT_EQ(selkar::theme::live, 1); }},
    {"app_selfie_without_window", [] { return message("app_selfie", misc("path", var_t(0), var_t(0), "/tmp/a.jpg")); },
     [] { EXPECT_EQ(Status::kind(), Status::kind_t::none); }},
    {"app_error",
     [] {
       ilc::dto_error_t r;
       ilc::copy_text(r.text, "broken");
       return message("app_error", r);
     },
     [] {
       // An error message sets the status to fail and shows the record's text.
       EXPECT_EQ(Status::kind(), Status::kind_t::fail);
       EXPECT_EQ(Status::text(), "broken");
     }},
    {"app_error_unterminated",
     [] {
       ilc::dto_error_t r;
       // The text fills its whole array with no terminator, yet the status holds exactly
       // error_text_size characters.
       std::memset(r.text, 'a', sizeof r.text);
       return message("app_error", r);
     },
     [] { EXPECT_EQ(Status::text(), std::string(ilc::error_text_size, 'a')); }},
    {"app_exit_without_window", [] { return message("app_exit", ilc::dto_exit_t{}); },
     [] { EXPECT_EQ(workspace.pages.size(), 2u); }},
    {"unknown_id",
     [] {
       auto m = message("chart2d_line", chart_record(7));
       // No handler matches this id, so the record is dropped and chart 7 gets no series.
       m->id = 0x12345678;
       return m;
     },
     [] { EXPECT_TRUE(chart(7).series.empty()); }},
};

INSTANTIATE_TEST_SUITE_P(Messages, Dispatch, ::testing::ValuesIn(dispatch_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Messaging, EveryMessageNameHasACase) {
  // Each of these 32 names must be the id of at least one case's message, so a new name without a
  // case fails here.
  const char *names[] = {"chart2d_bode",     "chart2d_bool",  "chart2d_cross", "chart2d_fft",  "chart2d_heatmap",
                         "chart2d_hist",     "chart2d_line",  "chart3d_line",  "chart3d_mesh", "chart2d_spectro",
                         "chart1d_synoptic", "chart2d_xcorr", "chart_set",     "chart_save",   "page_new_page",
                         "page_del_page",    "page_set_page", "obj2d_mark",    "obj2d_flag",   "obj2d_text",
                         "obj2d_rectangle",  "obj2d_datatip", "obj2d_circle",  "obj2d_legend", "misc_bookmark",
                         "misc_close",       "misc_reset",    "misc_set",      "app_info",     "app_selfie",
                         "app_error",        "app_exit"};
  for (const char *name : names) {
    bool found = false;
    // Each build runs again here only so its id can be read; || stops calling builds for a name
    // once one has matched.
    for (const auto &c : dispatch_cases) found = found || c.build()->id == ilc::djb2(name);
    EXPECT_TRUE(found) << name;
  }
}

TEST_F(Messaging, TwentyFirstSeriesIsRefused) {
  // Sends 21 lines to chart 7: the first 20 are kept and the last is refused with one console
  // line.
  for (int i = 0; i < 21; ++i) messenger.dispatch(message("chart2d_line", chart_record(7)));
  EXPECT_EQ(chart(7).series.size(), 20u);
  EXPECT_EQ(console(), std::vector<std::string>{"There can only be up to 20 variables in a chart."});
}

TEST_F(Messaging, PostQueuesUntilTheDrain) {
  // post only queues the message; nothing reaches the chart until tasks::drain runs the queued
  // dispatch.
  messenger.post(message("chart2d_line", chart_record(7)));
  EXPECT_TRUE(chart(7).series.empty());
  selkar::tasks::drain();
  EXPECT_EQ(chart(7).series.size(), 1u);
}

// Chart scripts run back to back while the window is busy: their messages
// queue up and one frame drains them all. A page id names one page, so a
// script run again and a page asked for again add no page; each page holds
// its own charts and its button shows that very page.
struct chart_want_t {
  std::uint64_t key;
  std::size_t series;
};
struct page_want_t {
  std::string name;
  std::uint64_t key;
  std::vector<chart_want_t> charts;
};
using script_t = std::vector<Messenger::message_t>;
struct scripts_case_t {
  const char *name;
  // A function rather than a value, so each test builds fresh messages.
  std::vector<script_t> (*scripts)();
  std::vector<page_want_t> want;  // after P1 and P2
  std::uint64_t shown;
};

// Makes page 0x101 named "l3" and puts a line chart and an FFT chart on it; each run of the script
// adds one series to each chart.
script_t script_l3() {
  return {message("page_new_page", page(0x101, "l3")), message("chart2d_line", chart_record(0x31)),
          message("chart2d_fft", chart_record(0x32))};
}
script_t script_l4() {
  return {message("page_new_page", page(0x102, "l4")), message("chart2d_line", chart_record(0x41))};
}

void PrintTo(const scripts_case_t &c, std::ostream *os) { *os << c.name; }

class BackToBack : public Messaging, public ::testing::WithParamInterface<scripts_case_t> {};

TEST_P(BackToBack, EachIdKeepsOnePageWithItsCharts) {
  // Everything is posted first; until the drain runs, the workspace still holds only P1 and P2.
  for (const auto &script : GetParam().scripts())
    for (const auto &m : script) messenger.post(m);
  ASSERT_EQ(workspace.pages.size(), 2u);
  selkar::tasks::drain();
  const auto &want = GetParam().want;
  // Pages made by the scripts follow P1 and P2 in the order their ids first appeared.
  ASSERT_EQ(workspace.pages.size(), 2 + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ch::Page &got = *workspace.pages[2 + i];
    EXPECT_EQ(got.name, want[i].name);
    EXPECT_EQ(got.key, want[i].key);
    ASSERT_EQ(got.charts.size(), want[i].charts.size()) << got.name;
    for (std::size_t k = 0; k < got.charts.size(); ++k) {
      EXPECT_EQ(got.charts[k]->key, want[i].charts[k].key) << got.name;
      EXPECT_EQ(got.charts[k]->series.size(), want[i].charts[k].series) << got.name;
    }
  }
  // The shown page is the one the last page message asked for, given by the shown column.
  ASSERT_NE(workspace.shown_page(), nullptr);
  EXPECT_EQ(workspace.shown_page()->key, GetParam().shown);
  for (const auto &page : workspace.pages) {
    // Toggling each page's button must show exactly that page.
    page->button.toggle();
    EXPECT_EQ(workspace.shown_page(), page.get()) << page->name;
  }
  // A page's Close deletes that page by its key: the last one goes, no other.
  const std::uint64_t last = workspace.pages.back()->key;
  workspace.delete_page(selkar::tb4::page_by_key_only, last);
  EXPECT_EQ(workspace.pages.size(), 1 + want.size());
  EXPECT_EQ(workspace.find_page(last), nullptr);
}

// Running l3 twice keeps one page 0x101, and each of its two charts gets one series per run, so 2
// each. A page named again takes the new name and keeps its charts. An empty name keeps "l3", and
// chart 0x34 goes to l3, the page just asked for, rather than to l4. Asking again for P1 (100)
// adds no page and shows it.
const scripts_case_t back_to_back_cases[] = {
    {"a_script_twice", [] { return std::vector<script_t>{script_l3(), script_l3()}; },
     {{"l3", 0x101, {{0x31, 2}, {0x32, 2}}}}, 0x101},
    {"two_scripts_then_the_first_again", [] { return std::vector<script_t>{script_l3(), script_l4(), script_l3()}; },
     {{"l3", 0x101, {{0x31, 2}, {0x32, 2}}}, {"l4", 0x102, {{0x41, 1}}}}, 0x101},
    {"a_page_named_again_is_renamed",
     [] {
       const script_t again{message("page_new_page", page(0x101, "renamed")),
                            message("chart2d_line", chart_record(0x33))};
       return std::vector<script_t>{script_l3(), again};
     },
     {{"renamed", 0x101, {{0x31, 1}, {0x32, 1}, {0x33, 1}}}}, 0x101},
    {"an_earlier_page_asked_for_without_a_name",
     [] {
       const script_t again{message("page_new_page", page(0x101, "")), message("chart2d_line", chart_record(0x34))};
       return std::vector<script_t>{script_l3(), script_l4(), again};
     },
     {{"l3", 0x101, {{0x31, 1}, {0x32, 1}, {0x34, 1}}}, {"l4", 0x102, {{0x41, 1}}}}, 0x101},
    {"a_page_of_the_start_asked_for_again",
     [] {
       const script_t again{message("page_new_page", page(100, "")), message("chart2d_line", chart_record(0x35))};
       return std::vector<script_t>{again};
     },
     {}, 100},
};

INSTANTIATE_TEST_SUITE_P(Scripts, BackToBack, ::testing::ValuesIn(back_to_back_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct cols_case_t {
  std::int32_t cols;
  double want;
};

class PageColumns : public Messaging, public ::testing::WithParamInterface<cols_case_t> {};

TEST_P(PageColumns, LowByteClampedTo1To8) {
  ilc::dto_page_set_page_t r;
  r.id = 100;
  r.cols = GetParam().cols;
  messenger.dispatch(message("page_set_page", r));
  EXPECT_EQ(workspace.pages[0]->columns, GetParam().want);
}

// 0x105 has low byte 5 and gives 5. 300 has low byte 44 and gives 8, as 12 does. -1 and 0x1ff
// share the low byte 0xff and both give 1, as 0 does.
INSTANTIATE_TEST_SUITE_P(Cases, PageColumns,
                         ::testing::Values(cols_case_t{-1, 1}, cols_case_t{0, 1}, cols_case_t{3, 3}, cols_case_t{12, 8},
                                           cols_case_t{300, 8}, cols_case_t{0x105, 5}, cols_case_t{0x1ff, 1}));

struct tab_case_t {
  std::uint64_t tab;
  std::uint8_t mode;
  std::vector<int> want;
};

class Tab : public Messaging, public ::testing::WithParamInterface<tab_case_t> {};

TEST_P(Tab, PressesSelectorButtons) {
  std::vector<int> got;
  // press_selector records presses instead of real buttons. In app mode tab 1 presses button 0 and
  // tab 4 presses button 3; tabs 0 and 5 press nothing. In pyd mode nothing is pressed.
  Messenger::press_selector = [&](int b) { got.push_back(b); };
  trenka::run_mode = GetParam().mode;
  messenger.dispatch(message("misc_set", misc("tab", var_t(static_cast<unsigned long long>(GetParam().tab)))));
  EXPECT_EQ(got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, Tab,
                         ::testing::Values(tab_case_t{0, trenka::run_mode_app, {}},
                                           tab_case_t{1, trenka::run_mode_app, {0}},
                                           tab_case_t{4, trenka::run_mode_app, {3}},
                                           tab_case_t{5, trenka::run_mode_app, {}},
                                           tab_case_t{4, trenka::run_mode_pyd, {}}));

struct size_case_t {
  const char *text;
  double width;
  double height;
};

// No fixture: parse_page_size needs no workspace or ImGui context.
class PageSize : public ::testing::TestWithParam<size_case_t> {};

TEST_P(PageSize, Parses) {
  const auto got = selkar::parse_page_size(GetParam().text);
  EXPECT_EQ(got.width, GetParam().width) << GetParam().text;
  EXPECT_EQ(got.height, GetParam().height) << GetParam().text;
}

// Named sizes ignore case. In WxH each side is read on its own and becomes 0 when it is missing or
// unusable: nan, negative, 1e9, inf and 32768 all give 0, while 32767 is kept. 0.5 gives 0 but
// 12.5 stays, and letters after a number are ignored.
INSTANTIATE_TEST_SUITE_P(Cases, PageSize,
                         ::testing::Values(size_case_t{"a4", 840, 1188}, size_case_t{"A4", 840, 1188},
                                           size_case_t{"letter", 864, 1116}, size_case_t{"LETTER", 864, 1116},
                                           size_case_t{"1000x700", 1000, 700}, size_case_t{"800x", 800, 0},
                                           size_case_t{"x", 0, 0}, size_case_t{"", 0, 0}, size_case_t{"abc", 0, 0},
                                           size_case_t{"nanx5", 0, 5}, size_case_t{"-5x5", 0, 5},
                                           size_case_t{"1e9x10", 0, 10}, size_case_t{"infxinf", 0, 0},
                                           size_case_t{"32767x1", 32767, 1}, size_case_t{"1x32767", 1, 32767},
                                           size_case_t{"32768x0.5", 0, 0},
                                           size_case_t{"12.5x7abc", 12.5, 7}));

struct encoder_case_t {
  const char *path;
  int want;
};

class Encoder : public ::testing::TestWithParam<encoder_case_t> {};

// Only the exact lowercase last extension counts: png gives 0, jpeg 1 and bmp 2, while jpg, PNG,
// no extension and .png.txt give -1.
TEST_P(Encoder, ExactCaseExtensions) { EXPECT_EQ(Messenger::encoder_for(GetParam().path), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(Cases, Encoder,
                         ::testing::Values(encoder_case_t{"/a/b.png", 0}, encoder_case_t{"b.jpeg", 1},
                                           encoder_case_t{"b.bmp", 2}, encoder_case_t{"b.jpg", -1},
                                           encoder_case_t{"b.PNG", -1}, encoder_case_t{"b", -1},
                                           encoder_case_t{"b.png.txt", -1}));

}  // namespace
