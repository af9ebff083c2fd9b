// Discovery, the spooler channel and the system helpers as a Windows
// program sees them under Wine: no USB printers, no COM port interfaces, a
// spooler without our printer.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "svcobj/transport/device.h"
#include "svcobj/transport/direct_connection.h"
#include "svcobj/transport/discovery.h"

namespace {

// Splits count strings packed back to back, each ended by a zero byte. For "LPT1:\0LPT2:\0" with
// count 2 it steps 6 bytes to the second name and gives {"LPT1:", "LPT2:"}.
std::vector<std::string> Unpack(const char* buffer, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(buffer);
        buffer += names.back().size() + 1;
    }
    return names;
}

// Four names that cannot connect are tried: an unknown queue, an empty name, null and 300
// characters. Each gives 1281, and the send afterwards gets 3 with nothing connected.
TEST(Spooler, AMissingPrinterGives1281AndLeavesNothingConnected) {
    const std::string tooLong(300, 'P');
    for (const char* name : {"ZV No Such Printer", "", static_cast<const char*>(nullptr), tooLong.c_str()})
        EXPECT_EQ(ZV_DrvConnect(name), 1281) << (name ? name : "(null)");
    EXPECT_EQ(ZV_SendCmd(reinterpret_cast<const unsigned char*>("x"), 1), 3);

    _t_CONFIG_STATE state = {};
    // For type 5 the factory builds the device from the name alone. Its write, which opens the
    // queue first, reports the same 1281.
    state.type = 5;
    std::strcpy(state.name, "ZV No Such Printer");
    Device* device = DeviceFactory::create(&state);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->write(reinterpret_cast<const unsigned char*>("x"), 1), 1281);
    // A queue never answers: a query is no error and receives nothing.
    unsigned char reply[2] = {0xEE, 0xEE};
    // The capacity of 2 must come back as 0 and the 0xEE fill must survive, showing that read
    // writes nothing into reply.
    unsigned int length = 2;
    EXPECT_EQ(device->read(reinterpret_cast<const unsigned char*>("\x10\x04\x01"), 3, reply, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(reply[0], 0xEE);
    DeviceFactory::destory(device);
}

TEST(UsbDiscovery, NoPrinterOfOursAttached) {
    // The sentinel text and count reveal any write. With nothing attached, getUsbPrinters returns
    // 1024 and leaves count at 42, and each lookup returns 0.
    char buffer[1024] = "unchanged";
    int count = 42;
    EXPECT_EQ(getUsbPrinters(buffer, &count), 1024);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(getZorvikUSBPrinter(buffer), 0);
    EXPECT_EQ(getAllZorvikUSBPrinter(buffer), 0);
    EXPECT_EQ(getUSBPrinterByPidVid(buffer, 0x5720, 0x2E3C), 0);
    EXPECT_EQ(ZV_UsbConnect(""), 1025);
    // The device-path check gives 1 for this path although no such device is attached.
    EXPECT_EQ(isZorvikUsbDev("\\\\?\\usb#vid_2e3c&pid_5720#1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"), 1);
}

TEST(PortDiscovery, SpoolerPortsAndParallelNames) {
    int count = 0;
    void* ports = enumPrinterPorts(&count);
    // With no spooler ports, both lists fail, with 512 and 256, and count stays 0. Otherwise the
    // packed lists are split with Unpack and each name is checked.
    if (ports == nullptr) {
        EXPECT_EQ(count, 0);
        char buffer[64];
        EXPECT_EQ(getParallelPorts(buffer, &count), 512);
        EXPECT_EQ(getSerialPorts(buffer, &count), 256);
        return;
    }
    ReleasePointer(ports);
    std::vector<char> buffer(64 * 1024);
    int parallel = -1;
    ASSERT_EQ(getParallelPorts(buffer.data(), &parallel), 0);
    for (const std::string& name : Unpack(buffer.data(), parallel)) {
        EXPECT_EQ(_strnicmp(name.c_str(), "LPT", 3), 0) << name;
        EXPECT_EQ(name.back(), ':') << name;
    }
    int serial = -1;
    ASSERT_EQ(getSerialPorts(buffer.data(), &serial), 0);
    for (const std::string& name : Unpack(buffer.data(), serial)) EXPECT_EQ(name.back(), ':') << name;
}

TEST(PortDiscovery, SerialPortsFromTheRegistryEndInAColon) {
    HKEY key = nullptr;
    // The volatile value is named with the process id so that parallel runs do not collide. sizeof
    // value includes the terminator, which makes 6 bytes.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char value[] = "COM12";
    const std::string name = "ZvDiscoveryTest" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
              ERROR_SUCCESS);
    SSerInfo* list = nullptr;
    // The registry holds "COM12", but the enumeration must report "COM12:" with a colon appended.
    // ReleaseSSerInfo then returns null.
    EXPECT_EQ(EnumSerialsFromReg(&list), 1);
    bool found = false;
    for (SSerInfo* info = list; info != nullptr; info = info->next) found |= std::strcmp(info->portName, "COM12:") == 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(ReleaseSSerInfo(list), nullptr);
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);

    // Wine registers no COM port interfaces: an empty list, but a success.
    list = reinterpret_cast<SSerInfo*>(1);
    EXPECT_EQ(EnumPortsWdm(&list), 1);
    EXPECT_EQ(ReleaseSSerInfo(list), nullptr);
}

TEST(SystemHelpers, NameTheSystem) {
    // 260 wide characters, because getOsName always writes index 259.
    wchar_t name[260] = L"";
    EXPECT_EQ(getOsName(name), 1);
    EXPECT_EQ(std::wstring(name).rfind(L"Microsoft Windows", 0) == 0 || std::wstring(name) == L"Unknow OS", true);
    EXPECT_EQ(getOsName(nullptr), 0);
    // Expects a 64-bit system, since GetSystemBits reports the processor, not this process.
    EXPECT_EQ(GetSystemBits(), 64);
    SYSTEM_INFO info = {};
    SafeGetNativeSystemInfo(&info);
    EXPECT_NE(info.dwNumberOfProcessors, 0u);
    wchar_t ip[64] = L"";
    EXPECT_NE(GetLocalIp(ip), -2);  // any adapters or none, but no crash
    EXPECT_EQ(GetLocalIp(nullptr), -1);
    EXPECT_EQ(isChineseOs(), GetSystemDefaultLangID() == 2052 ? 1 : 0);
    // May be null when the spooler reports no folder; ReleasePointer is called either way.
    char* dir = getPrinterDriverDir(1);
    if (dir != nullptr) {
        EXPECT_NE(std::strlen(dir), 0u);
    }
    ReleasePointer(dir);
}

TEST(SystemHelpers, ConvertText) {
    char narrow[64];
    EXPECT_EQ(wchar2Ansi(L"Receipt 42", narrow), 10);
    EXPECT_STREQ(narrow, "Receipt 42");
    // The byte strings are each other's inverse: wchar2cp936 must produce these bytes, and
    // char2wchar936 must turn them back into the same two characters.
    EXPECT_GT(wchar2cp936(L"\x6253\x5370", narrow), 0);  // "print" in Chinese
    EXPECT_STREQ(narrow, "\xB4\xF2\xD3\xA1");
    wchar_t wide[16];
    EXPECT_EQ(char2wchar936("\xB4\xF2\xD3\xA1", wide), 2);
    EXPECT_EQ(std::wstring(wide), L"\x6253\x5370");
    // Only the ASCII prefix is checked, so the result does not depend on how the last character
    // converts.
    char* text = UTF8_To_string("Caf\xC3\xA9");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).substr(0, 3), "Caf");
    ReleasePointer(text);
    EXPECT_EQ(UTF8_To_string(nullptr), nullptr);
    EXPECT_EQ(wchar2Ansi(nullptr, narrow), 0);
}

// The wildcard source copies the folder's contents into an existing target. Cleanup deletes the
// files before the folders, since RemoveDirectoryA removes only empty folders.
TEST(SystemHelpers, CopyADirectory) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string from = std::string(temp) + "zv-copy-from-" + std::to_string(GetCurrentProcessId());
    const std::string to = std::string(temp) + "zv-copy-to-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(from.c_str(), nullptr);
    CreateDirectoryA(to.c_str(), nullptr);
    HANDLE file = CreateFileA((from + "\\a.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_EQ(copyDirFiles((from + "\\*").c_str(), to.c_str()), 1);
    EXPECT_NE(GetFileAttributesA((to + "\\a.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(copyDirFiles(nullptr, to.c_str()), 0);
    DeleteFileA((from + "\\a.txt").c_str());
    DeleteFileA((to + "\\a.txt").c_str());
    RemoveDirectoryA(from.c_str());
    RemoveDirectoryA(to.c_str());
}

}  // namespace
