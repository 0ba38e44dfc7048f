// The system's error texts on Windows: UTF-8, one line, and their inserts
// ("%1") filled with what failed or dropped, never shown as they are.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows_text.hpp"

namespace pf = kestrune_gui::platform;

namespace {

// The system's own text, inserts left in.
std::wstring raw_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer ? buffer : L"", n);
    if (buffer) LocalFree(buffer);
    return text;
}

TEST(WindowsText, InsertsAreFilledWithTheSubjectOrDropped) {
    ASSERT_NE(raw_message(ERROR_BAD_EXE_FORMAT).find(L"%1"), std::wstring::npos)
        << "the system's text for ERROR_BAD_EXE_FORMAT has no insert here";
    for (const std::string subject : {".\\edge", "caf\xc3\xa9.exe", ""}) {
        const std::string text = pf::system_message(ERROR_BAD_EXE_FORMAT, subject);
        RecordProperty(subject.empty() ? "without_subject" : "with_subject", text);
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        EXPECT_EQ(text.find("  "), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(text.front(), ' ') << text;
        if (subject.empty())
            EXPECT_EQ(text.find(" ."), std::string::npos) << text;  // no blank left before the full stop
        else
            EXPECT_NE(text.find(subject), std::string::npos) << text;
    }
}

TEST(WindowsText, TextsWithoutInsertsStayTheSystemsOwn) {
    const std::wstring raw = raw_message(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(raw.empty());
    const std::string text = pf::system_message(ERROR_FILE_NOT_FOUND, ".\\edge");
    EXPECT_EQ(text, pf::to_utf8(raw.substr(0, raw.find_last_not_of(L"\r\n ") + 1)));
    EXPECT_EQ(pf::system_message(0x2000F0F0), "system error");
}

}  // namespace
