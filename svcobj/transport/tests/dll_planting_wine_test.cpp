// A POS application whose folder (and current folder) holds DLLs named like
// the system DLLs the driver loads late: the driver's helpers that load
// them (GetLocalIp, copyDirFiles) must take the system's own. The test
// copies itself, svcobj.dll and the planted DLLs into a fresh folder, runs
// the copy from there (Wine told to prefer a native DLL where it finds one)
// and looks for the planted DLLs' markers.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "svcobj/transport/discovery.h"

namespace {

const char* const kPlanted[] = {"iphlpapi.dll", "shell32.dll"};

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('\\')); }

std::string OwnPath() {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return self;
}

TEST(DllPlanting, TheDriverLoadsTheSystemsDllsNotThosePlantedBesideTheApplication) {
    if (std::getenv("ZV_PLANT_CHILD") != nullptr) {
        // The copy, in the planted folder: use both late-loaded DLLs.
        wchar_t address[64] = L"";
        GetLocalIp(address);
        copyDirFiles("C:\\zv-no-such-folder\\*", "C:\\zv-no-such-target");
        return;
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string plant = std::string(temp) + "zv-planted-" + std::to_string(GetCurrentProcessId());
    const std::string markers = plant + "\\markers";
    CreateDirectoryA(plant.c_str(), nullptr);
    CreateDirectoryA(markers.c_str(), nullptr);
    const std::string bin = Folder(OwnPath());
    ASSERT_TRUE(CopyFileA(OwnPath().c_str(), (plant + "\\pos.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "\\svcobj.dll").c_str(), (plant + "\\svcobj.dll").c_str(), FALSE));
    for (const char* name : kPlanted)
        ASSERT_TRUE(CopyFileA((bin + "\\planted\\" + name).c_str(), (plant + "\\" + name).c_str(), FALSE)) << name;

    SetEnvironmentVariableA("ZV_PLANT_CHILD", "1");
    SetEnvironmentVariableA("ZV_PLANT_MARKERS", markers.c_str());
    // Under Wine a builtin DLL would win over any file; make the native one
    // win for the copy, as it does on Windows, so that only the search order
    // decides. (Wine's per-program overrides; Windows has no such key.)
    const char* const kOverrides = "Software\\Wine\\AppDefaults\\pos.exe\\DllOverrides";
    HKEY overrides = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &overrides, nullptr),
              ERROR_SUCCESS);
    for (const char* name : {"iphlpapi", "shell32"})
        RegSetValueExA(overrides, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("native,builtin"), 15);
    RegCloseKey(overrides);
    std::string command = "\"" + plant + "\\pos.exe\" --gtest_filter=DllPlanting.*";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, plant.c_str(), &si, &pi));
    SetEnvironmentVariableA("ZV_PLANT_CHILD", nullptr);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    RegDeleteKeyA(HKEY_CURRENT_USER, kOverrides);
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(exitCode, 0u);
    for (const char* name : kPlanted) {
        const std::string marker = markers + "\\loaded-" + name;
        EXPECT_EQ(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES) << "the planted " << name << " ran";
        DeleteFileA(marker.c_str());
    }
    for (const char* name : kPlanted) DeleteFileA((plant + "\\" + name).c_str());
    DeleteFileA((plant + "\\pos.exe").c_str());
    DeleteFileA((plant + "\\svcobj.dll").c_str());
    RemoveDirectoryA(markers.c_str());
    RemoveDirectoryA(plant.c_str());
}

}  // namespace
