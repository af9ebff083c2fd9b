#include "svcobj/foundation/log_folder_win.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cstring>

namespace {

const char kFolderName[] = "TALVERO";
const char kFileName[] = "TALVERO_Opos_Driver.log";
// Protected from what ProgramData would pass on. The system and
// administrators: full control. Users: list, traverse and create files in
// the folder (no subfolders, no deleting children); read and append to its
// files, never overwrite them. The creator of a file owns it in full (it
// may rotate it).
const char kFolderAccess[] =
    "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200ab;;;BU)(A;OIIO;0x12008d;;;BU)(A;OIIO;FA;;;CO)";

std::string CommonDataFolder() {
    char buffer[MAX_PATH];
    for (const char* name : {"ProgramData", "ALLUSERSPROFILE"}) {
        const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
        if (length > 0 && length < sizeof buffer) return std::string(buffer, length);
    }
    return {};
}

// The owner of an existing folder is the system, the administrators or this
// process's own user: anyone else could have prepared what is inside.
bool OwnedByTrustee(const std::string& folder) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool trusted = IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
    if (!trusted) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            alignas(TOKEN_USER) unsigned char buffer[256];
            DWORD size = 0;
            if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
                trusted = EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) != FALSE;
            CloseHandle(token);
        }
    }
    LocalFree(descriptor);
    return trusted;
}

// The identity of a file: its volume and index.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

class WinLogFile : public LogFileSink {
public:
    WinLogFile(HANDLE file, std::string path, const BY_HANDLE_FILE_INFORMATION& identity)
        : m_file(file), m_path(std::move(path)), m_identity(identity) {}
    ~WinLogFile() override { CloseHandle(m_file); }
    WinLogFile(const WinLogFile&) = delete;
    WinLogFile& operator=(const WinLogFile&) = delete;
    bool Append(const std::string& bytes) override {
        // Windows line ends, as readers of the log (and Notepad) expect.
        std::string text;
        text.reserve(bytes.size() + 16);
        for (char c : bytes) {
            if (c == '\n') text += '\r';
            text += c;
        }
        DWORD written = 0;
        return WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }
    std::uint64_t Size() override {
        LARGE_INTEGER size;
        return GetFileSizeEx(m_file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    bool Moved() override {
        HANDLE now = CreateFileA(m_path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (now == INVALID_HANDLE_VALUE) return true;  // renamed away, and no new file yet
        BY_HANDLE_FILE_INFORMATION information;
        const bool moved = GetFileInformationByHandle(now, &information) && !SameFile(information, m_identity);
        CloseHandle(now);
        return moved;
    }

private:
    HANDLE m_file;
    std::string m_path;
    BY_HANDLE_FILE_INFORMATION m_identity;
};

std::string WithoutLongPathPrefix(std::string path) {
    if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
    if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace

std::string SharedLogFallbackPath() {
    const std::string common = CommonDataFolder();
    if (common.empty()) return {};
    const std::string folder = common + "\\" + kFolderName;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kFolderAccess, SDDL_REVISION_1, &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    // An existing folder keeps its rights (the installer may have made it),
    // but only if it belongs to someone we trust.
    const bool created = CreateDirectoryA(folder.c_str(), attributes.lpSecurityDescriptor != nullptr ? &attributes : nullptr);
    if (descriptor != nullptr) LocalFree(descriptor);
    if (!created && !OwnedByTrustee(folder)) return {};
    return folder + "\\" + kFileName;
}

std::unique_ptr<LogFileSink> OpenSecureLogFile(const std::string& path, std::string& refusal) {
    // Appending only, shared with the other POS processes (removal too, so
    // that one of them may rotate it); a reparse point is opened itself,
    // never followed.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        return nullptr;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        refusal = "a link or reparse point is in its place";
    } else if (information.nNumberOfLinks > 1) {
        refusal = "the file has other names (hard links)";
    } else {
        // A link in the folder path, or one the system follows regardless:
        // the file that was opened must be the one asked for.
        char requested[MAX_PATH * 2], opened[MAX_PATH * 2];
        const DWORD full = GetFullPathNameA(path.c_str(), sizeof requested, requested, nullptr);
        const DWORD final = GetFinalPathNameByHandleA(file, opened, sizeof opened, FILE_NAME_NORMALIZED);
        if (full > 0 && full < sizeof requested && final > 0 && final < sizeof opened &&
            lstrcmpiA(WithoutLongPathPrefix(opened).c_str(), requested) != 0)
            refusal = "it leads to " + WithoutLongPathPrefix(opened);
    }
    if (!refusal.empty()) {
        CloseHandle(file);
        return nullptr;
    }
    return std::make_unique<WinLogFile>(file, path, information);
}
