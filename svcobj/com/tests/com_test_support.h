#pragma once
// Small helpers for the Windows-tier COM tests: running regsvr32 on a DLL
// beside the test program, reading registry values, and the log file.
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace comtest {

inline std::wstring ProgramDir() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// regsvr32's exit code (0 on success), or -1 when it could not run.
inline long RunRegsvr32(const std::wstring& options, const std::wstring& dll) {
    std::wstring command = L"regsvr32.exe " + options + L" \"" + ProgramDir() + dll + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

inline bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// A REG_SZ value (nullptr name: the default value); "<missing>" when absent.
inline std::wstring ReadValue(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<missing>";
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return L"<missing>";
    return data;
}

inline void WriteValue(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The log as a reader follows it: the file before the last rotation, then
// the current one (a test's lines may straddle a rotation).
inline std::string ReadLog() {
    std::stringstream s;
    for (const char* path : {"C:\\TALVERO_Opos_Driver.1.log", "C:\\TALVERO_Opos_Driver.log"}) {
        std::ifstream in(path, std::ios::binary);
        if (in) s << in.rdbuf();
    }
    return s.str();
}

// Waits for the log writer thread to put `text` into the file.
inline std::string WaitForLog(const std::string& text) {
    std::string log;
    for (int i = 0; i < 50; ++i) {
        log = ReadLog();
        if (log.find(text) != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return log;
}

}  // namespace comtest
