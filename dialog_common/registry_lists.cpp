/*
 * Reads OPOS registration data under HKEY_LOCAL_MACHINE. ServiceEntries lists the subkeys of a
 * device class with SubkeyNames and keeps those whose default value, read with ReadRegistryString,
 * equals the given ProgID. Each helper opens and closes its own key and returns an empty result
 * when the key cannot be opened. The view flag is OR-ed into KEY_READ so callers can choose a
 * registry view.
 */
#include "dialog_common/registry_lists.h"

namespace dialogs {

const wchar_t* const kServiceOposPath = L"SOFTWARE\\OLEforRetail\\ServiceOPOS";

std::vector<std::wstring> SubkeyNames(const std::wstring& path, REGSAM view) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[260];
        DWORD length = 260;
        const LONG status = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // A name too long for the buffer is skipped while the index still moves on;
        // ERROR_NO_MORE_ITEMS or any other error ends the loop.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        // On success, length holds the name's units without its terminator.
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

std::wstring ReadRegistryString(const std::wstring& path, const wchar_t* name, REGSAM view) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return {};
    wchar_t buffer[2048];
    // The size is in bytes: 4094 of the 4096, which is at most 2047 units, with one unit held
    // back.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    std::wstring text(buffer, size / sizeof(wchar_t));
    // Stored with or without its terminator: the text ends at the first NUL.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
}

std::vector<std::wstring> ServiceEntries(const wchar_t* deviceClass, const wchar_t* progId, REGSAM view) {
    const std::wstring classPath = std::wstring(kServiceOposPath) + L"\\" + deviceClass;
    std::vector<std::wstring> entries;
    for (const std::wstring& name : SubkeyNames(classPath, view)) {
        // An exact, case-sensitive match; a subkey without a default value reads as "" and so
        // never matches a non-empty progId.
        if (ReadRegistryString(classPath + L"\\" + name, nullptr, view) == progId) entries.push_back(name);
    }
    return entries;
}

}  // namespace dialogs
