/*
 * Maps a font file through a file handle, a mapping object and a view, of which only the view is
 * kept for release to unmap.
 */
#include <windows.h>

#include <cstdint>

#include "main/fonts/system/mapped_file.hpp"
#include "platform/windows_handle.hpp"

namespace kestrune_gui {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::size_t max_size) {
    const platform::Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    LARGE_INTEGER size{};
    // An empty file is turned away here, since CreateFileMappingW fails on one.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || std::uint64_t(size.QuadPart) > max_size)
        return std::nullopt;
    // The view holds the mapping and the file; both handles can go.
    const platform::Handle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return std::nullopt;
    // A length of zero maps the whole file, so size.QuadPart is also the size of the usable data.
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (!view) return std::nullopt;
    return MappedFile(static_cast<const unsigned char*>(view), std::size_t(size.QuadPart));
}

// Unmapping needs only the start address, so it must be the one MapViewOfFile returned.
void MappedFile::release() {
    if (data_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace kestrune_gui
