/*
 * Tests the plug-in tab TB2 through its description conversion, its search filter, the clamping of
 * its selection, its enable switch and its drawn list and details panel. Each test sets tab.list
 * to a function that returns plug-ins, then calls on_visible, which fills tab.rows from it; this
 * has to happen before rows are read, toggled or drawn. Drawn tests render the tab in a headless
 * ImGui window, then search the text ImGui logged or click at positions worked out from the
 * metrics. Errors are checked in the workspace console, which all tests share.
 */
#include "ui/shell/tb2.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/services/config.h"
#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/workspace/tb4_class.h"

namespace {

using selkar::tb2::html_to_text;
using selkar::tb2::TB2;
using trenka::sys::plugin_t;

struct html_case {
  const char* name;
  const char* html;
  const char* text;
};

// Each case gives the HTML and the exact text expected. Only lower-case tags without attributes
// are rewritten: paragraph and list tags become line breaks and a bullet, <br> becomes a newline,
// and bold, italic and emphasis tags vanish. Everything else is kept as written, including
// entities and percent signs.
const html_case html_cases[] = {
    {"paragraph with bold word", "<p>a <b>bold</b> word</p>", "\na bold word\n"},
    {"list of one item", "<ul><li>item</li></ul>", "\n\u2022 item\n\n"},
    {"line break, italics, emphasis", "one<br><i>two</i> <em>three</em>", "one\ntwo three"},
    {"upper-case and attribute tags stay", "<BR><B>x</B><p class=\"c\">y</p>", "<BR><B>x</B><p class=\"c\">y\n"},
    {"other tags and entities stay", "<h1>t</h1> &amp; <span>s</span>", "<h1>t</h1> &amp; <span>s</span>"},
    {"percent signs stay", "100% %s %d", "100% %s %d"},
    // <br> goes before <b>: removing the bold tag makes a <br> that stays.
    {"replacements run in order", "<<b>br>", "<br>"},
    {"empty", "", ""},
};

TEST(TB2, HtmlToTextTable) {
  for (const auto& c : html_cases) EXPECT_EQ(html_to_text(c.html), c.text) << c.name;
}

plugin_t plugin(std::string name, std::string path, std::string html = "") {
  plugin_t p;
  p.name = std::move(name);
  p.path = std::move(path);
  p.html = std::move(html);
  return p;
}

// The names and paths differ in case and folder, so the filter cases can tell a name match from a
// path match. Only alpha has a description.
std::vector<plugin_t> three_plugins() {
  return {plugin("alpha", "/plugins/alpha.so", "<b>A</b>"), plugin("Beta", "/plugins/beta_reader.so"),
          plugin("gamma", "/other/g.py")};
}

std::vector<std::string> names(const TB2& tab) {
  std::vector<std::string> out;
  for (const auto& row : tab.rows) out.push_back(row.name);
  return out;
}

struct filter_case {
  const char* search;
  std::vector<std::string> names;
};

TEST(TB2, FilterIsACaseSensitiveRegexOnNameElsePath) {
  // "ALP" matching nothing shows that the match is case-sensitive, and "^[ab]" leaving out Beta
  // shows it again. "a$" keeps all three because each name ends in a. An empty search keeps every
  // row in list order.
  const filter_case cases[] = {
      {"", {"alpha", "Beta", "gamma"}},
      {"alp", {"alpha"}},
      {"ALP", {}},
      {"reader", {"Beta"}},  // the path, not the name
      {"^/other", {"gamma"}},
      {"a$", {"alpha", "Beta", "gamma"}},
      {"^[ab]", {"alpha"}},
  };
  for (const auto& c : cases) {
    TB2 tab;
    tab.list = three_plugins;
    tab.search.text = c.search;
    tab.on_visible();
    EXPECT_EQ(names(tab), c.names) << c.search;
  }
}

TEST(TB2, ListedDescriptionsAreText) {
  TB2 tab;
  tab.list = three_plugins;
  tab.on_visible();
  ASSERT_EQ(tab.rows.size(), 3u);
  EXPECT_EQ(tab.rows[0].html, "A");
}

TEST(TB2, InvalidExpressionGivesAnEmptyListAndAConsoleError) {
  auto& console = selkar::tb4::workspace.console;
  console.clear();
  ombrix::test::LogCapture log;
  TB2 tab;
  tab.list = three_plugins;
  tab.search.text = "[";
  tab.on_visible();
  EXPECT_TRUE(tab.rows.empty());
  EXPECT_FALSE(console.text().empty());
  bool logged = false;
  // The error must reach the console as one of the messages the log capture saw, not as some other
  // text.
  for (const auto& m : log.messages()) logged = logged || console.text().find(m) != std::string::npos;
  EXPECT_TRUE(logged) << console.text();
}

TEST(TB2, DiscoveryFailureKeepsTheRowsBeforeIt) {
  TB2 tab;
  // The list function throws instead of returning, and on_visible has to leave rows empty and put
  // the exception's message in the console.
  tab.list = []() -> std::vector<plugin_t> { throw std::runtime_error("Plugins folder unreadable"); };
  tab.on_visible();
  EXPECT_TRUE(tab.rows.empty());
  EXPECT_NE(selkar::tb4::workspace.console.text().find("Plugins folder unreadable"), std::string::npos);
}

TEST(TB2, SelectedIsClampedAfterANarrowerSearch) {
  TB2 tab;
  tab.list = three_plugins;
  tab.on_visible();
  // Index 2 is the last of three rows. The search "alpha" leaves one row, so the only valid index
  // is 0.
  tab.selected = 2;
  tab.search.text = "alpha";
  tab.on_visible();
  EXPECT_EQ(tab.selected, 0u);
}

TEST(TB2, EnableWritesTheFileNameKeyThenFlips) {
  ombrix::test::LogCapture started;
  TB2 tab;
  tab.list = three_plugins;
  // The settings key is the file name of the plug-in's path, so toggling gamma at /other/g.py
  // writes plugins/g.py. The first toggle writes false and the second writes true, and each time
  // the row's flag matches the stored value.
  tab.on_visible();
  ASSERT_TRUE(tab.rows[2].enabled);
  tab.toggle_enabled(2);
  EXPECT_FALSE(tab.rows[2].enabled) << selkar::tb4::workspace.console.text();
  EXPECT_FALSE(static_cast<bool>(trenka::config::get("plugins", "g.py")));
  tab.toggle_enabled(2);
  EXPECT_TRUE(tab.rows[2].enabled);
  EXPECT_TRUE(static_cast<bool>(trenka::config::get("plugins", "g.py")));
}

TEST(TB2, FailedWriteLeavesTheSwitchAlone) {
  // A folder where the settings file should be: it can be neither read nor replaced.
  ombrix::test::LogCapture started;
  // The settings file under the test home is removed and a directory with a child is made in its
  // place, so the write done by a toggle fails.
  const auto config = ombrix::test::home() / ".ombrix" / "config.dat";
  std::filesystem::remove(config);
  std::filesystem::create_directories(config / "x");
  selkar::tb4::workspace.console.clear();
  TB2 tab;
  tab.list = three_plugins;
  tab.on_visible();
  tab.toggle_enabled(0);
  EXPECT_TRUE(tab.rows[0].enabled);
  EXPECT_NE(selkar::tb4::workspace.console.text().find("is a folder"), std::string::npos)
      << selkar::tb4::workspace.console.text();
}

// The tab drawn in a full window at the metrics' base sizes.
struct TabFrame {
  ombrix::test::HeadlessImGui imgui{true};
  TB2 tab;
  std::string text;  // what the last frame wrote, through ImGui's text log

  // Each frame draws a fixed 900 by 600 window at the origin with no decoration, so click
  // positions match the tab's layout. The log text is copied out before LogFinish ends the log.
  void frame() {
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(900, 600));
      ImGui::Begin("AppWindow", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::LogToBuffer();
      tab.draw(selkar::gfx::gto_t{0, 0, 0, 0, 900, 600, true});
      text = GImGui->LogBuffer.c_str();
      ImGui::LogFinish();
      ImGui::End();
    });
  }
  // A click takes three frames: the first moves the pointer so the item is hovered, the second
  // presses the button, and the third releases it, which is when ImGui reports the click.
  void click(float x, float y) {
    imgui.mouse_move(x, y);
    frame();
    imgui.mouse_button(0, true);
    frame();
    imgui.mouse_button(0, false);
    frame();
  }
};

// Top of the list's first row, on screen.
float first_row_y() { return selkar::metrics::header_height + selkar::metrics::plugin_row_height + 8; }

TEST(TB2, ClickingARowSelectsItAndTheEnableButtonFlipsIt) {
  ombrix::test::LogCapture started;
  TabFrame ui;
  ui.tab.list = three_plugins;
  ui.tab.on_visible();
  ui.frame();
  // One row's height plus the gap between rows; adding 20 to the second row's top lands inside row
  // 1.
  const float row_step = selkar::metrics::plugin_row_height + selkar::metrics::gap;
  ui.click(60, first_row_y() + row_step + 20);
  EXPECT_EQ(ui.tab.selected, 1u);
  EXPECT_TRUE(ui.tab.rows[1].enabled);

  // The enable button stands at the row's top right.
  const float list_right = selkar::metrics::pad + selkar::metrics::plugin_list_width - 2 * selkar::metrics::pad;
  // The point is 2 * pad + 6 left of the list's inner right edge and pad + 6 below the first row's
  // top, inside row 0's button.
  ui.click(list_right - 2 * selkar::metrics::pad - 6, first_row_y() + selkar::metrics::pad + 6);
  EXPECT_FALSE(ui.tab.rows[0].enabled);
  EXPECT_EQ(ui.tab.selected, 1u);  // the overlapped row took no click
  EXPECT_FALSE(static_cast<bool>(trenka::config::get("plugins", "alpha.so")));
}

TEST(TB2, DrawsWithoutRowsAndWithoutKeys) {
  TabFrame ui;
  ui.tab.list = [] { return std::vector<plugin_t>{}; };
  ui.tab.on_visible();
  ui.frame();  // an empty list and an empty details panel
  EXPECT_EQ(ui.text.find("Description"), std::string::npos);
  // The percent signs in the name, path and description must come out literally, so none of them
  // may be used as a format string.
  ui.tab.list = [] { return std::vector<plugin_t>{plugin("p%s%n", "/x/p%d.so", "50% <b>%n</b>")}; };
  ui.tab.on_visible();
  ui.tab.selected = 7;  // set past the rows: the details show the last row
  ui.frame();
  // "50% %n" is the description with its bold tags removed. With no config keys, the panel says
  // that no configuration is needed.
  for (const char* shown : {"p%s%n", "/x/p%d.so", "Description", "50% %n", "Configuration",
                            "This plugin requires no configuration.", "Enabled"}) {
    EXPECT_NE(ui.text.find(shown), std::string::npos) << shown << " in\n" << ui.text;
  }
}

TEST(TB2, DetailsListEveryKeyWithItsHint) {
  TabFrame ui;
  ui.tab.list = [] {
    auto p = plugin("reader", "/x/r.so");
    p.version = "1.2.3";
    p.author = "Q. Author";
    p.config_keys = {"Sample rate", "Folder"};
    p.config_hints = {"SAMPLES PER SECOND"};  // fewer hints than keys
    return std::vector<plugin_t>{p};
  };
  ui.tab.on_visible();
  ui.frame();
  const auto at = [&](const char* t) { return ui.text.find(t); };
  // The keys appear in their order, each followed by its hint if it has one; Folder has no hint
  // and still shows after the first key's hint.
  EXPECT_LT(at("Sample rate"), at("SAMPLES PER SECOND"));
  EXPECT_LT(at("SAMPLES PER SECOND"), at("Folder"));
  EXPECT_NE(at("1.2.3"), std::string::npos);
  EXPECT_NE(at("Q. Author"), std::string::npos);
  EXPECT_EQ(at("This plugin requires no configuration."), std::string::npos);
}

// A plug-in whose file was rewritten in place after it was loaded says so,
// whole, in its row under its path and in its details.
struct changed_case_t {
  const char* name;
  bool changed;
  std::size_t notes;  // times the note is drawn whole
  std::size_t paths;  // times the path is drawn
};

TEST(TB2, ARewrittenPluginSaysItChangedOnDisk) {
  const std::string note = "changed on disk: restart to use the new version";
  // A changed plug-in shows the note twice, once in the row and once in the details. In both cases
  // the path is drawn once.
  const changed_case_t cases[] = {
      {"unchanged", false, 0, 1},
      {"changed", true, 2, 1},
  };
  for (const auto& c : cases) {
    TabFrame ui;
    ui.tab.list = [&] {
      auto p = plugin("Counted reader", "/home/u/.ombrix/plugins/counted.so", "<p>reads .tst</p>");
      p.changed = c.changed;
      return std::vector<plugin_t>{p};
    };
    ui.tab.on_visible();
    ui.frame();
    const auto count = [&](const std::string& part) {
      std::size_t n = 0;
      for (auto at = ui.text.find(part); at != std::string::npos; at = ui.text.find(part, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(note), c.notes) << c.name << "\n" << ui.text;
    EXPECT_EQ(count("/home/u/.ombrix/plugins/counted.so"), c.paths) << c.name << "\n" << ui.text;
    // The rest of the row and the details stay.
    for (const char* shown : {"Counted reader", "Enabled", "Description", "reads .tst"}) {
      EXPECT_NE(ui.text.find(shown), std::string::npos) << c.name << ": " << shown << " in\n" << ui.text;
    }
  }
}

}  // namespace
