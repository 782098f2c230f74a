/*
 * Checks the font maps that Fonts builds per family and size: glyph coverage, atlas order and
 * names, new sizes added when the DPI changes, sizes pushed before a build, and how unreadable or
 * missing font files are handled. The fixture saves the static font paths and icon data before
 * each test and restores them afterwards, along with 96-DPI metrics. set_dpi must be followed by
 * metrics::update before Fonts::build sees the new sizes.
 */
#include "ui/shell/fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/imgui_headless.h"
#include "tests/support/temp_home.h"
#include "ui/shell/imgui_compat.h"
#include "ui/shell/metrics.h"
#include "ui/shell/platform.h"

namespace {

using ombrix::test::HeadlessImGui;
using ombrix::test::LogCapture;
using selkar::Fonts;
namespace metrics = selkar::metrics;

// Restores the injectable parts and the 96-DPI metrics after each test.
class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_dpi(96); }
  void TearDown() override {
    Fonts::mono_file = mono_;
    Fonts::text_file = text_;
    Fonts::icon_data = icons_;
    set_dpi(96);
  }
  static void set_dpi(unsigned dpi) {
    // The scale is relative to 96 DPI, so 144 gives 1.5.
    selkar::Platform::dpi_scale = dpi / 96.0;
    metrics::update();
  }
  // Member initialisers run when the fixture is constructed, before any test changes these
  // statics, so TearDown restores the values from before the test.
  const std::string mono_ = Fonts::mono_file;
  const std::string text_ = Fonts::text_file;
  const std::span<const unsigned char> icons_ = Fonts::icon_data;
};

constexpr unsigned delete_char = 0x7F;
constexpr unsigned last_c1_control = 0x9F;

// Every code point of the ranges, less the control characters (no font draws them).
std::vector<ImWchar> code_points(const ImWchar* ranges) {
  std::vector<ImWchar> out;
  // Ranges are inclusive pairs in a list that ends at 0.
  for (; ranges[0] != 0; ranges += 2) {
    for (unsigned c = ranges[0]; c <= ranges[1]; ++c) {
      // Code points from 0x7F to 0x9F are skipped.
      if (c < delete_char || c > last_c1_control) out.push_back(static_cast<ImWchar>(c));
    }
  }
  return out;
}

TEST_F(FontsTest, EveryListedCodePointHasItsOwnGlyph) {
  HeadlessImGui imgui;
  const auto text_points = code_points(Fonts::text_ranges());
  const auto icon_points = code_points(Fonts::icon_ranges());
  EXPECT_EQ(text_points.size(), 224u - 33 + 1 + 1 + 1 + 1 + 8);
  EXPECT_EQ(icon_points.size(), 113u);
  for (int family : {Fonts::mono, Fonts::text}) {
    ASSERT_FALSE(Fonts::maps[family].empty());
    for (const auto& [size, font] : Fonts::maps[family]) {
      ASSERT_NE(font, nullptr);
      for (ImWchar c : text_points)
        EXPECT_TRUE(selkar::compat::font_has_glyph(font, c)) << family << " U+" << std::hex << c;
    }
  }
  // Icons are built at exactly two sizes at 96 DPI.
  ASSERT_EQ(Fonts::maps[Fonts::icons].size(), 2u);
  for (const auto& [size, font] : Fonts::maps[Fonts::icons]) {
    ASSERT_NE(font, nullptr);
    for (ImWchar c : icon_points) EXPECT_TRUE(selkar::compat::font_has_glyph(font, c)) << "U+" << std::hex << c;
    // Nothing outside the ranges: a missing icon would show the fallback.
    EXPECT_FALSE(selkar::compat::font_has_glyph(font, 0xE864));
  }
}

TEST_F(FontsTest, TheFirstFontIsMonospaceAtTheLargeSizeAndNamedByFileAndSize) {
  HeadlessImGui imgui;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // Seven text and mono fonts plus the two icon sizes; without icon data the atlas holds 7.
  ASSERT_EQ(atlas->Fonts.Size, 9);
  EXPECT_EQ(atlas->Fonts[0], Fonts::maps[Fonts::mono].at(18.0f));
  // Each font is named by its file's base name and its pixel size.
  EXPECT_STREQ(atlas->Fonts[0]->ConfigData->Name, "DejaVuSansMono.ttf, 18px");
  EXPECT_STREQ(Fonts::maps[Fonts::text].at(32.0f)->ConfigData->Name, "DejaVuSans.ttf, 32px");
  EXPECT_TRUE(atlas->IsBuilt());
}

TEST_F(FontsTest, NewDpiAddsSizesAndGoingBackAddsNothing) {
  HeadlessImGui imgui;
  // build returns false when no new size needs loading.
  EXPECT_FALSE(Fonts::build());
  // At a scale of 1.5, 15 becomes 22.5 and is rounded to 23, 18 becomes 27, and 19 becomes 28.5
  // and is rounded to 29.
  set_dpi(144);
  EXPECT_TRUE(Fonts::build());
  EXPECT_TRUE(Fonts::maps[Fonts::text].contains(23.0f));
  EXPECT_TRUE(Fonts::maps[Fonts::mono].contains(27.0f));
  EXPECT_TRUE(Fonts::maps[Fonts::icons].contains(29.0f));
  // 96-DPI sizes stay.
  EXPECT_TRUE(Fonts::maps[Fonts::text].contains(15.0f));
  const int fonts = ImGui::GetIO().Fonts->Fonts.Size;
  set_dpi(96);
  // Going back to sizes that are already loaded adds no fonts to the atlas.
  EXPECT_FALSE(Fonts::build());
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, fonts);
}

TEST_F(FontsTest, ASizePushedBeforeBuildIsLoadedByIt) {
  HeadlessImGui imgui(false);
  imgui.frame([] {});  // an atlas with ImGui's default font only
  imgui.frame([] {
    // Pushing a size that is not loaded yet records it in the map with a null font, for the next
    // build to load.
    Fonts::push(Fonts::text, 40.0f);
    Fonts::push(Fonts::text, metrics::font_text);
    ImGui::PopFont();
    ImGui::PopFont();
  });
  EXPECT_EQ(Fonts::maps[Fonts::text].at(40.0f), nullptr);
  EXPECT_TRUE(Fonts::build());
  ASSERT_NE(Fonts::maps[Fonts::text].at(40.0f), nullptr);
  ASSERT_NE(Fonts::maps[Fonts::text].at(15.0f), nullptr);
  imgui.frame([] {
    Fonts::push(Fonts::text, 40.0f);
    EXPECT_EQ(ImGui::GetFont(), Fonts::maps[Fonts::text].at(40.0f));
    EXPECT_EQ(ImGui::GetFontSize(), 40.0f);
    ImGui::PopFont();
  });
}

TEST_F(FontsTest, LoadOfAKnownSizeChangesNothing) {
  HeadlessImGui imgui;
  ImFont* before = Fonts::maps[Fonts::text].at(15.0f);
  // Loading a size that is already in the map returns false and keeps the existing font.
  EXPECT_FALSE(Fonts::load(Fonts::text, 15.0f, Fonts::text_file));
  EXPECT_FALSE(Fonts::load(Fonts::icons, 19.0f, {}));
  EXPECT_EQ(Fonts::maps[Fonts::text].at(15.0f), before);
}

struct unreadable_case {
  const char* name;
  const char* content;  // null: a folder in place of the file
};

const unreadable_case unreadable_cases[] = {
    {"folder", nullptr},
    {"not_a_font", "this is not a TrueType file"},
    {"empty", ""},
    {"truncated_header", "OTTO\x01\x02"},
};

class UnreadableFont : public FontsTest, public ::testing::WithParamInterface<unreadable_case> {};

TEST_P(UnreadableFont, GivesANullFontALogLineAndTheDefaultFontOnPush) {
  const auto& c = GetParam();
  LogCapture log;
  const auto path = ombrix::test::home() / "bad.ttf";
  if (c.content == nullptr) {
    std::filesystem::create_directories(path);
  } else {
    ombrix::test::write_file(path, c.content);
  }
  Fonts::text_file = path.string();
  HeadlessImGui imgui;
  ASSERT_TRUE(Fonts::maps[Fonts::text].contains(15.0f));
  // A failed size stays in the map with a null font; the mono family is unaffected.
  EXPECT_EQ(Fonts::maps[Fonts::text].at(15.0f), nullptr);
  EXPECT_NE(Fonts::maps[Fonts::mono].at(15.0f), nullptr);
  // Five failures, one for each text size tried with the bad file.
  EXPECT_EQ(log.count("Could not load font file!"), 5);
  // A failed size is not tried again.
  EXPECT_FALSE(Fonts::load(Fonts::text, 15.0f, Fonts::text_file));
  imgui.frame([] {
    Fonts::push(Fonts::text, 15.0f);
    // A null font is pushed as the atlas's first font.
    EXPECT_EQ(ImGui::GetFont(), ImGui::GetIO().Fonts->Fonts[0]);
    ImGui::PopFont();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableFont, ::testing::ValuesIn(unreadable_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FontsTest, MissingIconDataLogsAndAddsNoIconFont) {
  LogCapture log;
  // An empty span means there is no icon resource to load.
  Fonts::icon_data = {};
  HeadlessImGui imgui;
  EXPECT_TRUE(Fonts::maps[Fonts::icons].empty());
  // There is one error for each of the two icon sizes, and no icon font is added.
  EXPECT_EQ(log.count("Error loading font from resource"), 2);
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 7);
}

struct missing_case {
  const char* name;
  bool mono_missing;
  bool text_missing;
  const char* named;  // which file the message names
};

const missing_case missing_cases[] = {
    {"mono", true, false, "mono"},
    {"text", false, true, "text"},
    {"both_names_the_first", true, true, "mono"},
};

class MissingFont : public FontsTest, public ::testing::WithParamInterface<missing_case> {};

TEST_P(MissingFont, InitializeFailsNamingThePath) {
  const auto& c = GetParam();
  const auto dir = ombrix::test::scratch_dir("fonts");
  if (c.mono_missing) Fonts::mono_file = (dir / "mono.ttf").string();
  if (c.text_missing) Fonts::text_file = (dir / "text.ttf").string();
  // When both files are missing, the mono path is the one named, so the mono file is checked
  // first.
  const std::string named = std::string(c.named) == "mono" ? Fonts::mono_file : Fonts::text_file;
  try {
    Fonts::initialize();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Required system font is missing: " + named);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingFont, ::testing::ValuesIn(missing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// This passes only where the default font files exist on the machine running the tests.
TEST_F(FontsTest, PresentSystemFontsPassTheCheck) { EXPECT_NO_THROW(Fonts::initialize()); }

}  // namespace
