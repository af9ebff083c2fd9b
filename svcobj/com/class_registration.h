#pragma once
// Self-registration of a COM class under HKEY_CLASSES_ROOT: the ProgID keys,
// the CLSID key with its server, threading model and type library, and the
// removal of the same. Shared by our COM DLLs.
#include <windows.h>

namespace zvcom {

struct ClassRegistration {
    const CLSID* clsid;
    const wchar_t* progId;                    // versioned, "Vendor.Class.1"
    const wchar_t* versionIndependentProgId;  // "Vendor.Class"
    const wchar_t* description;
    const GUID* libid;                        // null: no TypeLib subkey
};

// The full path of the DLL that holds this code.
bool ThisModulePath(wchar_t* path, DWORD capacity);

HRESULT RegisterComClass(const ClassRegistration& entry);
// Removes what RegisterComClass wrote; a key that is already gone is no error.
HRESULT UnregisterComClass(const ClassRegistration& entry);

// The module's embedded type library (resource TYPELIB 1).
HRESULT RegisterModuleTypeLib();
HRESULT UnregisterModuleTypeLib(const GUID& libid, WORD major, WORD minor);

}  // namespace zvcom
