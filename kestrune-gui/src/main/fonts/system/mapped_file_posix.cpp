/*
 * Maps a font file with mmap and unmaps it again; the size from fstat is kept because munmap needs
 * it.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/fonts/system/mapped_file.hpp"
#include "platform/fd.hpp"

namespace kestrune_gui {

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::size_t max_size) {
    // The mapping holds the file: the descriptor goes on return.
    const platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    void* data = MAP_FAILED;
    // The checks run in this order so that st is read only after fstat succeeds and the size is
    // cast only once known to be positive. mmap rejects a length of zero.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && std::size_t(st.st_size) <= max_size)
        data = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return std::nullopt;
    return MappedFile(static_cast<const unsigned char*>(data), std::size_t(st.st_size));
}

// Clearing the members makes a second call do nothing, as for an object that was moved from.
void MappedFile::release() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

}  // namespace kestrune_gui
