/*
 * Finds what runs a program file from its file status, its mount and its bytes.
 * inspect_program_file reads the first 259 bytes: a script's interpreter is cut out of them, while
 * for an ELF program elf_loader goes on through the same stream, with read_at fetching each piece
 * and field decoding the numbers. A short read gives a shorter string, and field gives nothing for
 * what lies past its end.
 */
#include "worker_thread/edge/problems/program_file.hpp"

#include <elf.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "text/utf8.hpp"

namespace kestrune_gui::worker_thread {

namespace {

// Longer names than this are not what a loader or an interpreter is called.
constexpr std::size_t longest_runner = 255;

// An unsigned field of `size` bytes at `at` in `bytes`, in the file's byte order.
std::optional<std::uint64_t> field(const std::string& bytes, std::size_t at, std::size_t size, bool little) {
    // Compared by subtraction, as at + size could wrap around.
    if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Most significant byte first: a little-endian 38 00 is taken as 00, then 38, giving 0x38
        // = 56.
        const auto byte = static_cast<unsigned char>(bytes[at + (little ? size - 1 - i : i)]);
        value = value << 8 | byte;
    }
    return value;
}

std::string read_at(std::ifstream& file, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    // A read that met the file's end leaves failbit set, and later reads would give nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

// The loader an ELF program names (PT_INTERP), 32 or 64 bit, either byte order.
std::string elf_loader(std::ifstream& file, const std::string& header) {
    // The caller has made sure of 64 bytes, so these indexes lie inside the header.
    const bool wide = header[EI_CLASS] == ELFCLASS64;
    const bool little = header[EI_DATA] == ELFDATA2LSB;
    const auto table = field(header, wide ? 32 : 28, wide ? 8 : 4, little);
    const auto entry_size = field(header, wide ? 54 : 42, 2, little);
    const auto entries = field(header, wide ? 56 : 44, 2, little);
    // A smaller entry could not hold all the fields read below.
    if (!table || !entry_size || !entries || *entry_size < (wide ? 56u : 32u)) return {};
    for (std::uint64_t i = 0; i < *entries; ++i) {
        // With a table at 64 and entries of 56 bytes, entry 2 starts at 176.
        const auto entry = read_at(file, *table + i * *entry_size, *entry_size);
        // An entry cut short has no type, compares unequal and is skipped too.
        if (field(entry, 0, 4, little) != PT_INTERP) continue;
        const auto offset = field(entry, wide ? 8 : 4, wide ? 8 : 4, little);
        const auto size = field(entry, wide ? 32 : 16, wide ? 8 : 4, little);
        if (!offset || !size) return {};
        auto name = read_at(file, *offset, static_cast<std::size_t>(std::min<std::uint64_t>(*size, longest_runner)));
        name.resize(std::strlen(name.c_str()));
        return name;
    }
    return {};
}

}  // namespace

ProgramFile inspect_program_file(const std::string& path) {
    ProgramFile found;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return found;
    struct statvfs mount {};
    found.on_noexec_mount = ::statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_NOEXEC) != 0;
    found.form = ProgramFile::Form::Other;
    // Opening a FIFO would wait for a writer.
    if (!S_ISREG(status.st_mode)) return found;
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty start and stays Other.
    const auto start = read_at(file, 0, 2 + longest_runner + 2);
    if (start.starts_with("#!")) {
        found.form = ProgramFile::Form::Script;
        // The first word after "#!", as the kernel takes it: up to a blank or the line's end.
        const auto begin = start.find_first_not_of(" \t", 2);
        if (begin != std::string::npos) {
            // In "#! /bin/sh -e" begin is 3 and end 10, which leaves "/bin/sh".
            const auto end = start.find_first_of(" \t\n", begin);
            found.runner = start.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        }
        found.runner.resize(std::strlen(found.runner.c_str()));
        // A CR does not stop the word above, so it is still on the name.
        if (found.runner.ends_with('\r')) {
            found.runner.pop_back();
            found.runner_ends_in_cr = true;
        }
    } else if (start.size() >= 64 && start.starts_with(ELFMAG)) {
        found.form = ProgramFile::Form::Elf;
        found.runner = elf_loader(file, start);
    }
    // Cut before the repair, as the cut may split a UTF-8 sequence.
    if (found.runner.size() > longest_runner) found.runner.resize(longest_runner);
    repair_utf8(found.runner);
    return found;
}

}  // namespace kestrune_gui::worker_thread
