#pragma once
// What the Windows benchmarks share: their own folder, registering the COM
// servers built beside them, and milliseconds of a steady-clock span.
#include <windows.h>

#include <chrono>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;
inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The folder of the running program, with its trailing backslash.
inline std::wstring ModuleDir() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

// DllRegisterServer of a DLL: the benchmarks register svcobj.dll and the
// stand-in Control Objects in whatever prefix they run in.
inline bool Register(const std::wstring& dll) {
    HMODULE module = LoadLibraryW(dll.c_str());
    if (module == nullptr) return false;
    auto registerServer = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const bool ok = registerServer != nullptr && SUCCEEDED(registerServer());
    FreeLibrary(module);
    return ok;
}

}  // namespace bench
