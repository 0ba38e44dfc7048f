/*
 * Loads one face of a font file, from a heap copy or a mapping, to look up glyphs, draw them as
 * coverage bitmaps or hand the font to an ImGui atlas. Both read and map fill a Data and pass it
 * to check, which bounds the tables before stb_truetype parses them. The resulting info points
 * into the file's bytes, so Data keeps the two together. add_to comes last, because the atlas then
 * takes over the heap bytes.
 */
#include "main/fonts/font_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

// A private copy of the TrueType reader that ImGui builds its atlas with.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

#include "main/fonts/system/mapped_file.hpp"

namespace kestrune_gui {

namespace {

// Font files larger than this are not fonts we want to read whole.
constexpr std::uintmax_t max_font_file_size = 64u << 20;

struct ImGuiFree {
    void operator()(unsigned char* p) const { IM_FREE(p); }
};
using Bytes = std::unique_ptr<unsigned char, ImGuiFree>;

// The bytes are widened before the shift, as 0x80 or more shifted by 24 would overflow an int. 00
// 01 00 00 gives 65536.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint16_t be16(const unsigned char* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// Where the face's table directory starts, when the file has that face.
std::optional<std::size_t> face_offset(const unsigned char* d, std::size_t size, int index) {
    if (size < 12 || index < 0) return std::nullopt;
    if (std::memcmp(d, "ttcf", 4) == 0) {
        const std::uint32_t faces = be32(d + 8);
        // A collection of 2 faces needs 12 + 8 = 20 bytes of header; the offset of face 1 is then
        // at byte 16.
        if (std::uint32_t(index) >= faces || 12 + 4 * std::size_t(faces) > size) return std::nullopt;
        return be32(d + 12 + 4 * std::size_t(index));
    }
    // A file that is not a collection has just face 0, starting at its first byte.
    if (index != 0) return std::nullopt;
    return 0;
}

// The reader trusts the table directory; a truncated file would send it past
// the end of the data.
bool tables_in_bounds(const unsigned char* d, std::size_t size, std::size_t offset) {
    if (offset > size || size - offset < 12) return false;
    const std::size_t tables = be16(d + offset + 4);
    // Dividing the room that is left avoids an overflowing product: 100 bytes at offset 0 hold at
    // most (100 - 12) / 16 = 5 records.
    if (tables == 0 || (size - offset - 12) / 16 < tables) return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const unsigned char* record = d + offset + 12 + 16 * i;
        const std::size_t start = be32(record + 8), length = be32(record + 12);
        // Table offsets count from the start of the file, even within a collection. Subtracting
        // after the first test cannot wrap, whereas start + length could where size_t has 32 bits.
        if (start > size || length > size - start) return false;
    }
    return true;
}

}  // namespace

// Lives on the heap, so moving a FontFile leaves info and its pointer into the bytes valid.
struct FontFile::Data {
    Bytes bytes;                       // read: ours until the atlas takes them
    std::optional<MappedFile> mapped;  // or mapped
    // The start of the file's bytes, whichever of the two members above holds them.
    const unsigned char* begin = nullptr;
    int size = 0;
    int index = 0;
    std::string name;
    stbtt_fontinfo info{};
};

FontFile::FontFile(std::unique_ptr<Data> data) : data_(std::move(data)) {}
FontFile::FontFile(FontFile&&) noexcept = default;
FontFile& FontFile::operator=(FontFile&&) noexcept = default;
// Defaulted here, where Data is complete, because unique_ptr needs the full type to delete it.
FontFile::~FontFile() = default;

std::optional<FontFile> FontFile::read(const FontFace& face) {
    std::error_code ec;
    const auto file_size = std::filesystem::file_size(face.file, ec);
    // The upper limit also keeps the size within an int, which stb_truetype and ImGui take.
    if (ec || file_size == 0 || file_size > max_font_file_size) return std::nullopt;
    std::ifstream in(face.file, std::ios::binary);
    if (!in) return std::nullopt;

    auto data = std::make_unique<Data>();
    data->size = static_cast<int>(file_size);
    data->index = face.index;
    data->name = face.file.filename().string();
    // Allocated with ImGui's allocator because the atlas later frees this block with the matching
    // call.
    data->bytes.reset(static_cast<unsigned char*>(IM_ALLOC(data->size)));
    // A file that has shrunk since its size was taken fails here.
    if (!in.read(reinterpret_cast<char*>(data->bytes.get()), data->size)) return std::nullopt;
    data->begin = data->bytes.get();
    return check(std::move(data));
}

std::optional<FontFile> FontFile::map(const FontFace& face) {
    auto mapped = MappedFile::open(face.file, max_font_file_size);
    if (!mapped) return std::nullopt;
    auto data = std::make_unique<Data>();
    data->begin = mapped->data();
    data->size = static_cast<int>(mapped->size());
    // begin was taken before this move, so it relies on the mapping staying at the same address.
    data->mapped = std::move(mapped);
    data->index = face.index;
    data->name = face.file.filename().string();
    return check(std::move(data));
}

std::optional<FontFile> FontFile::check(std::unique_ptr<Data> data) {
    const unsigned char* d = data->begin;
    const auto offset = face_offset(d, std::size_t(data->size), data->index);
    // Must come before the stb_truetype calls below, which do not check table bounds themselves.
    if (!offset || !tables_in_bounds(d, std::size_t(data->size), *offset)) return std::nullopt;
    // The same two calls ImGui makes when it builds the atlas.
    if (stbtt_GetFontOffsetForIndex(d, data->index) != static_cast<int>(*offset)) return std::nullopt;
    if (!stbtt_InitFont(&data->info, d, static_cast<int>(*offset))) return std::nullopt;
    return FontFile(std::move(data));
}

bool FontFile::has_glyph(char32_t c) const { return stbtt_FindGlyphIndex(&data_->info, int(c)) != 0; }

std::optional<GlyphBitmap> FontFile::draw(char32_t c, float pixel_height, int max_width, int max_height) const {
    const int glyph = stbtt_FindGlyphIndex(&data_->info, int(c));
    // Glyph 0 stands for a missing character and is not drawn.
    if (glyph == 0) return std::nullopt;
    const float scale = stbtt_ScaleForPixelHeight(&data_->info, pixel_height);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, bearing = 0;
    stbtt_GetGlyphBitmapBox(&data_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    stbtt_GetGlyphHMetrics(&data_->info, glyph, &advance, &bearing);
    GlyphBitmap b;
    // A glyph without an outline, such as a space, gets an empty bitmap but keeps its advance.
    b.width = std::max(x1 - x0, 0);
    b.height = std::max(y1 - y0, 0);
    // Checked before the buffer is sized, so an oversized glyph costs no allocation.
    if (b.width > max_width || b.height > max_height) return std::nullopt;
    b.left = x0;
    b.top = y0;
    b.advance = float(advance) * scale;
    b.coverage.resize(std::size_t(b.width) * std::size_t(b.height));
    // The stride equals the width, so rows follow each other without padding.
    if (!b.coverage.empty())
        stbtt_MakeGlyphBitmap(&data_->info, b.coverage.data(), b.width, b.height, b.width, scale, scale, glyph);
    return b;
}

// Callable only on an rvalue, as the object is spent afterwards: its bytes belong to the atlas.
ImFont* FontFile::add_to(ImFontAtlas& atlas, float size_pixels, const ImFontConfig& config, const ImWchar* ranges) && {
    if (!data_->bytes) {  // mapped: the atlas gets a copy of its own
        data_->bytes.reset(static_cast<unsigned char*>(IM_ALLOC(data_->size)));
        std::memcpy(data_->bytes.get(), data_->begin, std::size_t(data_->size));
    }
    ImFontConfig cfg = config;
    cfg.FontData = data_->bytes.get();
    cfg.FontDataSize = data_->size;
    cfg.FontDataOwnedByAtlas = true;
    cfg.FontNo = data_->index;
    cfg.SizePixels = size_pixels;
    // ImGui keeps this pointer without copying the ranges, so they must outlive the atlas's use of
    // them.
    cfg.GlyphRanges = ranges;
    // A name too long for the field is cut off, still with its terminator.
    std::snprintf(cfg.Name, sizeof(cfg.Name), "%s, %.0fpx", data_->name.c_str(), size_pixels);
    ImFont* font = atlas.AddFont(&cfg);
    (void)data_->bytes.release();  // the atlas frees it
    return font;
}

}  // namespace kestrune_gui
