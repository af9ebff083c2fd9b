#pragma once
// Reading the OPOS entries: the logical device names of a device class whose
// service object is ours, in registry enumeration order, from the program's
// own registry view (or the one given).
#include <windows.h>

#include <string>
#include <vector>

namespace dialogs {

extern const wchar_t* const kServiceOposPath;  // SOFTWARE\OLEforRetail\ServiceOPOS

// Names of the subkeys of HKLM\path (each up to 259 characters).
std::vector<std::wstring> SubkeyNames(const std::wstring& path, REGSAM view = 0);
// A REG_SZ value of HKLM\path ("" when missing or of another type); name
// nullptr reads the default value.
std::wstring ReadRegistryString(const std::wstring& path, const wchar_t* name, REGSAM view = 0);
// The LDNs under ServiceOPOS\deviceClass whose default value is progId.
std::vector<std::wstring> ServiceEntries(const wchar_t* deviceClass, const wchar_t* progId, REGSAM view = 0);

}  // namespace dialogs
