#include "dialog_common/dll_search.h"

#include <windows.h>

namespace dialogs {

void RestrictDllSearch() {
    // Takes the current folder out of the classic search order.
    SetDllDirectoryW(L"");
    // And, where the system has it (Windows 8, or 7 with KB2533623), the
    // default search for every later load: application and system folders.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefault != nullptr) setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace dialogs
