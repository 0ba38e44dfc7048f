#include <windows.h>

#include <cstdint>
#include <utility>

#include "main/fonts/system/mapped_file.hpp"

namespace kestrune_gui {

namespace {

struct HandleCloser {
    HANDLE h;
    ~HandleCloser() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::size_t max_size) {
    const HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart <= 0 || std::uint64_t(size.QuadPart) > max_size)
        return std::nullopt;
    // The view holds the mapping and the file; both handles can go.
    const HandleCloser mapping{CreateFileMappingW(file.h, nullptr, PAGE_READONLY, 0, 0, nullptr)};
    if (!mapping.h) return std::nullopt;
    const void* view = MapViewOfFile(mapping.h, FILE_MAP_READ, 0, 0, 0);
    if (!view) return std::nullopt;
    return MappedFile(static_cast<const unsigned char*>(view), std::size_t(size.QuadPart));
}

void MappedFile::release() {
    if (data_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
}

MappedFile::MappedFile(MappedFile&& o) noexcept
    : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
    if (this != &o) {
        release();
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() { release(); }

}  // namespace kestrune_gui
