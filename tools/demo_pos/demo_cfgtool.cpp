// The demo's devices, entered in cfgtool as an installer enters them.
#include "cfgtool/tests/cfgtool_program.h"
#include "tools/demo_pos/demo_dialogs.h"

namespace demo {

namespace {

// Save on a page: the box it answers with, which must be the success text.
bool Saved(driver::Cfgtool& tool, HWND page, int saveButton, const std::wstring& success) {
    // Press yields the message box the click produced, if one appeared.
    const auto box = tool.Press(page, saveButton);
    if (!box) return Fail(L"cfgtool showed no answer to Save");
    Say(L"Save: \"" + box->text + L"\"");
    // Fail always returns false, so a text mismatch is reported and also returns false.
    return box->text == success || Fail(L"cfgtool did not save");
}

}  // namespace

bool ConfigureDevices(const std::wstring& programDir, const Devices& devices) {
    driver::Cfgtool tool(programDir + L"cfgtool.exe");
    // A started process whose main window was not found counts as a failure too.
    if (!tool.Started() || tool.Main() == nullptr) return Fail(L"cfgtool did not start");

    HWND page = tool.PrinterPage();
    Say(L"Printer tab: New " + devices.printer + L", interface ENet, Port Configure");
    driver::NewPrinter(page, devices.printer);
    HWND ethernet = tool.OpenPortDialog(L"ENet", L"Ethernet");
    if (ethernet == nullptr) return Fail(L"no Ethernet dialog");
    driver::EnterAddress(ethernet, devices.address);
    tool.Shot(ethernet, L"cfgtool-ethernet");
    driver::Click(ethernet, IDOK);
    // The port is never typed in; the summary shows 9100 as the ENet default, with lines separated
    // by CRLF.
    const std::wstring summary = L"Interface Type:ENet\r\nIP Address: " + Widen(devices.address) + L"\r\nPort: 9100";
    // The summary control's text must match exactly, CRLF included, or the run stops here.
    if (driver::TextOnceIs(page, IDC_PRN_SUMMARY, summary) != summary) return Fail(L"the port summary stayed wrong");
    Say(L"Ethernet: " + Widen(devices.address) + L", port 9100");
    // The printer must be saved here, before the drawer page, because the drawer page later lists
    // only saved printers.
    if (!Saved(tool, page, IDC_PRN_SAVE, L"Config Printer Success")) return false;
    tool.Shot(tool.Main(), L"cfgtool-printer");

    // The driver's log at level 4 on C:, for the demo's log file.
    driver::PostClick(page, IDC_PRN_LOG_CONFIGURE);
    // The click above is posted, and the Log dialog is then found by its title.
    HWND log = tool.Dialog(L"Log");
    if (log == nullptr) return Fail(L"no Log dialog");
    if (!driver::Select(log, IDC_LOG_LEVEL, L"FunctionTrace") || !driver::Select(log, IDC_LOG_LOCATION, L"C:\\"))
        return Fail(L"the Log dialog lacks a level or C:\\");
    tool.Shot(log, L"cfgtool-log");
    driver::Click(log, IDOK);
    Say(L"Log Configure: FunctionTrace (level 4) on C:\\");

    // Tab index 1 is shown before the drawer page handle is fetched.
    tool.ShowTab(1);
    HWND drawer = tool.DrawerPage();
    Say(L"Cash Drawer tab: New " + devices.drawer + L", uses " + devices.printer + L", pin 2, pulses 50 ms");
    driver::Type(drawer, IDC_DRW_LDN, devices.drawer);
    driver::Click(drawer, IDC_DRW_NEW);
    // Selection fails when the printer saved above is missing from the list.
    if (!driver::Select(drawer, IDC_DRW_USES_PRINTER, devices.printer))
        return Fail(L"the saved printer is not in the drawer page's list");
    // Pin 2 and 50 ms pulses are the page's own defaults.
    if (IsDlgButtonChecked(drawer, IDC_DRW_PIN2) != BST_CHECKED || driver::Text(drawer, IDC_DRW_PULSE_ON) != L"50" ||
        driver::Text(drawer, IDC_DRW_PULSE_OFF) != L"50")
        return Fail(L"the drawer page's defaults changed");
    // The drawer is saved only after the default pin and pulse values have been checked.
    if (!Saved(tool, drawer, IDC_DRW_SAVE, L"Config Drawer Success")) return false;
    tool.Shot(tool.Main(), L"cfgtool-cash-drawer");
    return true;
}

}  // namespace demo
