#pragma once
// The tool's registry accessor for one device entry and the shared
// service-info key. Reads and lists use the program's own registry view;
// writes and deletes go to every view an OPOS application may read: on 64-bit
// Windows both the 32-bit and the 64-bit one, so 32- and 64-bit POS programs
// see the same configuration whichever build of the tool wrote it.
#include <windows.h>

#include <string>
#include <vector>

namespace cfgtool {

extern const wchar_t* const kPrinterProgId;  // TALVERO.Opos.Printer
extern const wchar_t* const kDrawerProgId;   // TALVERO.OPOS.CashDrawer

// What a failed write or delete did not reach, for the message box.
struct RegistryFailure {
    std::wstring key;
    LONG status = ERROR_SUCCESS;
    std::wstring Describe() const;
};

// The registry views that writes go to (0 alone on 32-bit Windows).
std::vector<REGSAM> WriteViews();

class DeviceRegistryKey {
public:
    DeviceRegistryKey(std::wstring deviceClass, std::wstring ldn);

    const std::wstring& DeviceKeyPath() const { return devicePath_; }
    const std::wstring& ServiceInfoKeyPath() const { return serviceInfoPath_; }

    // Writes; false (with *failure filled when given) when any view refused.
    bool SetDeviceString(const wchar_t* name, const std::wstring& text, RegistryFailure* failure = nullptr) const;
    bool SetDeviceInteger(const wchar_t* name, long value, RegistryFailure* failure = nullptr) const;
    bool SetServiceInfoString(const wchar_t* name, const std::wstring& text, RegistryFailure* failure = nullptr) const;
    bool SetServiceInfoInteger(const wchar_t* name, long value, RegistryFailure* failure = nullptr) const;

    std::wstring GetDeviceString(const wchar_t* name) const;
    long GetDeviceInteger(const wchar_t* name) const;
    long GetServiceInfoInteger(const wchar_t* name) const;

    static std::vector<std::wstring> EnumerateNames(const std::wstring& deviceClass);
    // Deletes ServiceOPOS\class\ldn in every view; an entry that is not there
    // counts as deleted.
    static bool DeleteEntry(const std::wstring& deviceClass, const std::wstring& ldn,
                            RegistryFailure* failure = nullptr);

private:
    bool SetString(const std::wstring& path, bool create, const wchar_t* name, const std::wstring& text,
                   RegistryFailure* failure) const;

    std::wstring devicePath_;
    std::wstring serviceInfoPath_;
    std::wstring deviceClass_;
};

// -Uninstall: deletes every printer and drawer entry of our service objects
// in every view; other vendors' entries stay. True when all went.
bool RemoveAllEntries();

}  // namespace cfgtool
