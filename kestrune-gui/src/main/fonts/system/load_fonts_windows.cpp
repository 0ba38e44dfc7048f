// The fonts Windows ships, from %WINDIR%\Fonts: Segoe UI for text, the
// window's emoji from Segoe UI Emoji or Segoe UI Symbol.
#include <windows.h>

#include <imgui.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/font_file.hpp"
#include "main/fonts/font_ranges.hpp"
#include "main/fonts/system/load_fonts.hpp"

namespace kestrune_gui {

namespace {

using namespace font_ranges;

constexpr const wchar_t* text_font = L"segoeui.ttf";
constexpr const wchar_t* emoji_fonts[] = {L"seguiemj.ttf", L"seguisym.ttf"};

// %WINDIR%\Fonts, else the Fonts folder of the system's Windows folder.
std::filesystem::path fonts_folder() {
    std::wstring dir(MAX_PATH, L'\0');
    DWORD n = GetEnvironmentVariableW(L"WINDIR", dir.data(), static_cast<DWORD>(dir.size()));
    if (n >= dir.size()) {
        dir.resize(n);
        n = GetEnvironmentVariableW(L"WINDIR", dir.data(), static_cast<DWORD>(dir.size()));
    }
    if (n == 0 || n >= dir.size()) {
        dir.assign(MAX_PATH, L'\0');
        n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
        if (n == 0 || n >= dir.size()) return {};
    }
    dir.resize(n);
    return std::filesystem::path(dir) / L"Fonts";
}

std::optional<FontFile> read(const std::filesystem::path& folder, const wchar_t* name) {
    if (folder.empty()) return std::nullopt;
    return FontFile::read(FontFace{folder / name, 0});
}

}  // namespace

// The fonts are known by name here: the fallback is not needed.
void load_fonts(ImGuiIO& io, float scale, FontFallback&) {
    const float size = std::round(font_size_points * scale);
    const auto folder = fonts_folder();

    bool need_cross_mark = true, need_loudspeaker = true;
    ImFont* text = nullptr;
    if (auto file = read(folder, text_font); file && file->has_glyph('A')) {
        need_cross_mark = !file->has_glyph(cross_mark);
        need_loudspeaker = !file->has_glyph(loudspeaker);
        text = std::move(*file).add_to(*io.Fonts, size, ImFontConfig(), font_ranges::text);
    }
    if (!text) {
        ImFontConfig builtin;
        builtin.SizePixels = std::round(13.0f * scale);
        text = io.Fonts->AddFontDefault(&builtin);
    }

    // Each emoji the text font lacks, from the first emoji font that has it.
    for (const wchar_t* name : emoji_fonts) {
        if (!need_cross_mark && !need_loudspeaker) break;
        auto file = read(folder, name);
        if (!file) continue;
        const bool cross = need_cross_mark && file->has_glyph(cross_mark);
        const bool speaker = need_loudspeaker && file->has_glyph(loudspeaker);
        if (!cross && !speaker) continue;
        ImFontConfig merged;
        merged.MergeMode = true;
        merged.DstFont = text;
        std::move(*file).add_to(*io.Fonts, size, merged,
                                cross && speaker ? both_emoji
                                : cross          ? cross_mark_only
                                                 : loudspeaker_only);
        need_cross_mark = need_cross_mark && !cross;
        need_loudspeaker = need_loudspeaker && !speaker;
    }
}

}  // namespace kestrune_gui
