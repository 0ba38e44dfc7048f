// The runner's fonts on Windows: Segoe UI from %WINDIR%\Fonts with the
// window's emoji merged in from an emoji font, missing or unreadable files
// skipped, the built-in font as the last fallback. A test Windows folder holds
// stand-ins under the Windows names (free fonts of the build machine).
#include <windows.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/system/load_fonts.hpp"

namespace {

// Host fonts as the Windows side sees them (Wine maps the host's / to Z:).
std::wstring host_path(const char* path) {
    std::wstring out = L"Z:";
    for (const char* p = path; *p; ++p) out += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return out;
}

// What put() places under a Windows font name: a usable text or emoji font, 5000 equal bytes, or
// the first 4096 bytes of the text font.
enum class Stand { TextFont, EmojiFont, Garbage, Truncated };

// Points WINDIR at a private folder for the length of a test, so that load_fonts finds just the
// files put() has placed there. The variable belongs to the whole process and is restored in
// TearDown.
class WindowsFonts : public ::testing::Test {
protected:
    void SetUp() override {
        text_font_ = host_path(KESTRUNE_TEST_TEXT_FONT);
        emoji_font_ = host_path(KESTRUNE_TEST_EMOJI_FONT);
        // Checked before windows_ is filled in. GoogleTest runs TearDown after a skip or failure
        // here too, and an empty windows_ tells it that there is nothing to undo.
        if (GetFileAttributesW(text_font_.c_str()) == INVALID_FILE_ATTRIBUTES ||
            GetFileAttributesW(emoji_font_.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (std::getenv("KESTRUNE_TEST_NO_SKIP")) FAIL() << "the build machine's fonts are not reachable";
            GTEST_SKIP() << "the build machine's fonts are not reachable from here";
        }
        wchar_t tmp[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
        windows_ = std::wstring(tmp, n) + L"kestrune-windir-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(windows_.c_str(), nullptr);
        CreateDirectoryW((windows_ + L"\\Fonts").c_str(), nullptr);
        wchar_t saved[4096];
        const DWORD s = GetEnvironmentVariableW(L"WINDIR", saved, 4096);
        // The result is 0 for an unset variable and the needed size for a value that does not fit.
        // In both cases saved_windir_ stays empty, and TearDown then removes the variable.
        if (s > 0 && s < 4096) saved_windir_ = std::wstring(saved, s);
        SetEnvironmentVariableW(L"WINDIR", windows_.c_str());
        // load() reaches the font atlas through ImGui::GetIO, which needs a current context.
        ImGui::CreateContext();
    }
    void TearDown() override {
        if (windows_.empty()) return;
        ImGui::DestroyContext();
        SetEnvironmentVariableW(L"WINDIR", saved_windir_ ? saved_windir_->c_str() : nullptr);
        // RemoveDirectoryW takes only empty folders, so the files go first, then Fonts, then its
        // parent.
        for (const wchar_t* f : {L"segoeui.ttf", L"seguiemj.ttf", L"seguisym.ttf"})
            DeleteFileW((windows_ + L"\\Fonts\\" + f).c_str());
        RemoveDirectoryW((windows_ + L"\\Fonts").c_str());
        RemoveDirectoryW(windows_.c_str());
    }

    // A failed ASSERT_TRUE in here marks the test as failed but returns only from put(); the
    // calling test goes on.
    void put(const wchar_t* name, Stand stand) {
        const std::wstring target = windows_ + L"\\Fonts\\" + name;
        switch (stand) {
            case Stand::TextFont: ASSERT_TRUE(CopyFileW(text_font_.c_str(), target.c_str(), FALSE)); return;
            case Stand::EmojiFont: ASSERT_TRUE(CopyFileW(emoji_font_.c_str(), target.c_str(), FALSE)); return;
            case Stand::Garbage: write(target, std::string(5000, '\x5a')); return;
            case Stand::Truncated: {
                // The real header and table directory, the tables cut off.
                const HANDLE h =
                    CreateFileW(text_font_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                std::string head(4096, '\0');
                DWORD got = 0;
                ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
                CloseHandle(h);
                // A font shorter than 4096 bytes is kept at its real length, without trailing
                // zeros.
                head.resize(got);
                write(target, head);
                return;
            }
        }
    }
    static void write(const std::wstring& path, const std::string& bytes) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
    }

    std::wstring windows_;

private:
    std::wstring text_font_, emoji_font_;
    std::optional<std::wstring> saved_windir_;
};

struct Loaded {
    std::vector<std::string> sources;  // the font files merged into the one font
    bool built;
    bool latin, cross_mark, loudspeaker;
    float size;
};

// Loads the fonts as they would be at this window scale and reports what ended up in the atlas.
// The glyph flags stay false and the size 0 unless the atlas builds with exactly one font.
Loaded load(float scale) {
    ImGuiIO& io = ImGui::GetIO();
    // The atlas lives as long as the test's context, so without this the fonts of an earlier load
    // would be listed again.
    io.Fonts->Clear();
    kestrune_gui::FontFallback fallback;
    kestrune_gui::load_fonts(io, scale, fallback);
    Loaded l{};
    // One entry for each source, in the order of loading, with names such as "segoeui.ttf, 15px".
    // Merged sources add entries here but no further ImFont.
    for (const auto& config : io.Fonts->ConfigData) l.sources.emplace_back(config.Name);
    l.built = io.Fonts->Build();
    if (l.built && io.Fonts->Fonts.Size == 1) {
        const ImFont* font = io.Fonts->Fonts[0];
        // The NoFallback lookup returns null for a missing glyph; the ordinary one would hand back
        // the replacement glyph and hide the gap.
        l.latin = font->FindGlyphNoFallback(0x00E4) != nullptr;
        l.cross_mark = font->FindGlyphNoFallback(0x274C) != nullptr;
        l.loudspeaker = font->FindGlyphNoFallback(0x1F4E2) != nullptr;
        l.size = font->FontSize;
    }
    return l;
}

TEST_F(WindowsFonts, TextAndEmojiFontsFromTheWindowsFolderOrTheBuiltInFont) {
    struct Case {
        const char* what;
        std::vector<std::pair<const wchar_t*, Stand>> files;
        std::vector<std::string> sources;
        bool emoji;
    };
    // With both emoji fonts usable only seguiemj.ttf is merged; seguisym.ttf gets its turn when
    // seguiemj.ttf lacks the glyphs. The expected sources are in loading order, text font first.
    const std::vector<Case> cases{
        {"empty fonts folder", {}, {"ProggyClean.ttf, 13px"}, false},
        {"text font only", {{L"segoeui.ttf", Stand::TextFont}}, {"segoeui.ttf, 15px"}, false},
        {"text and emoji font",
         {{L"segoeui.ttf", Stand::TextFont}, {L"seguiemj.ttf", Stand::EmojiFont}, {L"seguisym.ttf", Stand::EmojiFont}},
         {"segoeui.ttf, 15px", "seguiemj.ttf, 15px"},
         true},
        {"emoji font without the window's emoji, symbol font with them",
         {{L"segoeui.ttf", Stand::TextFont}, {L"seguiemj.ttf", Stand::TextFont}, {L"seguisym.ttf", Stand::EmojiFont}},
         {"segoeui.ttf, 15px", "seguisym.ttf, 15px"},
         true},
        {"unreadable text font: built-in font with emoji",
         {{L"segoeui.ttf", Stand::Garbage}, {L"seguiemj.ttf", Stand::EmojiFont}},
         {"ProggyClean.ttf, 13px", "seguiemj.ttf, 15px"},
         true},
        {"cut-off files",
         {{L"segoeui.ttf", Stand::Truncated}, {L"seguiemj.ttf", Stand::Truncated}},
         {"ProggyClean.ttf, 13px"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the files of the previous case, which would otherwise still be found.
        for (const wchar_t* f : {L"segoeui.ttf", L"seguiemj.ttf", L"seguisym.ttf"})
            DeleteFileW((windows_ + L"\\Fonts\\" + f).c_str());
        for (const auto& [name, stand] : c.files) put(name, stand);
        const Loaded l = load(1.0f);
        EXPECT_EQ(l.sources, c.sources);
        ASSERT_TRUE(l.built);
        EXPECT_EQ(l.cross_mark, c.emoji);
        EXPECT_EQ(l.loudspeaker, c.emoji);
        // The first source sets the size of the merged font: the built-in font stays at 13 even
        // where an emoji font is merged in at 15px.
        EXPECT_EQ(l.size, c.sources.front().rfind("ProggyClean", 0) == 0 ? 13.0f : kestrune_gui::font_size_points);
    }
}

TEST_F(WindowsFonts, SizeFollowsTheWindowScale) {
    // The folder is still empty, so this is the built-in font at 13 * 2 = 26 pixels. The files put
    // in below give 15 * 2 = 30.
    const Loaded builtin = load(2.0f);
    EXPECT_EQ(builtin.sources, std::vector<std::string>{"ProggyClean.ttf, 26px"});
    put(L"segoeui.ttf", Stand::TextFont);
    put(L"seguiemj.ttf", Stand::EmojiFont);
    const Loaded l = load(2.0f);
    EXPECT_EQ(l.sources, (std::vector<std::string>{"segoeui.ttf, 30px", "seguiemj.ttf, 30px"}));
    ASSERT_TRUE(l.built);
    EXPECT_EQ(l.size, 30.0f);
    EXPECT_TRUE(l.latin);
    EXPECT_TRUE(l.loudspeaker);
}

}  // namespace
