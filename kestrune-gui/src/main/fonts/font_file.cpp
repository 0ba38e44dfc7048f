#include "main/fonts/font_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// A private copy of the TrueType reader that ImGui builds its atlas with.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

namespace kestrune_gui {

namespace {

// Font files larger than this are not fonts we want to read whole.
constexpr std::uintmax_t max_font_file_size = 64u << 20;

struct ImGuiFree {
    void operator()(unsigned char* p) const { IM_FREE(p); }
};
using Bytes = std::unique_ptr<unsigned char, ImGuiFree>;

std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// Where the face's table directory starts, when the file has that face.
std::optional<std::size_t> face_offset(const unsigned char* d, std::size_t size, int index) {
    if (size < 12 || index < 0) return std::nullopt;
    if (std::memcmp(d, "ttcf", 4) == 0) {
        const std::uint32_t faces = be32(d + 8);
        if (std::uint32_t(index) >= faces || 12 + 4 * std::size_t(faces) > size) return std::nullopt;
        return be32(d + 12 + 4 * std::size_t(index));
    }
    if (index != 0) return std::nullopt;
    return 0;
}

// The reader trusts the table directory; a truncated file would send it past
// the end of the data.
bool tables_in_bounds(const unsigned char* d, std::size_t size, std::size_t offset) {
    if (offset > size || size - offset < 12) return false;
    const std::size_t tables = be16(d + offset + 4);
    if (tables == 0 || (size - offset - 12) / 16 < tables) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* record = d + offset + 12 + 16 * i;
        const std::size_t start = be32(record + 8), length = be32(record + 12);
        if (start > size || length > size - start) return false;
    }
    return true;
}

}  // namespace

struct FontFile::Data {
    Bytes bytes;
    int size = 0;
    int index = 0;
    std::string name;
    stbtt_fontinfo info{};
};

FontFile::FontFile(std::unique_ptr<Data> data) : data_(std::move(data)) {}
FontFile::FontFile(FontFile&&) noexcept = default;
FontFile& FontFile::operator=(FontFile&&) noexcept = default;
FontFile::~FontFile() = default;

std::optional<FontFile> FontFile::read(const FontFace& face) {
    std::error_code ec;
    const auto file_size = std::filesystem::file_size(face.file, ec);
    if (ec || file_size == 0 || file_size > max_font_file_size) return std::nullopt;
    std::ifstream in(face.file, std::ios::binary);
    if (!in) return std::nullopt;

    auto data = std::make_unique<Data>();
    data->size = static_cast<int>(file_size);
    data->index = face.index;
    data->name = face.file.filename().string();
    data->bytes.reset(static_cast<unsigned char*>(IM_ALLOC(data->size)));
    if (!in.read(reinterpret_cast<char*>(data->bytes.get()), data->size)) return std::nullopt;

    const unsigned char* d = data->bytes.get();
    const auto offset = face_offset(d, std::size_t(data->size), face.index);
    if (!offset || !tables_in_bounds(d, std::size_t(data->size), *offset)) return std::nullopt;
    // The same two calls ImGui makes when it builds the atlas.
    if (stbtt_GetFontOffsetForIndex(d, face.index) != static_cast<int>(*offset)) return std::nullopt;
    if (!stbtt_InitFont(&data->info, d, static_cast<int>(*offset))) return std::nullopt;
    return FontFile(std::move(data));
}

bool FontFile::has_glyph(char32_t c) const { return stbtt_FindGlyphIndex(&data_->info, int(c)) != 0; }

ImFont* FontFile::add_to(ImFontAtlas& atlas, float size_pixels, const ImFontConfig& config, const ImWchar* ranges) && {
    ImFontConfig cfg = config;
    cfg.FontData = data_->bytes.get();
    cfg.FontDataSize = data_->size;
    cfg.FontDataOwnedByAtlas = true;
    cfg.FontNo = data_->index;
    cfg.SizePixels = size_pixels;
    cfg.GlyphRanges = ranges;
    std::snprintf(cfg.Name, sizeof(cfg.Name), "%s, %.0fpx", data_->name.c_str(), size_pixels);
    ImFont* font = atlas.AddFont(&cfg);
    (void)data_->bytes.release();  // the atlas frees it
    return font;
}

}  // namespace kestrune_gui
