#pragma once
// Reader of a device's key and of the key shared by all devices, under
// HKEY_LOCAL_MACHINE. Every value is REG_SZ text; numbers are decimal text.
#include <string>


class CServiceRegistry {
public:
    // Builds the two key paths only; no key is opened here.
    CServiceRegistry(const std::string& deviceClass, const std::string& deviceName);

    // Throw OposRegistryError when the key or the value cannot be read (a
    // value of another type than REG_SZ counts as missing); the number
    // readers throw StringError("StringToNum") for a text without a number.
    int GetNumber(const std::string& valueName) const;
    std::string GetString(const std::string& valueName) const;
    int GetSharedNumber(const std::string& valueName) const;

    const std::string& DeviceKey() const { return m_deviceKey; }
    const std::string& SharedKey() const { return m_sharedKey; }

private:
    std::string m_deviceKey;
    std::string m_sharedKey;
};
