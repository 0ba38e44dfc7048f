// The window's fonts: installed fonts checked before ImGui sees them, the
// window's emoji as glyphs, characters added to the atlas when text shows them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "main/fonts/font_fallback.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/window_fonts.hpp"
#include "window_test_harness.hpp"

namespace {

namespace kg = kestrune_gui;
namespace wt = kestrune_gui::worker_thread;
using kestrune_test::GuiWithChannels;
using kestrune_test::WindowHarness;

class ScratchDir {
public:
    ScratchDir() : path_(std::filesystem::temp_directory_path() / ("kestrune-fonts-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WindowFonts, TextFontWithTheWindowsEmojiAtTheContentScale) {
    for (const float scale : {1.0f, 2.0f}) {
        WindowHarness h(scale);
        const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        const ImFont* font = atlas.Fonts[0];
        EXPECT_EQ(std::string(atlas.ConfigData[0].Name).find("ProggyClean"), std::string::npos)
            << "a system text font, not the built-in one";
        EXPECT_FLOAT_EQ(font->FontSize, 15.0f * scale);
        for (const char32_t c : {U'A', U'é', U'Ж', U'Ω', U'\u274C', U'\U0001F4E2'})
            EXPECT_NE(font->FindGlyphNoFallback(ImWchar(c)), nullptr) << std::hex << unsigned(c);
        // A small atlas: what is not shown is not in it.
        EXPECT_LE(h.fonts().stats().glyphs, 1200);
        EXPECT_LE(h.fonts().stats().width * h.fonts().stats().height, 1024 * 1024 * int(scale * scale));
    }
}

TEST(WindowFonts, CharactersBeyondTheAtlasAreAddedOnceTheTextShowsThem) {
    WindowHarness h;
    GuiWithChannels g;
    const std::string armenian = "Բարեւ";  // in the text font, not in its first ranges
    const std::string nowhere = "\U0010FFFD";  // private use: no font has it
    g.report(wt::ToMain::OutputLine{armenian + " " + nowhere});
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{"����� �"}));
    EXPECT_TRUE(h.fonts().requests().pending());

    h.rebuild_fonts();
    EXPECT_FALSE(h.fonts().requests().pending());
    EXPECT_EQ(h.fonts().stats().extra_fonts, 1);
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{armenian + " �"}));
    // A character no font has is not asked for again.
    EXPECT_FALSE(h.fonts().requests().pending());
}

TEST(WindowFonts, CjkTextIsShownWhenTheSystemHasAFontForIt) {
    kg::FontFallback fallback;
    for (const char32_t c : U"中文日本語")
        if (c && !fallback.face_for(c)) GTEST_SKIP() << "no CJK font installed";
    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::OutputLine{"中文 日本語"});
    h.frame(g.gui);
    h.rebuild_fonts();
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{"中文 日本語"}));
}

TEST(WindowFonts, FontFilesAreCheckedBeforeImGuiReadsThem) {
    kg::FontFallback fallback;
    const auto text = fallback.text_face();
    ASSERT_TRUE(text);
    const auto real = kg::FontFile::read(*text);
    ASSERT_TRUE(real);
    EXPECT_TRUE(real->has_glyph(U'A'));
    EXPECT_FALSE(real->has_glyph(U'\U0010FFFD'));

    ScratchDir dir;
    const std::string bytes = read_bytes(text->file);
    const std::vector<std::pair<std::string, kg::FontFace>> bad = {
        {"missing", {dir.write("x", "") / "missing.ttf", 0}},
        {"empty", {dir.write("empty.ttf", ""), 0}},
        {"not a font", {dir.write("text.ttf", std::string(4096, 'x')), 0}},
        {"truncated", {dir.write("cut.ttf", bytes.substr(0, bytes.size() / 3)), 0}},
        {"header only", {dir.write("head.ttf", bytes.substr(0, 200)), 0}},
        {"no such face", {text->file, 1}},
        {"a folder", {dir.write("y", "").parent_path(), 0}},
    };
    for (const auto& [what, face] : bad) EXPECT_FALSE(kg::FontFile::read(face)) << what;
}

// Without any installed font the window still starts, with the built-in font.
// Run in a fresh process: fontconfig reads its configuration once.
TEST(WindowFontsDeathTest, NoInstalledFontsFallsBackToTheBuiltInFont) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    const auto conf = dir.write("fonts.conf", "<?xml version=\"1.0\"?><fontconfig></fontconfig>");
    EXPECT_EXIT(
        {
            ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
            WindowHarness h;
            GuiWithChannels g;
            g.report(wt::ToMain::UpdateInfoResult{std::nullopt});
            h.frame(g.gui);
            h.frame(g.gui);
            const bool builtin = std::string(ImGui::GetIO().Fonts->ConfigData[0].Name).starts_with("ProggyClean");
            const auto shown = h.text_strings("bottom");
            std::exit(builtin && shown.size() == 2 && shown[1] == "? fetching version failed" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// When the runner rebuilds the atlas: at once for a new content scale; for
// characters the text asked for, only once the last build is old enough, so
// that a stream of new text does not rebuild it every frame.
TEST(WindowFonts, RebuildsForANewScaleAtOnceAndForNewCharactersAfterAPause) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    kg::WindowFonts fonts;
    const auto t0 = std::chrono::steady_clock::now();
    fonts.build(io, 1.0f, t0);
    const auto wait = kg::WindowFonts::min_rebuild_interval;
    EXPECT_FALSE(fonts.needs_build(1.0f, t0 + 10 * wait));  // nothing new
    EXPECT_TRUE(fonts.needs_build(2.0f, t0));
    fonts.requests().note("\xD4\xB1", *io.Fonts->Fonts[0]);  // U+0531, not among the start-up ranges
    EXPECT_FALSE(fonts.needs_build(1.0f, t0 + wait / 2));
    EXPECT_TRUE(fonts.needs_build(1.0f, t0 + wait));
    fonts.build(io, 1.0f, t0 + wait);
    EXPECT_FALSE(fonts.needs_build(1.0f, t0 + 10 * wait));  // asked for once, built once
    ImGui::DestroyContext(context);
}

}  // namespace
