/*
 * Tests the recent-files panel from the text it makes up to a click. `write_fixture` writes real
 * files and a JSON config into the temporary HOME. `Recent::rebuild` reads that config into `rows`
 * with size, date and id text. `open` sends a row to one of four injected actions by its kind.
 * `draw` renders the rows in a headless ImGui window whose text and mouse input the tests control.
 * Two tests go through the model builder to show that a failed model load leaves the current model
 * and file path in place.
 */
#include "ui/shell/tb1_recent.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/services/sys.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "tests/ui/shell/text_frame.h"
#include "ui/modelbuilder/tb3.h"
#include "ui/shell/metrics.h"
#include "ui/shell/selector.h"

namespace {

using selkar::Selector;
using selkar::tb1::format_size;
using selkar::tb1::Recent;

constexpr std::int64_t gib = std::int64_t{1} << 30;

struct size_case {
  std::int64_t bytes;
  const char* text;
};

TEST(Recent, SizeTextTable) {
  // Units change at 1024 bytes, 1 MiB and 1 GiB, and above bytes two decimals are shown. The unit
  // is picked from the raw count, so 1048575 bytes stays in kB and shows "1024.00 kB".
  const size_case cases[] = {
      {0, "0 bytes"},          {1023, "1023 bytes"},           {1024, "1.00 kB"},       {1536, "1.50 kB"},
      {1048575, "1024.00 kB"}, {1048576, "1.00 MB"},           {gib - 1, "1024.00 MB"}, {gib, "1.00 GB"},
      {5 * gib, "5.00 GB"},    {5 * gib + gib / 4, "5.25 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.text) << c.bytes;
}

// Local time under a fixed zone, put back afterwards.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // An unset TZ is stored as an empty string, which is why the destructor unsets TZ when `old_`
    // is empty.
    if (const char* old = std::getenv("TZ"); old != nullptr) old_ = old;
    setenv("TZ", zone, 1);
    // `tzset` makes the C library read the new TZ, so local-time conversion uses this zone.
    tzset();
  }
  ~ZoneScope() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

TEST(Recent, DateTextIsLocalTime) {
  struct date_case {
    const char* zone;
    std::int64_t seconds;
    const char* text;
  };
  // POSIX zone strings: "CET-1" is one hour ahead of UTC and "EST5" five hours behind it, which
  // moves epoch 0 back into 1969.
  const date_case cases[] = {
      {"UTC0", 1734112204, "2024-12-13 17:50:04 Fri"},
      {"CET-1", 1734112204, "2024-12-13 18:50:04 Fri"},
      {"UTC0", 0, "1970-01-01 00:00:00 Thu"},
      {"EST5", 0, "1969-12-31 19:00:00 Wed"},
  };
  for (const auto& c : cases) {
    ZoneScope zone(c.zone);
    EXPECT_EQ(selkar::tb1::format_date(c.seconds), c.text) << c.zone << " " << c.seconds;
  }
}

struct fixture_entry {
  std::string name;
  int kind;
  // A negative size means no file is written, so the row points at a path that does not exist.
  std::int64_t size;  // -1: the file is missing
};

// 15 entries (the most the store keeps), written newest first with dates one
// minute apart; files of the given sizes in a folder of the temporary HOME.
std::vector<fixture_entry> fifteen() {
  // Names with "%" check that names are shown as text and never read as format strings.
  std::vector<fixture_entry> out = {
      {"run me.py", 0, 40},    {"model.json", 1, 1536}, {"flight.csv", 2, 1048576},
      {"100% done.csv", 2, 7}, {"gone.mat", 2, -1},     {"odd %s %d.py", 0, 1023},
  };
  // Fills up to 15 entries with "dataN.csv" files whose size in bytes is N.
  for (int i = static_cast<int>(out.size()); i < 15; ++i) out.push_back({"data" + std::to_string(i) + ".csv", 2, i});
  return out;
}

std::filesystem::path write_fixture(const std::vector<fixture_entry>& entries) {
  const auto folder = ombrix::test::scratch_dir("files");
  std::string json = "{\"recent\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    const auto path = folder / e.name;
    if (e.size >= 0) ombrix::test::write_file(path, std::string(static_cast<std::size_t>(e.size), 'x'));
    if (i > 0) json += ", ";
    // Each entry is 60 s older than the one before, so entry 14 is 14 minutes before entry 0:
    // 17:50:04 becomes 17:36:04.
    json += "{\"type\": " + std::to_string(e.kind) + ", \"path\": \"" + path.string() +
            "\", \"date\": " + std::to_string(1734112204 - 60 * static_cast<std::int64_t>(i)) + "}";
  }
  json += "]}";
  // The config goes to the path that `Recent::rebuild` reads.
  ombrix::test::write_file(trenka::sys::config_path(), json);
  return folder;
}

TEST(Recent, RowsFromAFifteenEntryFile) {
  ombrix::test::LogCapture started;
  ZoneScope zone("UTC0");
  const auto entries = fifteen();
  const auto folder = write_fixture(entries);
  Recent recent;
  recent.rebuild();
  ASSERT_EQ(recent.rows.size(), 15u);
  const std::pair<std::size_t, const char*> sizes[] = {
      {0, "40 bytes"}, {1, "1.50 kB"}, {2, "1.00 MB"}, {3, "7 bytes"}, {4, "0 bytes"}, {5, "1023 bytes"},
  };
  // The missing "gone.mat" shows "0 bytes" rather than dropping its row.
  for (const auto& [i, text] : sizes) EXPECT_EQ(recent.rows[i].size_text, text) << entries[i].name;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& row = recent.rows[i];
    EXPECT_EQ(row.name, entries[i].name);
    EXPECT_EQ(row.folder, folder.string());
    EXPECT_EQ(row.path_text, (folder / entries[i].name).string());
    EXPECT_EQ(static_cast<int>(row.kind), entries[i].kind);
    // Each id is 8 characters starting with "##", the ImGui prefix for a hidden label, and the ids
    // differ between rows.
    EXPECT_EQ(row.id.size(), 8u);
    EXPECT_EQ(row.id.substr(0, 2), "##");
  }
  EXPECT_EQ(recent.rows[0].date_text, "2024-12-13 17:50:04 Fri");
  EXPECT_EQ(recent.rows[14].date_text, "2024-12-13 17:36:04 Fri");
  EXPECT_NE(recent.rows[0].id, recent.rows[1].id);

  // A second showing rebuilds from the file, not onto the old rows.
  recent.rebuild();
  EXPECT_EQ(recent.rows.size(), 15u);
}

TEST(Recent, UnreadableFileGivesNoRows) {
  ombrix::test::LogCapture started;
  ombrix::test::write_file(trenka::sys::config_path(), "{\"recent\": [ broken");
  Recent recent;
  // Rows left from before must go even when the file fails to parse.
  recent.rows.resize(3);
  recent.rebuild();
  EXPECT_TRUE(recent.rows.empty());
}

// Records what a click asked for.
struct Recorder {
  std::vector<std::string> calls;
  bool model_loads = true;

  // The four actions in order: open a script, open data, load a model (returns whether it loaded),
  // and select a badge by button index.
  selkar::tb1::recent_actions_t actions() {
    return {[this](const std::filesystem::path& p) { calls.push_back("script " + p.string()); },
            [this](const std::filesystem::path& p) { calls.push_back("data " + p.string()); },
            [this](const std::filesystem::path& p) {
              calls.push_back("model " + p.string());
              return model_loads;
            },
            [this](std::size_t button) { calls.push_back("badge " + std::to_string(button)); }};
  }
};

// Builds a row with only kind and path, the two fields `open` is tested on here.
selkar::tb1::recent_row_t row(recent_t kind, std::string path) {
  selkar::tb1::recent_row_t r;
  r.kind = kind;
  r.path_text = std::move(path);
  return r;
}

TEST(Recent, ClicksByKind) {
  struct click_case {
    recent_t kind;
    bool model_loads;
    std::vector<std::string> calls;
  };
  // Scripts and data select the data workspace badge, models select the model builder badge, and
  // an unknown kind (7) calls nothing.
  const std::string md = std::to_string(Selector::model_builder);
  const std::string dw = std::to_string(Selector::data_workspace);
  const click_case cases[] = {
      {recent_t::script, true, {"script /f", "badge " + dw}}, {recent_t::model, true, {"model /f", "badge " + md}},
      {recent_t::model, false, {"model /f", "badge " + md}},  // the badge shows either way
      {recent_t::data, true, {"data /f", "badge " + dw}},     {static_cast<recent_t>(7), true, {}},
  };
  for (const auto& c : cases) {
    Recorder rec;
    rec.model_loads = c.model_loads;
    Recent recent;
    recent.actions = rec.actions();
    recent.open(row(c.kind, "/f"));
    EXPECT_EQ(rec.calls, c.calls) << static_cast<int>(c.kind);
  }
}

TEST(Recent, FailedModelLoadKeepsTheCurrentModel) {
  ombrix::test::LogCapture started;
  namespace tb3 = selkar::tb3;
  tb3::setup_as_main();
  tb3::root_subsystem->properties->name = "unsaved";
  tb3::current_file_path = "/work/current.json";
  const auto before = tb3::root_subsystem;
  const auto missing = ombrix::test::home() / "missing.json";
  const auto not_model = ombrix::test::home() / "notes.json";
  ombrix::test::write_file(not_model, "{ not json");
  // A missing file and a file that is not JSON both return false and leave the root pointer, its
  // name and the current path untouched.
  for (const auto& path : {missing, not_model}) {
    EXPECT_FALSE(tb3::replace_model_from_file(path)) << path;
    EXPECT_EQ(tb3::root_subsystem, before);
    EXPECT_EQ(tb3::root_subsystem->properties->name, "unsaved");
    EXPECT_EQ(tb3::current_file_path, "/work/current.json");
  }

  const auto good = ombrix::test::home() / "good.json";
  // A minimal valid model replaces the root with one named "mainsys", records the new path, and
  // resets navigation to just the new root.
  ombrix::test::write_file(good, R"({"blocks": [], "links": [], "model": {}})");
  EXPECT_TRUE(tb3::replace_model_from_file(good));
  EXPECT_NE(tb3::root_subsystem, before);
  EXPECT_EQ(tb3::root_subsystem->properties->name, "mainsys");
  EXPECT_EQ(tb3::current_file_path, good.string());
  ASSERT_EQ(tb3::model_builder.ground.navigation.size(), 1u);
  EXPECT_EQ(tb3::model_builder.ground.navigation.front(), tb3::root_subsystem);
}

TEST(Recent, ModelRowThroughTheModelBuilder) {
  ombrix::test::LogCapture started;
  namespace tb3 = selkar::tb3;
  tb3::setup_as_main();
  const auto before = tb3::root_subsystem;
  Recorder rec;
  Recent recent;
  recent.actions = rec.actions();
  // Only the model load is the real one; the other actions are recorded, so the badge shows up in
  // `calls` but the load does not.
  recent.actions.load_model = selkar::tb1::default_recent_actions().load_model;
  recent.open(row(recent_t::model, (ombrix::test::home() / "missing.json").string()));
  EXPECT_EQ(tb3::root_subsystem, before);
  EXPECT_EQ(rec.calls, std::vector<std::string>{"badge " + std::to_string(Selector::model_builder)});
}

// The panel drawn in a window at the metrics' base sizes.
struct PanelFrame {
  ombrix::test::TextFrame ui;
  Recent recent;

  void frame() {
    // A 600 by 900 window, wide enough for the names in the fixture.
    ui.frame(600, 900, [&] { recent.draw(selkar::gfx::gto_t{0, 0, 0, 0, 600, 900, true}); });
  }
};

TEST(Recent, PanelDrawsNamesAsTheyAreAndAClickOpensTheRow) {
  ombrix::test::LogCapture started;
  const auto entries = fifteen();
  write_fixture(entries);
  PanelFrame panel;
  Recorder rec;
  panel.recent.rebuild();
  panel.recent.actions = rec.actions();
  panel.frame();
  EXPECT_NE(panel.ui.text.find("RECENT"), std::string::npos);
  EXPECT_NE(panel.ui.text.find("100% done.csv"), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find("odd %s %d.py"), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find("1.00 MB"), std::string::npos);

  // The second row: below the heading child, its padding and one row.
  const float y = selkar::metrics::heading_height + ImGui::GetStyle().WindowPadding.y +
                  selkar::metrics::recent_row_height + selkar::metrics::gap + 0.5f * selkar::metrics::recent_row_height;
  // The pointer sits at the middle of the second row, which is "model.json", a model entry.
  panel.ui.imgui.mouse_move(300, y);
  panel.frame();
  // Press and release happen in separate frames, as a real click would be seen.
  panel.ui.imgui.mouse_button(0, true);
  panel.frame();
  panel.ui.imgui.mouse_button(0, false);
  panel.frame();
  // The click on the model row records its load and then its badge.
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], "model " + panel.recent.rows[1].path_text);
}

// A name or folder too long for the row ends in "..." before the date and
// the size, which stay whole.
TEST(Recent, LongNamesAreCutBeforeTheDateAndSize) {
  ombrix::test::LogCapture started;
  // Far too long for a 600-pixel row, so it must be cut.
  const std::string name = "test_bench_campaign_2024_hydraulic_pump_run_0042_final_reviewed_by_the_team.csv";
  write_fixture({{name, 2, 2048}});
  PanelFrame panel;
  panel.recent.rebuild();
  panel.frame();
  ASSERT_EQ(panel.recent.rows.size(), 1u);
  const auto& row = panel.recent.rows[0];
  // The full name never appears, but its start, the "..." and the whole date and size do.
  EXPECT_EQ(panel.ui.text.find(name), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find("test_bench_campaign"), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find("..."), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find(row.date_text), std::string::npos) << panel.ui.text;
  EXPECT_NE(panel.ui.text.find("2.00 kB"), std::string::npos) << panel.ui.text;
}

}  // namespace
