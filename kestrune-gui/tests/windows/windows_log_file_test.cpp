// The log file on Windows: truncated at start, readable by others while it is
// written but by no second writer, not inherited by child processes, errors as
// UTF-8 text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "log/log_file.hpp"

namespace lg = kestrune_gui::log;

namespace {

// Checks LogFile through its results on disk: what others can read during writing, who may open
// the file, and what a failed create reports. A test makes a TempDir, passes a path in it to
// LogFile::create as UTF-8, and gets back a variant with either the open file or an error text.
// The helpers then look at the same path through the Windows API with handles of their own.
// TempDir is declared first so that it is destroyed last, when the log's handle is closed and its
// file can be deleted.
struct OwnedHandle {
    HANDLE h;
    explicit OwnedHandle(HANDLE handle) : h(handle) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

std::string utf8(const std::wstring& w) {
    // The first call only measures, the second fills the buffer. The length is passed explicitly,
    // so no terminator is counted or written.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool valid_utf8(const std::string& s) {
    // With MB_ERR_INVALID_CHARS a malformed sequence makes the result 0. An empty string gives 0
    // as well, so an empty error text also fails the check.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0) > 0;
}

// A fresh directory under the temporary folder, removed with its files.
struct TempDir {
    std::wstring path;
    TempDir() {
        wchar_t dir[MAX_PATH + 1];
        const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
        // Each test in this process gets the same path, so it depends on the previous TempDir
        // having cleaned up.
        path = std::wstring(dir, n) + L"kestrune-logfile-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Goes one level deep: files are deleted, and a subdirectory is removed only if it is empty.
    ~TempDir() {
        WIN32_FIND_DATAW entry;
        const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = entry.cFileName;
                // In a do-while loop, continue jumps to the condition, so FindNextFileW still
                // moves on to the next entry.
                if (name == L"." || name == L"..") continue;
                const std::wstring full = path + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(full.c_str());
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(find, &entry));
            // Closed before the directory is removed, since an open search keeps the directory in
            // use.
            FindClose(find);
        }
        RemoveDirectoryW(path.c_str());
    }
    std::wstring file(const std::wstring& name) const { return path + L"\\" + name; }
};

// Opens the file as another program would while the log is being written.
std::string read_shared(const std::wstring& path) {
    // The log's handle has write access, so this open must allow writing by others or Windows
    // refuses it.
    OwnedHandle r(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    EXPECT_NE(r.h, INVALID_HANDLE_VALUE) << "sharing refused, error " << GetLastError();
    std::string out;
    char buf[4096];
    DWORD got = 0;
    while (r.h != INVALID_HANDLE_VALUE && ReadFile(r.h, buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    return out;
}

void write_file(const std::wstring& path, const std::string& bytes) {
    // The handle closes on return, so the old content is in place and the path is free before a
    // test calls create.
    OwnedHandle w(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    WriteFile(w.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The open handles of this process that refer to `path`.
std::vector<HANDLE> handles_to(const std::wstring& path) {
    // Tries handle values in turn and compares the final path of each with that of `path`. An
    // empty result also covers a path that could not be opened.
    std::vector<HANDLE> found;
    wchar_t wanted[MAX_PATH * 2];
    // Asks for no access rights, which is enough for the name and does not conflict with the log's
    // sharing mode.
    OwnedHandle probe(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    const DWORD wanted_n = GetFinalPathNameByHandleW(probe.h, wanted, MAX_PATH * 2, 0);
    if (wanted_n == 0) return found;
    // Handle values are multiples of four, so this covers 4 to 0xFFFC.
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const auto h = reinterpret_cast<HANDLE>(value);
        // Values that are no open handle, and pipes or consoles, do not report a disk file. The
        // probe refers to the same path and would otherwise be counted too.
        if (h == probe.h || GetFileType(h) != FILE_TYPE_DISK) continue;
        wchar_t name[MAX_PATH * 2];
        const DWORD n = GetFinalPathNameByHandleW(h, name, MAX_PATH * 2, 0);
        if (std::wstring_view(name, n) == std::wstring_view(wanted, wanted_n)) found.push_back(h);
    }
    return found;
}

TEST(WindowsLogFile, TruncatesAndStaysReadableByOthersWhileWritten) {
    TempDir dir;
    // A non-ASCII name: the UTF-8 path reaches the file system as UTF-16.
    const std::wstring path = dir.file(L"kestrune-\u00e4\u274c.log");
    write_file(path, "old run\n");
    {
        auto file = lg::LogFile::create(utf8(path));
        // The text after << is evaluated only when the assertion fails, and then the variant does
        // hold the string.
        ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file)) << std::get<std::string>(file);
        // Empty before the first write, so create itself has truncated the old run.
        EXPECT_EQ(read_shared(path), "");
        auto& log = std::get<lg::LogFile>(file);
        EXPECT_TRUE(log.write("12:00:00 [INFO] Starting app\n"));
        EXPECT_EQ(read_shared(path), "12:00:00 [INFO] Starting app\n");  // no buffering, no CRLF
        EXPECT_TRUE(log.write("12:00:01 [INFO] \xe2\x9d\x8c\n"));
        EXPECT_EQ(read_shared(path), "12:00:00 [INFO] Starting app\n12:00:01 [INFO] \xe2\x9d\x8c\n");

        // No second writer while it is open.
        OwnedHandle other(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
        // This open shares reading and writing, so the refusal comes from the log's own handle,
        // which does not let others write.
        EXPECT_EQ(other.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

        // Moving keeps one owner of the handle.
        lg::LogFile moved = std::move(log);
        EXPECT_TRUE(moved.write("x"));
        EXPECT_FALSE(log.write("y"));  // NOLINT(bugprone-use-after-move): the moved-from file writes nothing
    }
    EXPECT_EQ(read_shared(path), "12:00:00 [INFO] Starting app\n12:00:01 [INFO] \xe2\x9d\x8c\nx");
    // Closed with its owner: the file can be deleted now.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// A second instance in the same folder: refused before anything is truncated,
// with words that name the cause; readers still read; free again once closed.
TEST(WindowsLogFile, OwnedByTheFirstOpenUntilItCloses) {
    TempDir dir;
    const std::wstring path = dir.file(L"kestrune.log");
    {
        auto first = lg::LogFile::create(utf8(path));
        ASSERT_TRUE(std::holds_alternative<lg::LogFile>(first));
        ASSERT_TRUE(std::get<lg::LogFile>(first).write("12:00:00 [INFO] Starting app\n"));
        auto second = lg::LogFile::create(utf8(path));
        ASSERT_TRUE(std::holds_alternative<std::string>(second));
        const auto& text = std::get<std::string>(second);
        EXPECT_TRUE(text.starts_with(lg::LogFile::in_use_text)) << text;
        // Error 32 is ERROR_SHARING_VIOLATION.
        EXPECT_NE(text.find("(os error 32)"), std::string::npos) << text;
        EXPECT_EQ(read_shared(path), "12:00:00 [INFO] Starting app\n");
        ASSERT_TRUE(std::get<lg::LogFile>(first).write("12:00:01 [INFO] Shutting down\n"));
        EXPECT_EQ(read_shared(path), "12:00:00 [INFO] Starting app\n12:00:01 [INFO] Shutting down\n");
    }
    auto again = lg::LogFile::create(utf8(path));
    ASSERT_TRUE(std::holds_alternative<lg::LogFile>(again));
    EXPECT_EQ(read_shared(path), "");
}

TEST(WindowsLogFile, HandleIsNotInherited) {
    TempDir dir;
    const std::wstring path = dir.file(L"kestrune.log");
    auto file = lg::LogFile::create(utf8(path));
    ASSERT_TRUE(std::holds_alternative<lg::LogFile>(file));
    const auto handles = handles_to(path);
    // Exactly one, so the flag checked below belongs to the log's handle and no duplicate goes
    // unchecked.
    ASSERT_EQ(handles.size(), 1u) << "the log file's handle was not found among the process's handles";
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(handles.front(), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
}

TEST(WindowsLogFile, FailuresCarryTheSystemsTextInUtf8) {
    TempDir dir;
    // Opening a directory as a file fails with access denied. It stays empty, so TempDir can
    // remove it.
    CreateDirectoryW(dir.file(L"kestrune.log").c_str(), nullptr);  // a directory of that name
    struct Case {
        std::wstring path;
        DWORD code;
    };
    const std::vector<Case> cases{
        {dir.file(L"kestrune.log"), ERROR_ACCESS_DENIED},
        {dir.file(L"missing\\kestrune.log"), ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        auto result = lg::LogFile::create(utf8(c.path));
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << utf8(c.path);
        const auto& text = std::get<std::string>(result);
        // The wording depends on the system's language, so the test checks the encoding and the
        // error number, not the words.
        EXPECT_TRUE(valid_utf8(text)) << text;
        // For example, ERROR_PATH_NOT_FOUND is 3 and must appear as "(os error 3)".
        EXPECT_NE(text.find("(os error " + std::to_string(c.code) + ")"), std::string::npos) << text;
        // The system's own words come first, without the line end FormatMessage adds.
        EXPECT_GT(text.find(" (os error"), 0u) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
}

}  // namespace
