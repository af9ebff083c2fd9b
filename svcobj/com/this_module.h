#pragma once
// The module (svcobj.dll, or the program a test links the code into) that
// holds the calling code; no reference is taken. Null when Windows cannot
// tell.
#include <windows.h>

inline HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}
