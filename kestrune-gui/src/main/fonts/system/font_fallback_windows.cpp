// Fonts found among the system fonts that Windows ships, in the Fonts folder.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "main/fonts/system/font_fallback.hpp"
#include "main/fonts/font_file.hpp"

namespace kestrune_gui {

namespace {

// Text first, then symbols and emoji, then the scripts of other languages.
constexpr std::array candidates = {
    L"segoeui.ttf", L"seguisym.ttf", L"seguiemj.ttf", L"msyh.ttc",    L"msjh.ttc",   L"YuGothR.ttc",
    L"meiryo.ttc",  L"msgothic.ttc", L"malgun.ttf",   L"Nirmala.ttf", L"ebrima.ttf", L"tahoma.ttf",
};

std::filesystem::path fonts_folder() {
    std::wstring dir(MAX_PATH, L'\0');
    const UINT n = GetWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    if (n == 0 || n >= dir.size()) return {};
    dir.resize(n);
    return std::filesystem::path(dir) / L"Fonts";
}

}  // namespace

struct FontFallback::Impl {
    struct Candidate {
        FontFace face;
        bool tried = false;
        std::optional<FontFile> file;
    };
    std::vector<Candidate> list;

    Impl() {
        const auto folder = fonts_folder();
        if (folder.empty()) return;
        for (const wchar_t* name : candidates)
            list.push_back(Candidate{.face = FontFace{folder / name, 0}, .tried = false, .file = std::nullopt});
    }

    const std::optional<FontFile>& open(Candidate& c) {
        if (!c.tried) {
            c.tried = true;
            c.file = FontFile::map(c.face);  // mapped: a large font costs little to keep
        }
        return c.file;
    }
};

FontFallback::FontFallback() : impl_(std::make_unique<Impl>()) {}
FontFallback::~FontFallback() = default;

std::optional<FontFace> FontFallback::text_face() { return face_for('A'); }

std::optional<FontFace> FontFallback::face_for(char32_t c) {
    for (auto& candidate : impl_->list) {
        const auto& file = impl_->open(candidate);
        if (file && file->has_glyph(c)) return candidate.face;
    }
    return std::nullopt;
}

}  // namespace kestrune_gui
