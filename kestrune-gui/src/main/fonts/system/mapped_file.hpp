#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>

namespace kestrune_gui {

// A file mapped read-only into memory: its pages are read when touched, so
// opening a large font costs next to nothing, and pages not in use can go.
class MappedFile {
public:
    // Nullopt when the file cannot be opened or mapped, is empty or larger than `max_size`.
    static std::optional<MappedFile> open(const std::filesystem::path& path, std::size_t max_size);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    MappedFile(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    void release();
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kestrune_gui
