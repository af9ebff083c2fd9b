// Module entry of svcobj.dll.
#include <windows.h>

#include "svcobj/com/com_object.h"
#include "svcobj/foundation/log.h"

HINSTANCE g_hModule = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_hModule = instance;
        DisableThreadLibraryCalls(instance);
        break;
    case DLL_PROCESS_DETACH:
        // reserved != null: the process is ending and its other threads are
        // gone, so the log writer cannot drain the queue any more.
        if (reserved != nullptr) {
            g_fileLog.ShutdownAtProcessExit();
        } else {
            // Unloaded while the process goes on (CoFreeUnusedLibraries):
            // give back the type library so repeated loads do not leak it.
            zvcom::ReleaseModuleTypeInfo();
        }
        break;
    }
    return TRUE;
}
