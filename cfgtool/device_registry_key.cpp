/*
 * Writes and reads the configuration tool's registry entries for one device (per class and logical
 * name) and for the shared service settings. Every write goes through SetString, which on 64-bit
 * Windows repeats the write in the 64-bit view and then the 32-bit view. When SetString creates a
 * key for a printer or cash drawer, it also stores the class's ProgID as the key's default value.
 * Errors go into an optional RegistryFailure, holding the key and the status, which Describe turns
 * into text. Deletions cover one entry, or every entry dialogs::ServiceEntries lists for the two
 * classes in each view.
 */
#include "cfgtool/device_registry_key.h"

#include "cfgtool/printer_rules.h"
#include "dialog_common/registry_lists.h"

namespace cfgtool {

const wchar_t* const kPrinterProgId = L"TALVERO.Opos.Printer";
const wchar_t* const kDrawerProgId = L"TALVERO.OPOS.CashDrawer";

namespace {

const wchar_t* const kServiceInfoPath = L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO\\";

// A 64-bit build is always on 64-bit Windows; a 32-bit build is, only when it runs under WOW64.
bool Is64BitWindows() {
#if defined(_WIN64)
    return true;
#else
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// Always returns false, so callers can return its result directly; failure may be null.
bool Fail(RegistryFailure* failure, const std::wstring& key, LONG status) {
    if (failure != nullptr) {
        failure->key = key;
        failure->status = status;
    }
    return false;
}

// The size counts the terminating null: L"80" is 3 wide characters, 6 bytes. A null name sets the
// default value.
LONG WriteText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

LONG DeleteKeyInView(const std::wstring& path, REGSAM view) {
    // RegDeleteKeyExW reaches the other view; systems without it have one view.
    static const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
    // The lookup is cached in a static, so GetProcAddress runs only on the first call; without
    // RegDeleteKeyExW the view is ignored.
    if (deleteKeyEx != nullptr) return deleteKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
}

}  // namespace

std::wstring RegistryFailure::Describe() const {
    wchar_t* system = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(status), 0, reinterpret_cast<wchar_t*>(&system), 0, nullptr);
    // The result reads "HKEY_LOCAL_MACHINE\<key>", a line break, then "(error <status>: <system
    // text>)". The system text is left out when FormatMessage finds none.
    std::wstring text = L"HKEY_LOCAL_MACHINE\\" + key + L"\r\n(error " + std::to_wstring(status);
    if (system != nullptr) {
        std::wstring reason = system;
        while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
        text += L": " + reason;
        // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the buffer, which must be
        // released with LocalFree.
        LocalFree(system);
    }
    return text + L")";
}

std::vector<REGSAM> WriteViews() {
    // The 64-bit view is written first. A 0 adds no view flag, so a 32-bit system uses its single
    // view.
    if (Is64BitWindows()) return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    return {0};
}

DeviceRegistryKey::DeviceRegistryKey(std::wstring deviceClass, std::wstring ldn)
    : serviceInfoPath_(kServiceInfoPath), deviceClass_(std::move(deviceClass)) {
    // If either the class or the name is empty, devicePath_ stays empty. Writes then fail with
    // ERROR_INVALID_PARAMETER and reads return an empty string.
    if (!deviceClass_.empty() && !ldn.empty())
        devicePath_ = std::wstring(dialogs::kServiceOposPath) + L"\\" + deviceClass_ + L"\\" + ldn + L"\\";
}

bool DeviceRegistryKey::SetString(const std::wstring& path, bool create, const wchar_t* name, const std::wstring& text,
                                  RegistryFailure* failure) const {
    if (path.empty()) return Fail(failure, L"(no device name)", ERROR_INVALID_PARAMETER);
    // Only these two classes get a default-value ProgID; any other class gets no default value
    // written.
    const wchar_t* progId = deviceClass_ == L"POSPrinter" ? kPrinterProgId
                            : deviceClass_ == L"CashDrawer" ? kDrawerProgId
                                                            : nullptr;
    for (REGSAM view : WriteViews()) {
        HKEY key = nullptr;
        LONG status =
            create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr,
                                     &key, nullptr)
                   : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                   KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | view, &key);
        // Views are written in order and the loop stops at the first failure, so a view already
        // written keeps its values.
        if (status != ERROR_SUCCESS) return Fail(failure, path, status);
        // The ProgID is written again each time a key is opened in create mode, keeping the
        // default value in step with the class.
        if (create && progId != nullptr) status = WriteText(key, nullptr, progId);
        if (status == ERROR_SUCCESS) status = WriteText(key, name, text);
        RegCloseKey(key);
        // path ends with a backslash, so path + name reads as key\value in the message.
        if (status != ERROR_SUCCESS) return Fail(failure, path + name, status);
    }
    return true;
}

bool DeviceRegistryKey::SetDeviceString(const wchar_t* name, const std::wstring& text, RegistryFailure* failure) const {
    return SetString(devicePath_, true, name, text, failure);
}

bool DeviceRegistryKey::SetDeviceInteger(const wchar_t* name, long value, RegistryFailure* failure) const {
    // Opens without creating: an integer can only be written after SetDeviceString has created the
    // key. Otherwise the open fails, for instance with ERROR_FILE_NOT_FOUND. The value is stored
    // as decimal text, so 30 becomes "30".
    return SetString(devicePath_, false, name, std::to_wstring(value), failure);
}

bool DeviceRegistryKey::SetServiceInfoString(const wchar_t* name, const std::wstring& text,
                                             RegistryFailure* failure) const {
    return SetString(serviceInfoPath_, true, name, text, failure);
}

bool DeviceRegistryKey::SetServiceInfoInteger(const wchar_t* name, long value, RegistryFailure* failure) const {
    // Unlike SetDeviceInteger, this creates the shared key when it is missing.
    return SetString(serviceInfoPath_, true, name, std::to_wstring(value), failure);
}

std::wstring DeviceRegistryKey::GetDeviceString(const wchar_t* name) const {
    if (devicePath_.empty()) return {};
    return dialogs::ReadRegistryString(devicePath_, name);
}

// Stored as text, so the value is parsed back by DecimalValue.
long DeviceRegistryKey::GetDeviceInteger(const wchar_t* name) const { return DecimalValue(GetDeviceString(name)); }

long DeviceRegistryKey::GetServiceInfoInteger(const wchar_t* name) const {
    return DecimalValue(dialogs::ReadRegistryString(serviceInfoPath_, name));
}

std::vector<std::wstring> DeviceRegistryKey::EnumerateNames(const std::wstring& deviceClass) {
    return dialogs::SubkeyNames(std::wstring(dialogs::kServiceOposPath) + L"\\" + deviceClass);
}

bool DeviceRegistryKey::DeleteEntry(const std::wstring& deviceClass, const std::wstring& ldn,
                                    RegistryFailure* failure) {
    if (deviceClass.empty() || ldn.empty()) return Fail(failure, L"(no device name)", ERROR_INVALID_PARAMETER);
    const std::wstring path = std::wstring(dialogs::kServiceOposPath) + L"\\" + deviceClass + L"\\" + ldn;
    for (REGSAM view : WriteViews()) {
        const LONG status = DeleteKeyInView(path, view);
        // A key missing from one view is not a failure, so an entry that exists in only one view
        // still deletes cleanly.
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return Fail(failure, path, status);
    }
    return true;
}

// Keeps going after a failed delete and reports false if any entry remained. Views form the outer
// loop, so the 64-bit entries are removed before the 32-bit ones.
bool RemoveAllEntries() {
    bool allRemoved = true;
    const std::pair<const wchar_t*, const wchar_t*> classes[] = {{L"POSPrinter", kPrinterProgId},
                                                                 {L"CashDrawer", kDrawerProgId}};
    for (REGSAM view : WriteViews()) {
        for (const auto& [deviceClass, progId] : classes) {
            for (const std::wstring& ldn : dialogs::ServiceEntries(deviceClass, progId, view)) {
                const std::wstring path = std::wstring(dialogs::kServiceOposPath) + L"\\" + deviceClass + L"\\" + ldn;
                if (DeleteKeyInView(path, view) != ERROR_SUCCESS) allRemoved = false;
            }
        }
    }
    return allRemoved;
}

}  // namespace cfgtool
