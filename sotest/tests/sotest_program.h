#pragma once
// The running sotest and the steps a person takes on its printer page, for
// the dialog tests and the demo.
#include <string>

#include "sotest/resource.h"
#include "tests/support/dialog_driver.h"

namespace driver {

class Sotest : public Program {
public:
    explicit Sotest(const std::wstring& path) : Program(path, L"sotest V1.0.0") {}
    HWND Tab() { return GetDlgItem(Main(), IDC_TAB); }
    HWND PrinterPage() { return GetDlgItem(Tab(), IDD_PRINTER_PAGE); }
    HWND DrawerPage() { return GetDlgItem(Tab(), IDD_DRAWER_PAGE); }
    void ShowTab(int index) { SendMessageW(Tab(), TCM_SETCURFOCUS, index, 0); }
    std::wstring Output() { return Text(PrinterPage(), IDC_PRN_OUTPUT); }
    // A click whose handler reports in the output box.
    std::wstring Run(int id) {
        Type(PrinterPage(), IDC_PRN_OUTPUT, L"");
        Click(PrinterPage(), id);
        return Output();
    }

    // Open, Claim and DeviceEnable through the page, then the timer's enabling.
    bool OpenPrinter(const std::wstring& ldn) {
        HWND page = PrinterPage();
        if (!Select(page, IDC_PRN_LDN, ldn)) return false;
        if (Run(IDC_PRN_OPEN) != L"OPen:Success") return false;
        if (Run(IDC_PRN_CLAIM) != L"Claim:Success") return false;
        if (Run(IDC_PRN_DEVICE_ENABLE) != L"Device Enable:Success") return false;
        return Eventually([&] { return Enabled(page, IDC_PRN_PRINT_NORMAL); });
    }

    // Print Receipt, posted: a message box (Abort/Retry/Ignore, a warning)
    // may come up while it is handled. Ends once the output box shows the
    // outcome or a box shows; the box is returned open (nullptr without one).
    HWND PrintReceipt(DWORD timeoutMs = 60000) {
        Type(PrinterPage(), IDC_PRN_OUTPUT, L"");
        PostClick(PrinterPage(), IDC_PRN_PRINT_RECEIPT);
        return ReceiptGoesOn(timeoutMs);
    }
    // After Print Receipt or an answer to its box: the next box, or nullptr
    // once the outcome shows.
    HWND ReceiptGoesOn(DWORD timeoutMs = 60000) {
        HWND box = nullptr;
        Eventually([&] {
            box = WaitForMessageBox(Id(), 0);
            return box != nullptr || !Output().empty();
        }, timeoutMs);
        return box;
    }
};

}  // namespace driver
