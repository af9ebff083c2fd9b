/* Stands in for a DLL planted beside a POS application under a system
 * DLL's name: loading it leaves a marker file in the folder named by
 * ZV_PLANT_MARKERS, so the test sees it was loaded. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char folder[MAX_PATH], own[MAX_PATH], marker[2 * MAX_PATH];
        if (GetEnvironmentVariableA("ZV_PLANT_MARKERS", folder, MAX_PATH) == 0) return TRUE;
        GetModuleFileNameA(instance, own, MAX_PATH);
        const char* name = strrchr(own, '\\') ? strrchr(own, '\\') + 1 : own;
        wsprintfA(marker, "%s\\loaded-%s", folder, name);
        HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    return TRUE;
}

/* The functions the driver looks up, failing as a broken copy would. */
__declspec(dllexport) ULONG WINAPI GetAdaptersInfo(void* info, ULONG* size) {
    (void)info;
    (void)size;
    return ERROR_NOT_SUPPORTED;
}
__declspec(dllexport) int WINAPI SHFileOperationA(void* operation) {
    (void)operation;
    return 1;
}
