#include "svcobj/foundation/service_registry_win.h"

#include <windows.h>

#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/registry_values.h"

namespace {

class KeyHandle {
public:
    explicit KeyHandle(HKEY key) : m_key(key) {}
    ~KeyHandle() { RegCloseKey(m_key); }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key;
};

// The text of one REG_SZ value. The key path ends in a backslash, so the
// error texts hold two in a row, as the log has always shown them.
std::string ReadValueText(const std::string& keyPath, const std::string& valueName) {
    HKEY key = nullptr;
    // An empty path would open HKEY_LOCAL_MACHINE itself.
    if (keyPath.empty() ||
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        throw OposRegistryError("Error opening " + keyPath + "\\" + valueName);
    KeyHandle guard(key);
    const std::string retrieving = "Error retrieving " + keyPath + "\\" + valueName;

    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        throw OposRegistryError(retrieving);
    // A longer value cannot be read whole; cutting it would hand on a wrong
    // port name or path, so it counts as unreadable.
    if (size > kRegistryValueLimit) throw OposRegistryError(retrieving);

    std::vector<char> buffer(kRegistryValueLimit, 0);
    DWORD read = static_cast<DWORD>(buffer.size());
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        throw OposRegistryError(retrieving);
    if (read > buffer.size()) read = static_cast<DWORD>(buffer.size());
    return RegistryValueText(buffer.data(), read);
}

}  // namespace

CServiceRegistry::CServiceRegistry(const std::string& deviceClass, const std::string& deviceName)
    : m_deviceKey(DeviceKeyPath(deviceClass, deviceName)), m_sharedKey(SharedKeyPath()) {}

int CServiceRegistry::GetNumber(const std::string& valueName) const {
    return RegistryNumber(ReadValueText(m_deviceKey, valueName));
}

std::string CServiceRegistry::GetString(const std::string& valueName) const {
    return ReadValueText(m_deviceKey, valueName);
}

int CServiceRegistry::GetSharedNumber(const std::string& valueName) const {
    return RegistryNumber(ReadValueText(m_sharedKey, valueName));
}
