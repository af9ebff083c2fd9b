#pragma once
// The demo's person at the keyboard: cfgtool and sotest, installed beside
// this program, driven through their dialogs. Each step is said on stdout;
// the pictures go to the folder ZV_SHOTS names.
#include <string>

namespace demo {

struct Devices {
    std::wstring printer;  // printer LDN
    std::wstring drawer;   // cash drawer LDN, on that printer
    std::string address;   // the network printer's IPv4 address
};

void Say(const std::wstring& text);
// False after saying what went wrong.
bool Fail(const std::wstring& text);
std::wstring Widen(const std::string& text);

// The printer (ENet, port 9100), the log level and the drawer, saved through cfgtool.
bool ConfigureDevices(const std::wstring& programDir, const Devices& devices);
// Open, Claim, DeviceEnable and Print Receipt on sotest's printer page.
bool PrintSampleReceipt(const std::wstring& programDir, const Devices& devices);

}  // namespace demo
