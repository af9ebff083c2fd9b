/*
 * Writes and removes a COM class's entries under HKEY_CLASSES_ROOT for the DLL that holds this
 * code. RegisterComClass writes the versioned and version-independent ProgID keys, then rebuilds
 * the CLSID key with the server path, threading model and optional type library.
 * UnregisterComClass deletes those three trees. Registry steps run in order and the first failing
 * status is the one returned. The type library is registered by loading it from the module file
 * itself.
 */
#include "svcobj/com/class_registration.h"

#include <ole2.h>
#include <oleauto.h>

#include <string>

#include "svcobj/com/com_object.h"
#include "svcobj/com/this_module.h"

namespace zvcom {
namespace {

std::wstring GuidText(const GUID& guid) {
    wchar_t text[64] = {};
    // StringFromGUID2 writes the braced form, 39 characters including the terminator, so 64 leaves
    // room.
    StringFromGUID2(guid, text, 64);
    return text;
}

// Creates HKCR\path and sets its default value (and one named value).
LSTATUS WriteKey(const std::wstring& path, const wchar_t* value, const wchar_t* name = nullptr,
                 const wchar_t* namedValue = nullptr) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    if (value != nullptr) {
        // The byte count includes the terminating null, as REG_SZ data expects.
        status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    }
    // The named value is written only when the default value succeeded or none was asked for, and
    // only when a name is given.
    if (status == ERROR_SUCCESS && name != nullptr) {
        status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(namedValue),
                                static_cast<DWORD>((wcslen(namedValue) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    return status;
}

LSTATUS DeleteTree(const std::wstring& path) {
    const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    // A tree that is already gone counts as success, which lets unregistration run repeatedly
    // without error.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

}  // namespace

bool ThisModulePath(wchar_t* path, DWORD capacity) {
    const HMODULE module = ThisModule();
    if (module == nullptr) return false;
    const DWORD length = GetModuleFileNameW(module, path, capacity);
    // GetModuleFileNameW returns capacity when it truncates, so only a length strictly below
    // capacity is a complete path.
    return length != 0 && length < capacity;
}

HRESULT RegisterComClass(const ClassRegistration& entry) {
    wchar_t modulePath[MAX_PATH];
    if (!ThisModulePath(modulePath, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    const std::wstring clsid = GuidText(*entry.clsid);
    const std::wstring progId = entry.progId;
    const std::wstring independent = entry.versionIndependentProgId;
    const std::wstring classKey = L"CLSID\\" + clsid;

    LSTATUS status = ERROR_SUCCESS;
    // Later steps still run after a failure. step only records the first failing status, so the
    // HRESULT reports the earliest error.
    auto step = [&status](LSTATUS result) {
        if (status == ERROR_SUCCESS) status = result;
    };
    step(WriteKey(progId, entry.description));
    step(WriteKey(progId + L"\\CLSID", clsid.c_str()));
    step(WriteKey(independent, entry.description));
    step(WriteKey(independent + L"\\CLSID", clsid.c_str()));
    step(WriteKey(independent + L"\\CurVer", entry.progId));
    // The class key is rewritten from scratch so that nothing of an older
    // registration (another path, another threading model) survives.
    step(DeleteTree(classKey));
    step(WriteKey(classKey, entry.description));
    step(WriteKey(classKey + L"\\ProgID", entry.progId));
    step(WriteKey(classKey + L"\\VersionIndependentProgID", entry.versionIndependentProgId));
    // A null value creates the key with no default value.
    step(WriteKey(classKey + L"\\Programmable", nullptr));
    // "Apartment": the objects own window timers, which a free-threaded
    // object behind proxies would never see fire.
    step(WriteKey(classKey + L"\\InprocServer32", modulePath, L"ThreadingModel", L"Apartment"));
    if (entry.libid != nullptr) step(WriteKey(classKey + L"\\TypeLib", GuidText(*entry.libid).c_str()));
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT UnregisterComClass(const ClassRegistration& entry) {
    LSTATUS status = ERROR_SUCCESS;
    auto step = [&status](LSTATUS result) {
        if (status == ERROR_SUCCESS) status = result;
    };
    step(DeleteTree(entry.progId));
    step(DeleteTree(entry.versionIndependentProgId));
    step(DeleteTree(L"CLSID\\" + GuidText(*entry.clsid)));
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

HRESULT RegisterModuleTypeLib() {
    wchar_t modulePath[MAX_PATH];
    if (!ThisModulePath(modulePath, MAX_PATH)) return HRESULT_FROM_WIN32(GetLastError());
    ITypeLib* lib = nullptr;
    // REGKIND_REGISTER registers the library as it loads it from the module file. The ITypeLib
    // itself is not needed afterwards, so it is released at once.
    const HRESULT hr = LoadTypeLibEx(modulePath, REGKIND_REGISTER, &lib);
    if (lib != nullptr) lib->Release();
    return hr;
}

HRESULT UnregisterModuleTypeLib(const GUID& libid, WORD major, WORD minor) {
#ifdef _WIN64
    // The SYSKIND follows the build's pointer size, so each build removes its own registration.
    const SYSKIND kind = SYS_WIN64;
#else
    const SYSKIND kind = SYS_WIN32;
#endif
    const HRESULT hr = UnRegisterTypeLib(libid, major, minor, LOCALE_NEUTRAL, kind);
    // Unregistering twice is not a failure.
    return (hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_CANTLOADLIBRARY) ? S_OK : hr;
}

}  // namespace zvcom
