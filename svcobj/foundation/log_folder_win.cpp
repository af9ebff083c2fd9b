#include "svcobj/foundation/log_folder_win.h"

#include <windows.h>
#include <sddl.h>

namespace {

const char kFolderName[] = "TALVERO";
const char kFileName[] = "TALVERO_Opos_Driver.log";
// Full control for the system and administrators; every user may create and
// append, so that POS programs without administrator rights share one log.
const char kFolderAccess[] = "D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GRGWGX;;;BU)";

std::string CommonDataFolder() {
    char buffer[MAX_PATH];
    for (const char* name : {"ProgramData", "ALLUSERSPROFILE"}) {
        const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
        if (length > 0 && length < sizeof buffer) return std::string(buffer, length);
    }
    return {};
}

}  // namespace

std::string SharedLogFallbackPath() {
    const std::string common = CommonDataFolder();
    if (common.empty()) return {};
    const std::string folder = common + "\\" + kFolderName;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(kFolderAccess, SDDL_REVISION_1, &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    // An existing folder keeps its rights; it was made here or by the installer.
    CreateDirectoryA(folder.c_str(), attributes.lpSecurityDescriptor != nullptr ? &attributes : nullptr);
    if (descriptor != nullptr) LocalFree(descriptor);
    return folder + "\\" + kFileName;
}
