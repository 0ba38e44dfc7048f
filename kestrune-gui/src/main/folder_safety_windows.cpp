#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "main/folder_safety.hpp"
#include "platform/windows_paths.hpp"
#include "platform/windows_text.hpp"

namespace kestrune_gui {

namespace {

struct LocalFreer {
    void operator()(void* p) const { LocalFree(p); }
};
struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

bool process_is_elevated() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    const Handle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

// Rights on a folder that let their holder change what the folder holds, or
// who may: add or delete files (kestrune.exe, edge.exe, a DLL, a .local
// folder), rename the folder away, or rewrite its permissions.
constexpr ACCESS_MASK change_rights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                      WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::wstring sid_text(PSID sid) {
    LPWSTR raw = nullptr;
    if (!ConvertSidToStringSidW(sid, &raw)) return {};
    const std::unique_ptr<wchar_t, LocalFreer> text(raw);
    return text.get();
}

// Administrators, the system, and the installer service that owns Windows' own files.
bool is_administrator(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           sid_text(sid) == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
}

std::string principal_name(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD name_size = 256;
    DWORD domain_size = 256;
    SID_NAME_USE use{};
    if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
        const std::wstring full = domain_size > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return platform::to_utf8(full);
    }
    return platform::to_utf8(sid_text(sid));
}

// Who other than administrators may change the folder, from its owner and
// the allowing entries of its access list that apply to the folder itself
// (denying entries are not weighed: the answer errs towards a note). Empty
// when nobody else may.
std::vector<std::string> others_who_may_change(const std::wstring& folder) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    const DWORD error =
        GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &raw);
    if (error != ERROR_SUCCESS) return {"its permissions cannot be read: " + platform::system_message(error)};
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    // No access list (a FAT or exFAT drive, a USB stick): everyone may.
    if (dacl == nullptr) return {"everyone (the folder has no access list)"};

    std::vector<std::string> others;
    const auto add = [&others](PSID sid) {
        auto name = principal_name(sid);
        if (std::find(others.begin(), others.end(), name) == others.end()) others.push_back(std::move(name));
    };
    bool owner_rights_listed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // Placeholders for the creator of what is made inside: they grant nothing here.
        if (IsWellKnownSid(sid, WinCreatorOwnerSid) || IsWellKnownSid(sid, WinCreatorGroupSid)) continue;
        const bool for_owner = IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
        if (for_owner) owner_rights_listed = true;
        if ((allowed->Mask & change_rights) == 0) continue;
        PSID holder = for_owner ? owner : sid;
        if (holder != nullptr && !is_administrator(holder)) add(holder);
    }
    // An owner may always rewrite the permissions, unless "OWNER RIGHTS" says otherwise.
    if (owner != nullptr && !owner_rights_listed && !is_administrator(owner)) add(owner);
    return others;
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace

std::optional<std::string> check_folders_for_administrator() {
    if (!process_is_elevated()) return std::nullopt;
    std::vector<std::wstring> folders;
    if (auto folder = platform::program_folder(); !folder.empty()) folders.push_back(std::move(folder));
    const auto here =
        platform::system_path([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    if (!here.empty() &&
        (folders.empty() || CompareStringOrdinal(here.c_str(), -1, folders[0].c_str(), -1, TRUE) != CSTR_EQUAL))
        folders.push_back(here);

    std::string found;
    for (const auto& folder : folders) {
        const auto others = others_who_may_change(folder);
        if (others.empty()) continue;
        found += (found.empty() ? "" : "; ") + platform::to_utf8(folder) + " (" + join(others) + ")";
    }
    if (found.empty()) return std::nullopt;
    return "running as administrator from a folder that users other than administrators may change: " + found +
           ". Any program of theirs can replace kestrune.exe or edge.exe there, or put a file beside them, and "
           "have it run as administrator at the next start. Install Kestrune with kestrune-" KESTRUNE_VERSION
           "-win64.msi, which puts it into Program Files, and start it from the Start menu.";
}

}  // namespace kestrune_gui
