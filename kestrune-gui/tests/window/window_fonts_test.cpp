// The window's fonts: installed fonts checked before ImGui sees them, the
// window's emoji as glyphs, characters added to the atlas when text shows them
// and within its bounds whatever the text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/glyph_cells.hpp"
#include "main/fonts/window_fonts.hpp"
#include "window/window_test_harness.hpp"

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
        // A small atlas: what is not shown is not in it (the texture keeps
        // room for glyphs the text will ask for).
        EXPECT_LE(h.fonts().stats().glyphs, 1200);
        EXPECT_LE(h.fonts().stats().width * h.fonts().stats().height, 1024 * 1024 * int(scale * scale));
    }
}

TEST(WindowFonts, CharactersBeyondTheAtlasAreAddedOnceTheTextShowsThem) {
    WindowHarness h;
    GuiWithChannels g;
    const std::string armenian = "Բարեւ";      // in the text font, not in its first ranges
    const std::string nowhere = "\U0010FFFD";  // private use: no font has it
    g.report(wt::ToMain::OutputLine{armenian + " " + nowhere});
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{"����� �"}));
    EXPECT_TRUE(h.fonts().requests().pending());

    EXPECT_TRUE(h.add_glyphs()) << "glyphs added: the frames that show them follow at the full rate";
    EXPECT_FALSE(h.fonts().requests().pending());
    EXPECT_EQ(h.fonts().stats().extra_fonts, 1);
    EXPECT_EQ(h.fonts().stats().extra_glyphs, 5);
    EXPECT_EQ(h.fonts().stats().builds, 1) << "added without building the atlas again";
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{armenian + " �"}));
    // A character no font has is not asked for again.
    EXPECT_FALSE(h.fonts().requests().pending());
    EXPECT_FALSE(h.add_glyphs()) << "nothing left to fill in";
}

// Between two frames glyphs are added until the time is up, and always one:
// the rest come with the next frames.
TEST(WindowFonts, GlyphsComeAtLeastOneAFrameWithinTheTimeAllowed) {
    WindowHarness h;
    GuiWithChannels g;
    const std::string armenian = "Բարեւ";
    g.report(wt::ToMain::OutputLine{armenian});
    for (int added = 1; added <= 4; ++added) {
        h.frame(g.gui);
        EXPECT_TRUE(h.add_glyphs(std::chrono::microseconds(0))) << "still filling in";
        EXPECT_EQ(h.fonts().stats().extra_glyphs, added);
    }
    h.frame(g.gui);
    EXPECT_TRUE(h.add_glyphs(std::chrono::microseconds(0))) << "the last one";
    h.frame(g.gui);
    EXPECT_EQ(h.text_strings("central"), (std::vector<std::string>{armenian}));
    EXPECT_FALSE(h.fonts().requests().pending());
    EXPECT_FALSE(h.add_glyphs(std::chrono::microseconds(0))) << "all shown";
}

TEST(WindowFonts, CjkTextIsShownWhenTheSystemHasAFontForIt) {
    kg::FontFallback fallback;
    for (const char32_t c : U"中文日本語")
        if (c && !fallback.face_for(c)) GTEST_SKIP() << "no CJK font installed";
    WindowHarness h;
    GuiWithChannels g;
    g.report(wt::ToMain::OutputLine{"中文 日本語"});
    h.frame(g.gui);
    h.add_glyphs();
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
    for (const auto& [what, face] : bad) {
        EXPECT_FALSE(kg::FontFile::read(face)) << what;
        EXPECT_FALSE(kg::FontFile::map(face)) << what;
    }
    const auto mapped = kg::FontFile::map(*text);
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(mapped->has_glyph(U'A'));
    const auto a = mapped->draw(U'A', 15.0f, 64, 64);
    ASSERT_TRUE(a);
    EXPECT_GT(a->width * a->height, 0);
    EXPECT_LT(a->top, 0) << "above the baseline";
    EXPECT_GT(a->advance, 0.0f);
    EXPECT_FALSE(mapped->draw(U'A', 15.0f, 2, 2)) << "larger than the limits";
    EXPECT_FALSE(mapped->draw(U'\U0010FFFD', 15.0f, 64, 64));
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

// The whole atlas is built again only for a new content scale; characters
// the text asks for never make it so.
TEST(WindowFonts, RebuildsOnlyForANewScale) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    kg::WindowFonts fonts;
    fonts.build(io, 1.0f);
    EXPECT_FALSE(fonts.needs_build(1.0f));
    EXPECT_TRUE(fonts.needs_build(2.0f));
    fonts.requests().note("\xD4\xB1", *io.Fonts->Fonts[0]);  // U+0531, not among the start-up ranges
    EXPECT_TRUE(fonts.requests().pending());
    EXPECT_FALSE(fonts.needs_build(1.0f));
    fonts.add_missing_glyphs(*io.Fonts, [](const ImFontAtlas&, const kg::TexturePatch&) {});
    EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(0x0531), nullptr);
    EXPECT_EQ(fonts.stats().builds, 1);
    fonts.build(io, 2.0f);
    EXPECT_FALSE(fonts.needs_build(2.0f));
    EXPECT_EQ(fonts.stats().extra_glyphs, 0) << "a new scale starts without added glyphs";
    ImGui::DestroyContext(context);
}

// The grid of the texture area kept for added glyphs: a wide glyph takes
// neighbouring cells of one row; cells given back are taken again.
TEST(WindowFonts, GlyphCellsTakeRunsWithinARow) {
    kg::GlyphCells cells(4, 2, 10, 20);  // cells 0-3 on the first row, 4-7 on the second
    EXPECT_EQ(cells.take(3), 0);
    EXPECT_EQ(cells.take(2), 4) << "the first row has only one free cell left";
    EXPECT_EQ(cells.take(1), 6);
    EXPECT_EQ(cells.take(2), std::nullopt) << "cells 3 and 7 are free but on two rows";
    EXPECT_EQ(cells.take(5), std::nullopt);
    EXPECT_EQ(cells.take(1), 7);
    EXPECT_EQ(cells.take(1), 3);
    EXPECT_EQ(cells.take(1), std::nullopt);
    cells.give_back(0, 3);
    EXPECT_EQ(cells.take(3), 0);
    cells.give_back(4, 2);
    EXPECT_EQ(cells.take(2), 4);
    EXPECT_EQ(cells.x_of(6), 20);
    EXPECT_EQ(cells.y_of(6), 20);
}

std::string utf8(char32_t c) {
    char out[5] = {};
    ImTextCharToUtf8(out, c);
    return out;
}

// Line `i` of an edge printing CJK text: 30 ideographs never seen before.
std::string cjk_line(int i) {
    std::string line = "line " + std::to_string(i) + " ";
    for (int k = 0; k < 30; ++k) line += utf8(0x4E00 + char32_t(i * 30 + k));
    return line;
}

// 400 lines of CJK text from the edge, 12,000 characters, more than the
// atlas may hold: it stays within its bounds without ever being built again,
// holds only characters the window shows now, and the lines in view are
// drawn whole while the atlas is full.
TEST(WindowFonts, CjkFloodKeepsTheAtlasWithinItsBounds) {
    kg::FontFallback fallback;
    if (!fallback.face_for(0x4E00)) GTEST_SKIP() << "no CJK font installed";
    WindowHarness h;
    GuiWithChannels g;
    const kg::FontAtlasStats before = h.fonts().stats();
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const ImFont& font = *atlas.Fonts[0];
    // Where the window's own glyphs are drawn, and how.
    auto texels = [&](const ImFontGlyph& glyph) {
        std::vector<unsigned int> out;
        const auto width = static_cast<float>(atlas.TexWidth), height = static_cast<float>(atlas.TexHeight);
        for (int y = int(glyph.V0 * height); y < int(glyph.V1 * height); ++y)
            for (int x = int(glyph.U0 * width); x < int(glyph.U1 * width); ++x)
                out.push_back(atlas.TexPixelsRGBA32[y * atlas.TexWidth + x]);
        return out;
    };
    std::map<unsigned int, std::vector<unsigned int>> own;
    for (const ImFontGlyph& glyph : font.Glyphs)
        if (glyph.Visible) own[glyph.Codepoint] = texels(glyph);

    constexpr int lines = 400;
    for (int i = 0; i < lines + 5; ++i) {
        if (i < lines) g.report(wt::ToMain::OutputLine{cjk_line(i)});
        h.frame(g.gui);
        h.add_glyphs();
        EXPECT_LE(h.fonts().stats().extra_glyphs, kg::WindowFonts::max_extra_glyphs);
    }
    h.frame(g.gui);
    // Full, with the text in view asking for more: nothing more comes, so the
    // window may rest.
    EXPECT_TRUE(h.fonts().requests().pending());
    EXPECT_FALSE(h.add_glyphs());
    h.frame(g.gui);

    const kg::FontAtlasStats after = h.fonts().stats();
    EXPECT_EQ(after.builds, before.builds);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.extra_glyphs, kg::WindowFonts::max_extra_glyphs) << "full: the kept lines ask for more";
    EXPECT_LE(after.glyphs, before.glyphs + kg::WindowFonts::max_extra_glyphs);

    std::set<unsigned int> kept;
    for (const auto& line : g.gui.output_lines)
        for (const char* p = line.data(); p < line.data() + line.size();) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, line.data() + line.size());
            kept.insert(c);
        }
    for (const ImFontGlyph& glyph : font.Glyphs) {
        if (glyph.Codepoint < 0x4E00 || glyph.Codepoint > 0x9FFF) continue;  // not one of the lines' ideographs
        EXPECT_TRUE(kept.contains(glyph.Codepoint)) << std::hex << glyph.Codepoint << " is not shown now";
        if (glyph.Visible) {
            const auto t = texels(glyph);
            EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](unsigned int p) { return p >> IM_COL32_A_SHIFT & 0xFF; }))
                << std::hex << glyph.Codepoint << " has no pixels";
        }
    }
    for (const auto& [c, t] : own) {
        const ImFontGlyph* glyph = font.FindGlyphNoFallback(ImWchar(c));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(texels(*glyph), t) << std::hex << c << " was drawn over";
    }

    // The view is at the end of the output: the lines there read whole.
    std::vector<std::string> shown;
    for (const auto& t : h.text_strings("central"))
        if (t.starts_with("line ")) shown.push_back(t);
    ASSERT_GE(shown.size(), 30u);
    for (std::size_t k = 0; k < shown.size(); ++k) EXPECT_EQ(shown[k], cjk_line(lines - int(shown.size()) + int(k)));
}

}  // namespace
