#pragma once
// The running cfgtool and the steps an installer takes in it, for the dialog
// tests and the demo.
#include <cstdio>
#include <string>

#include "cfgtool/resource.h"
#include "tests/support/dialog_driver.h"

namespace driver {

class Cfgtool : public Program {
public:
    explicit Cfgtool(const std::wstring& path, const std::wstring& arguments = L"")
        : Program(path, L"cfgtool v1.0.0", arguments) {}
    HWND Tab() { return GetDlgItem(Main(), IDC_TAB); }
    HWND PrinterPage() { return GetDlgItem(Tab(), IDD_PRINTER_PAGE); }
    HWND DrawerPage() { return GetDlgItem(Tab(), IDD_DRAWER_PAGE); }
    void ShowTab(int index) { SendMessageW(Tab(), TCM_SETCURFOCUS, index, 0); }
    std::optional<driver::Box> Box() { return NextBox(); }
    // Port Configure for the interface chosen on the printer page: the dialog it opens.
    HWND OpenPortDialog(const wchar_t* interfaceText, const wchar_t* title) {
        HWND page = PrinterPage();
        if (!Select(page, IDC_PRN_INTERFACE, interfaceText)) return nullptr;
        PostClick(page, IDC_PRN_PORT_CONFIGURE);
        return Dialog(title);
    }
    void Shot(HWND window, const std::wstring& name) { driver::Shot(window, name); }
};

// A dotted IPv4 address typed into the Ethernet dialog.
inline void EnterAddress(HWND ethernet, const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    SendMessageW(GetDlgItem(ethernet, IDC_ETH_ADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(a, b, c, d));
}

// New + select: the printer page's first steps for an LDN.
inline void NewPrinter(HWND page, const std::wstring& ldn) {
    Type(page, IDC_PRN_LDN, ldn);
    Click(page, IDC_PRN_NEW);
}

}  // namespace driver
