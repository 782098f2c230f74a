/*
 * Table tests for two window-placement helpers. clamp_geometry fits a stored window size to the
 * screen. centre_on_monitor centres a window on the monitor that holds the window's centre, or
 * returns nullopt to leave the window where it is. Each row carries its own name, and the name
 * generator of each suite turns that name into the test name. Names must therefore stay unique and
 * use only letters, digits and underscores.
 */
#include <gtest/gtest.h>

#include "ui/shell/platform.h"

namespace {

using selkar::monitor_t;
using selkar::point_2i;
using selkar::size_2i;

// One row: the stored size, the screen size and the size clamp_geometry must return.
struct clamp_case {
  const char* name;
  size_2i stored, screen, expected;
};

// The rows imply these bounds: width between 600 and the screen width, and height between 480 and
// the screen height minus 100, so 1080 gives 980. When the screen is smaller than the minimum, the
// screen bound wins: 800x600 on 500x500 gives 500 by 500 - 100 = 400.
const clamp_case clamp_cases[] = {
    {"defaults_fit", {1600, 900}, {1920, 1080}, {1600, 900}},
    {"narrow_width_raised_to_600", {300, 700}, {1920, 1080}, {600, 700}},
    {"wider_than_screen_is_screen", {2500, 700}, {1920, 1080}, {1920, 700}},
    {"exactly_screen_width_kept", {1920, 700}, {1920, 1080}, {1920, 700}},
    {"height_above_screen_minus_100", {1600, 1000}, {1920, 1080}, {1600, 980}},
    {"height_at_screen_minus_100_kept", {1600, 980}, {1920, 1080}, {1600, 980}},
    {"low_height_raised_to_480", {1600, 200}, {1920, 1080}, {1600, 480}},
    {"screen_clamp_wins_over_minimum", {800, 600}, {500, 500}, {500, 400}},
    {"zero_stored_gives_minimum", {0, 0}, {1920, 1080}, {600, 480}},
};

class ClampGeometry : public ::testing::TestWithParam<clamp_case> {};

TEST_P(ClampGeometry, Table) {
  const auto& c = GetParam();
  EXPECT_EQ(selkar::clamp_geometry(c.stored, c.screen), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClampGeometry, ::testing::ValuesIn(clamp_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct centre_case {
  const char* name;
  point_2i pos;
  size_2i size;
  std::vector<monitor_t> monitors;
  std::optional<point_2i> expected;
};

// hd ends at x 1920 where right begins, so the two share the edge x = 1920.
const monitor_t hd{{0, 0}, {1920, 1080}};
const monitor_t right{{1920, 0}, {1280, 1024}};

// The position is the monitor origin plus half the monitor size minus half the window size, in
// integers: 960 - 1601/2 = 160 and 540 - 901/2 = 90. On the right monitor it is 1920 + 640 - 400 =
// 2160 and 512 - 300 = 212. A window centre lying exactly on an edge (x 0, x 1920 or y 0) counts
// as on no monitor.
const centre_case centre_cases[] = {
    {"centred_on_1920x1080", {0, 0}, {1600, 900}, {hd}, point_2i{160, 90}},
    {"odd_sizes_truncate", {10, 10}, {1601, 901}, {hd}, point_2i{160, 90}},
    {"second_monitor", {2000, 100}, {800, 600}, {hd, right}, point_2i{2160, 212}},
    {"centre_on_no_monitor", {5000, 5000}, {800, 600}, {hd, right}, std::nullopt},
    {"centre_on_left_edge_not_moved", {-400, 0}, {800, 600}, {hd}, std::nullopt},
    {"centre_on_shared_edge_not_moved", {1520, 0}, {800, 600}, {hd, right}, std::nullopt},
    {"centre_on_top_edge_not_moved", {100, -300}, {800, 600}, {hd}, std::nullopt},
    {"last_containing_monitor_wins", {0, 0}, {800, 600}, {hd, monitor_t{{0, 0}, {1000, 1000}}}, point_2i{100, 200}},
    {"no_monitors", {0, 0}, {800, 600}, {}, std::nullopt},
};

class CentreOnMonitor : public ::testing::TestWithParam<centre_case> {};

TEST_P(CentreOnMonitor, Table) {
  const auto& c = GetParam();
  EXPECT_EQ(selkar::centre_on_monitor(c.pos, c.size, c.monitors), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CentreOnMonitor, ::testing::ValuesIn(centre_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
