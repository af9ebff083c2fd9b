// System facts and small system operations exported for the installer tools.
#include "svcobj/transport/discovery.h"

#include <iphlpapi.h>
#include <shellapi.h>
#include <winspool.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {
using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
using GetAdaptersInfoFn = ULONG(WINAPI*)(PIP_ADAPTER_INFO, PULONG);
using SHFileOperationAFn = int(WINAPI*)(LPSHFILEOPSTRUCTA);

// Only from the system folder: a DLL of that name planted beside the POS
// application, or in its current folder, must never run in its process.
HMODULE LoadSystemLibrary(const char* dll) {
    // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system folder. ERROR_INVALID_PARAMETER
    // is how a loader without that flag rejects it; any other failure comes back as null, with no
    // fallback.
    HMODULE module = LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // A system without the search flags (Windows 7 before KB2533623): the full path.
    char folder[MAX_PATH];
    // GetSystemDirectoryA returns the length without the terminator, or the size it needs when
    // MAX_PATH is too small. A result of MAX_PATH or more therefore means the path did not fit.
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryA((std::string(folder) + "\\" + dll).c_str());
}

// The shell and the IP helper are loaded only by the two helpers that need
// them: every OPOS application loads this module, few call these.
template <typename Fn>
struct LateFunction {
    HMODULE module;
    Fn function;
    // function is null when either the load or the lookup fails, so callers test only function. It
    // stays valid only while this object lives, because the destructor frees the module.
    LateFunction(const char* dll, const char* name)
        : module(LoadSystemLibrary(dll)), function(module ? reinterpret_cast<Fn>(GetProcAddress(module, name)) : nullptr) {}
    ~LateFunction() {
        if (module != nullptr) FreeLibrary(module);
    }
    // Copying is deleted so that one module handle is never freed twice.
    LateFunction(const LateFunction&) = delete;
    LateFunction& operator=(const LateFunction&) = delete;
};
using RtlGetNtVersionNumbersFn = void(WINAPI*)(DWORD*, DWORD*, DWORD*);

// Returns a fixed wide literal that the caller copies; nothing is allocated. Any combination not
// matched, such as a 6.2 server or 6.3, gives "Unknow OS".
const wchar_t* WindowsName(const OSVERSIONINFOEXA& version) {
    const bool workstation = version.wProductType == VER_NT_WORKSTATION;
    const DWORD major = version.dwMajorVersion;
    const DWORD minor = version.dwMinorVersion;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && major == 4) {
        if (minor == 0) return L"Microsoft Windows 95";
        if (minor == 10) return L"Microsoft Windows 98";
        if (minor == 90) return L"Microsoft Windows Me";
        return L"Unknow OS";
    }
    if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) return L"Unknow OS";
    if (major == 4 && minor == 0) return L"Microsoft Windows NT 4.0";
    if (major == 5 && minor == 0) return L"Microsoft Windows 2000";
    if (major == 5 && minor == 1) return L"Microsoft Windows XP";
    if (major == 5 && minor == 2) {
        // Version 5.2 covers XP x64 and both Server 2003 releases. A workstation on an AMD64
        // processor is XP x64; otherwise SM_SERVERR2 tells the two servers apart.
        SYSTEM_INFO info;
        SafeGetNativeSystemInfo(&info);
        if (workstation && info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            return L"Microsoft Windows XP Professional x64 Edition";
        return GetSystemMetrics(SM_SERVERR2) != 0 ? L"Microsoft Windows Server 2003 R2" : L"Microsoft Windows Server 2003";
    }
    if (major == 6 && minor == 0) return workstation ? L"Microsoft Windows Vista" : L"Microsoft Windows Server 2008";
    if (major == 6 && minor == 1) return workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
    if (major == 6 && minor == 2 && workstation) {
        // Without a manifest the system says 6.2 on every later release.
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        // RtlGetNtVersionNumbers is looked up at run time and reports the kernel's own numbers. A
        // reported 6.2 with a real major of 10 gives Windows 10; any other real major, or a
        // missing export, keeps Windows 8.
        auto numbers = ntdll ? reinterpret_cast<RtlGetNtVersionNumbersFn>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")) : nullptr;
        if (numbers != nullptr) {
            DWORD realMajor = 0, realMinor = 0, build = 0;
            numbers(&realMajor, &realMinor, &build);
            if (realMajor == 10) return L"Microsoft Windows 10";
        }
        return L"Microsoft Windows 8";
    }
    if (major == 10 && workstation) return L"Microsoft Windows 10";
    return L"Unknow OS";
}
}  // namespace

extern "C" {

// The buffer must hold at least 260 wide characters: up to 259 are copied and index 259 always
// gets the terminator, so a longer name is cut, not overrun. Returns 0 for a null buffer or a
// failed version query.
int getOsName(wchar_t* buffer) {
    if (buffer == nullptr) return 0;
    OSVERSIONINFOEXA version;
    std::memset(&version, 0, sizeof version);
    // The size of the extended structure makes GetVersionExA also fill wProductType, which
    // WindowsName needs to tell workstations from servers.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return 0;
#pragma GCC diagnostic pop
    std::wcsncpy(buffer, WindowsName(version), 259);
    buffer[259] = L'\0';
    return 1;
}

// Returns -1 for a null buffer or any failed load or query. Otherwise it returns 0, even when no
// adapter qualified and the buffer was left untouched. The buffer needs 64 wide characters.
int GetLocalIp(wchar_t* buffer) {
    if (buffer == nullptr) return -1;
    LateFunction<GetAdaptersInfoFn> getAdaptersInfo("iphlpapi.dll", "GetAdaptersInfo");
    if (getAdaptersInfo.function == nullptr) return -1;
    ULONG size = 0;
    // The first call, with no buffer, only reports the size needed.
    if (getAdaptersInfo.function(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return -1;
    // The adapter records and their Next pointers all lie inside this storage, so it must outlive
    // the loop.
    std::string storage(size, '\0');
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(storage.data());
    if (getAdaptersInfo.function(adapters, &size) != ERROR_SUCCESS) return -1;
    // The first physical Ethernet adapter with an address is the one a
    // printer on the shop's network would be reached through.
    for (IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
        if (adapter->Type != MIB_IF_TYPE_ETHERNET) continue;
        if (std::strstr(adapter->Description, "VMware") != nullptr || std::strstr(adapter->Description, "Virtual") != nullptr)
            continue;
        const char* ip = adapter->IpAddressList.IpAddress.String;
        if (std::strcmp(ip, "0.0.0.0") == 0) break;
        int i = 0;
        for (; ip[i] != '\0' && i < 63; ++i) buffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(ip[i]));
        buffer[i] = L'\0';
        break;
    }
    return 0;
}

// Prefers GetNativeSystemInfo when kernel32 exports it, so that a 32-bit process under WOW64 still
// sees the real processor architecture. Otherwise it falls back to GetSystemInfo.
void SafeGetNativeSystemInfo(SYSTEM_INFO* info) {
    if (info == nullptr) return;
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto native = kernel ? reinterpret_cast<GetNativeSystemInfoFn>(GetProcAddress(kernel, "GetNativeSystemInfo")) : nullptr;
    if (native != nullptr) {
        native(info);
    } else {
        GetSystemInfo(info);
    }
}

// Only AMD64 and IA64 count as 64-bit; every other architecture value, including an unknown one,
// gives 32.
int GetSystemBits(void) {
    SYSTEM_INFO info;
    SafeGetNativeSystemInfo(&info);
    return (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
            info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64)
               ? 64
               : 32;
}

// The first call only reports the size needed in bytes; the buffer gets twice that, zero-filled.
// The caller owns the returned new[] array. A failed second call frees it and returns null.
char* getPrinterDriverDir(int flag) {
    char* environment = const_cast<char*>(getEnvironment(flag));
    DWORD needed = 0;
    GetPrinterDriverDirectoryA(nullptr, environment, 1, nullptr, 0, &needed);
    if (needed == 0) return nullptr;
    const DWORD size = needed * 2;
    char* directory = new char[size]();
    if (!GetPrinterDriverDirectoryA(nullptr, environment, 1, reinterpret_cast<BYTE*>(directory), size, &needed)) {
        delete[] directory;
        return nullptr;
    }
    return directory;
}

int isChineseOs(void) { return GetSystemDefaultLangID() == 2052 ? 1 : 0; }

// Changes exactly one named privilege. AdjustTokenPrivileges succeeds even when the token lacks
// the privilege, so the last error decides: ERROR_NOT_ALL_ASSIGNED gives 0.
int _SetPrivilege(HANDLE token, const char* privilege, int enable) {
    if (token == nullptr || privilege == nullptr) return 0;
    TOKEN_PRIVILEGES privileges;
    privileges.PrivilegeCount = 1;
    if (!LookupPrivilegeValueA(nullptr, privilege, &privileges.Privileges[0].Luid)) return 0;
    privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    if (!AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr)) return 0;
    return GetLastError() == ERROR_NOT_ALL_ASSIGNED ? 0 : 1;
}

// Uses the shell's file copy, so from may hold a wildcard such as dir\* to copy a folder's
// contents. Returns 1 only when the shell reports success and nothing was aborted.
int copyDirFiles(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) return 0;
    LateFunction<SHFileOperationAFn> fileOperation("shell32.dll", "SHFileOperationA");
    if (fileOperation.function == nullptr) return 0;
    // The shell wants both lists ended by two zero characters.
    std::string source(from);
    source.append(2, '\0');
    std::string target(to);
    target.append(2, '\0');
    SHFILEOPSTRUCTA operation;
    std::memset(&operation, 0, sizeof operation);
    operation.wFunc = FO_COPY;
    operation.pFrom = source.c_str();
    operation.pTo = target.c_str();
    // No confirmation, progress or error dialog is shown, so the call never waits on a user.
    operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    return fileOperation.function(&operation) == 0 && !operation.fAnyOperationsAborted ? 1 : 0;
}

}  // extern "C"
