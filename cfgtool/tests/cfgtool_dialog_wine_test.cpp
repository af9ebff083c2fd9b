// cfgtool driven through its own dialogs as an installer would use it, under
// Wine on a private X display: what it shows, what it leaves in the registry
// (in both registry views) and what the printer receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cfgtool/tests/cfgtool_program.h"
// The stand-in Control Objects' class and interface ids are defined here.
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>

#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

// The trailing backslash lets each test append "POSPrinter\..." or "CashDrawer\..." directly.
const std::wstring kOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";
const std::wstring kServiceInfo = L"SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO";
// Every registry helper below loops over both views, so each write and check covers the 64-bit and
// 32-bit halves of HKLM.
const REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// Widens character by character, which is correct only for ASCII text such as the printer's
// address.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// --- registry, both views ---------------------------------------------------

std::optional<std::wstring> Value(REGSAM view, const std::wstring& path, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t data[2048] = L"";
    // The buffer starts zeroed and the reported size leaves one wchar_t free. A value that fills
    // the buffer still ends in a terminator.
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    // A value of any type other than REG_SZ counts as missing, just like an absent one.
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::wstring(data);
}

bool KeyExists(REGSAM view, const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void WriteEntry(REGSAM view, const std::wstring& path, std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
    HKEY key = nullptr;
    // ASSERT_EQ in a void helper returns only from WriteEntry. The calling test goes on, with its
    // failure already recorded.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // A nullptr name writes the key's default value. The size includes the terminating character.
    for (const auto& [name, text] : values)
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void WriteEntryBothViews(const std::wstring& path, std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
    // The same values go into both views, which lets tests plant entries that the tool must read
    // from either view.
    for (REGSAM view : kViews) WriteEntry(view, path, values);
}

void DeleteTree(const std::wstring& path) {
    for (REGSAM view : kViews) {
        HKEY key = nullptr;
        // The subtree's contents are removed first and then the key itself. A key that does not
        // exist is passed over silently in each view.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
        }
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
    }
}

// Each value equal in both views.
void ExpectValues(const std::wstring& path, std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
    for (REGSAM view : kViews) {
        for (const auto& [name, text] : values) {
            // value_or turns an absent value into "<missing>", so the failure message shows the
            // difference rather than throwing.
            EXPECT_EQ(Value(view, path, name).value_or(L"<missing>"), text)
                << "view " << (view == KEY_WOW64_32KEY ? "32" : "64") << " value " << (name ? name : L"(default)");
        }
    }
}

// --- the program --------------------------------------------------------------

std::wstring ProgramPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // Cuts at the last backslash, leaving the test executable's directory, and then points to the
    // dist folder beside it.
    path.resize(path.rfind(L'\\'));
    return path + L"\\..\\dist\\cfgtool.exe";
}

class Cfgtool : public driver::Cfgtool {
public:
    // Each test's run uses the built executable. Arguments default to none, which opens the main
    // window.
    explicit Cfgtool(const std::wstring& arguments = L"") : driver::Cfgtool(ProgramPath(), arguments) {}
};

// The virtual printer's address typed into the Ethernet dialog.
void EnterPrinterAddress(HWND ethernet) { driver::EnterAddress(ethernet, vprinter::Address()); }

using driver::NewPrinter;

class CfgtoolDialogs : public ::testing::Test {
protected:
    // Removes every entry name the tests create, so each test starts without leftovers from an
    // earlier one.
    void SetUp() override {
        for (const wchar_t* name : {L"POSPrinter\\DlgNet", L"POSPrinter\\DlgSerial", L"POSPrinter\\DlgUsb",
                                    L"POSPrinter\\DlgParent", L"POSPrinter\\OtherVendorPrinter",
                                    L"CashDrawer\\DlgDrawer", L"CashDrawer\\OtherVendorDrawer", L"POSPrinter\\DlgLate"})
            DeleteTree(kOpos + name);
        // Entries whose default value names another Control Object. The tests check that the pages
        // do not list them and that Delete and uninstall leave them in place.
        WriteEntryBothViews(kOpos + L"POSPrinter\\OtherVendorPrinter", {{nullptr, L"Other.Opos.Printer"}, {L"IOType", L"USB"}});
        WriteEntryBothViews(kOpos + L"CashDrawer\\OtherVendorDrawer", {{nullptr, L"Other.Opos.CashDrawer"}});
    }
};

}  // namespace

TEST_F(CfgtoolDialogs, NetworkPrinterIsSavedInBothViewsAndTakesTheThreeSettings) {
    // Empties the virtual printer's record, so the byte check below sees only this test's frames.
    vprinter::Control("clear");
    Cfgtool tool;
    ASSERT_TRUE(tool.Started());
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    ASSERT_NE(page, nullptr);
    // Other vendors' printers are not ours to show.
    for (const std::wstring& name : driver::Items(page, IDC_PRN_DEVICE_NAME)) EXPECT_NE(name, L"OtherVendorPrinter");
    // The combo is sorted, so its order matches kInterfaceTypes and the InterfaceIndex positions.
    EXPECT_EQ(driver::Items(page, IDC_PRN_INTERFACE), (std::vector<std::wstring>{L"COM", L"ENet", L"LPT", L"USB"}));
    // The code page combo starts on its first row.
    EXPECT_EQ(driver::Selected(page, IDC_PRN_CODE_PAGE), L"CP437 [U.S.A., Standard Europe]");

    const std::size_t listed = driver::Items(page, IDC_PRN_DEVICE_NAME).size();
    // Nothing was typed into the LDN field yet, so the list size must stay the same.
    driver::Click(page, IDC_PRN_NEW);  // an empty LDN adds nothing
    EXPECT_EQ(driver::Items(page, IDC_PRN_DEVICE_NAME).size(), listed);
    // Added but never saved, so it must vanish once Delete reloads the list from the registry.
    NewPrinter(page, L"DlgUnsaved");
    NewPrinter(page, L"DlgNet");
    EXPECT_EQ(driver::Selected(page, IDC_PRN_DEVICE_NAME), L"DlgNet");
    HWND ethernet = tool.OpenPortDialog(L"ENet", L"Ethernet");
    ASSERT_NE(ethernet, nullptr);
    // The Ethernet dialog's port field starts at 9100, the same number the summary prints.
    EXPECT_EQ(driver::Text(ethernet, IDC_ETH_PORT), L"9100");
    EnterPrinterAddress(ethernet);
    driver::Click(ethernet, IDOK);
    // The text InterfaceSummary builds for ENet: the address typed in, followed by the fixed port
    // line.
    const std::wstring summary = L"Interface Type:ENet\r\nIP Address: " + Widen(vprinter::Address()) + L"\r\nPort: 9100";
    EXPECT_EQ(driver::TextOnceIs(page, IDC_PRN_SUMMARY, summary), summary);

    // Press returns the message box the click raised, as text and caption, or nothing if none
    // appeared.
    auto saved = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, L"Config Printer Success");
    EXPECT_EQ(saved->caption, L"cfgtool");
    // Each value must match in both views. The code page row 0 is stored as 0.
    ExpectValues(kOpos + L"POSPrinter\\DlgNet", {{nullptr, L"TALVERO.Opos.Printer"},
                                                 {L"IOType", L"ENet"},
                                                 {L"Model", L"80"},
                                                 {L"EthIPAddr", Widen(vprinter::Address()).c_str()},
                                                 {L"PaperType", L"0"},
                                                 {L"CodePage", L"0"}});
    ExpectValues(kServiceInfo, {{L"PrimaryConfig", L"TALVERO"}});

    // The three settings, each answered by the printer.
    ASSERT_TRUE(driver::Select(page, IDC_PRN_CODE_PAGE, L"WCP1252 Latin I"));
    ASSERT_TRUE(driver::Select(page, IDC_PRN_CHARACTER, L"Font-B"));
    ASSERT_TRUE(driver::Select(page, IDC_PRN_PRINT_MODE, L"58mm"));
    const std::pair<int, const wchar_t*> sets[] = {{IDC_PRN_SET_CODE_PAGE, L"Set Code Page success."},
                                                   {IDC_PRN_SET_CHARACTER, L"Set Character success."},
                                                   {IDC_PRN_SET_PRINT_MODE, L"Set Print Mode success."}};
    for (const auto& [button, text] : sets) {
        auto box = tool.Press(page, button);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text, text);
        EXPECT_EQ(box->caption, L"Success");
    }
    // One frame per Set press, in press order, each built for the ENet interface with the selected
    // row.
    EXPECT_EQ(vprinter::Bytes(), "1B1B450203020202000000305A1000"   // code page 16, CRC 0x5A30
                                 "1B1B4502030216010000002BC301"     // font B, CRC 0xC32B
                                 "1B1B450203021A010000002A6955");   // 58 mm, CRC 0x692A

    // A printer that refuses the connection is reported, not praised.
    vprinter::Control("refuse 1");
    auto refused = tool.Press(page, IDC_PRN_SET_PRINT_MODE);
    // Refusal is switched off again at once, so later steps and tests can connect.
    vprinter::Control("refuse 0");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->caption, L"Error");
    EXPECT_NE(refused->text.find(L"Set Print Mode failed"), std::wstring::npos) << refused->text;

    // Delete needs no confirmation and leaves other vendors' entries alone.
    auto deleted = tool.Press(page, IDC_PRN_DELETE);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->text, L"Delete Success");
    EXPECT_EQ(deleted->caption, L"Info");
    for (REGSAM view : kViews) {
        EXPECT_FALSE(KeyExists(view, kOpos + L"POSPrinter\\DlgNet"));
        EXPECT_TRUE(KeyExists(view, kOpos + L"POSPrinter\\OtherVendorPrinter"));
    }
    // After the reload, no printer is selected.
    EXPECT_EQ(driver::Selected(page, IDC_PRN_DEVICE_NAME), L"");
    // The list is the registry's again: a name never saved is gone.
    for (const std::wstring& name : driver::Items(page, IDC_PRN_DEVICE_NAME)) EXPECT_NE(name, L"DlgUnsaved");
}

// Pictures of every window an installer sees, for judging the layout.
TEST_F(CfgtoolDialogs, Screenshots) {
    // A stored COM entry gives the page a printer whose port dialogs can be opened.
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgSerial", {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"COM"}});
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    tool.Shot(tool.Main(), L"main-printer");
    tool.ShowTab(1);
    tool.Shot(tool.Main(), L"main-cash-drawer");
    tool.ShowTab(0);
    ASSERT_TRUE(driver::Select(page, IDC_PRN_DEVICE_NAME, L"DlgSerial"));
    const std::pair<const wchar_t*, const wchar_t*> dialogs[] = {
        {L"COM", L"Serial"}, {L"ENet", L"Ethernet"}, {L"LPT", L"LPT"}, {L"USB", L"USB"}};
    // Each interface's port dialog is opened, photographed and cancelled, so the entry stays as it
    // was.
    for (const auto& [interfaceText, title] : dialogs) {
        HWND dialog = tool.OpenPortDialog(interfaceText, title);
        ASSERT_NE(dialog, nullptr) << title;
        tool.Shot(dialog, std::wstring(L"dialog-") + title);
        driver::Click(dialog, IDCANCEL);
    }
    driver::PostClick(page, IDC_PRN_LOG_CONFIGURE);
    HWND log = tool.Dialog(L"Log");
    ASSERT_NE(log, nullptr);
    tool.Shot(log, L"dialog-Log");
    driver::Click(log, IDCANCEL);
    // Posted rather than sent, so this call returns while the modal About box runs.
    PostMessageW(tool.Main(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = tool.Dialog(L"About cfgtool");
    ASSERT_NE(about, nullptr);
    tool.Shot(about, L"dialog-About");
    driver::Click(about, IDOK);
}

TEST_F(CfgtoolDialogs, SerialPrinterGetsTheSettingsOverItsLineAndSaveRewritesTheEntry) {
    // An entry saved earlier for USB, now on the serial line of the printer.
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgSerial",
                        {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"COM"}, {L"Serial Port", L"COM62"},
                         {L"BaudRate", L"9600"}, {L"ByteSize", L"8"}, {L"Parity", L"0"}, {L"StopBits", L"0"},
                         {L"FlowControl", L"0"}, {L"USBPort", L"\\\\?\\usb#vid_04b8&pid_0e03#1#{a5dcbf10}"}});
    vprinter::Control("clear");
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    ASSERT_TRUE(driver::Select(page, IDC_PRN_DEVICE_NAME, L"DlgSerial"));
    // The interface combo follows the stored IOType.
    EXPECT_EQ(driver::Selected(page, IDC_PRN_INTERFACE), L"COM");
    driver::PostClick(page, IDC_PRN_PORT_CONFIGURE);
    HWND serial = tool.Dialog(L"Serial");
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(driver::Selected(serial, IDC_SER_BAUD), L"9600");
    EXPECT_EQ(driver::Selected(serial, IDC_SER_DATA_BITS), L"8");
    // Stored Parity 0 shows as the dialog's own "NONE" text.
    EXPECT_EQ(driver::Selected(serial, IDC_SER_PARITY), L"NONE");
    EXPECT_EQ(driver::Items(serial, IDC_SER_FLOW), (std::vector<std::wstring>{L"NONE", L"Hardware", L"Xon/Xoff"}));
    driver::Click(serial, IDOK);
    // From the stored numbers through the NameOf tables: Parity 0 gives "None", StopBits 0 gives
    // "1" and FlowControl 0 gives "NONE".
    const std::wstring summary = L"Interface Type:COM\r\nPort: COM62\r\nBaudRate: 9600\r\nByteSizes: 8\r\nParity: "
                                 L"None\r\nStopBits: 1\r\nFlowControl: NONE";
    EXPECT_EQ(driver::TextOnceIs(page, IDC_PRN_SUMMARY, summary), summary);
    // Untouched combos, so each frame carries the first row's setting.
    for (int button : {IDC_PRN_SET_CODE_PAGE, IDC_PRN_SET_CHARACTER, IDC_PRN_SET_PRINT_MODE}) {
        auto box = tool.Press(page, button);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, L"Success") << box->text;
    }
    // The same three commands as the network test, built for the COM interface, with CP437, font A
    // and 80 mm rows.
    EXPECT_EQ(vprinter::Bytes(), "1B1B45020202020200000039660000"   // CP437, CRC 0x6639
                                 "1B1B450202021601000000BBC600"     // font A, CRC 0xC6BB
                                 "1B1B450202021A01000000FB8633");   // 80 mm, CRC 0x86FB

    auto saved = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, L"Config Printer Success");
    ExpectValues(kOpos + L"POSPrinter\\DlgSerial", {{L"IOType", L"COM"}, {L"Serial Port", L"COM62"},
                                                    {L"BaudRate", L"9600"}, {L"ByteSize", L"8"}, {L"FlowControl", L"0"}});
    // Value returns nothing here, so the stale USB path was removed in both views.
    for (REGSAM view : kViews) EXPECT_FALSE(Value(view, kOpos + L"POSPrinter\\DlgSerial", L"USBPort"));
}

TEST_F(CfgtoolDialogs, SaveBeforeAPortWasChosen) {
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();

    // USB with no device chosen: said so, nothing written.
    NewPrinter(page, L"DlgUsb");
    ASSERT_TRUE(driver::Select(page, IDC_PRN_INTERFACE, L"USB"));
    // USB was chosen, but no device was ever picked in the USB dialog.
    auto usb = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->text, L"USB device is not attached!");
    // The refusal is the only box; no success box follows it.
    EXPECT_TRUE(driver::NoMessageBox(tool.Id()));
    for (REGSAM view : kViews) EXPECT_FALSE(KeyExists(view, kOpos + L"POSPrinter\\DlgUsb"));

    // The USB dialog finds no supported printer here and keeps OK disabled.
    HWND usbDialog = tool.OpenPortDialog(L"USB", L"USB");
    ASSERT_NE(usbDialog, nullptr);
    // No device path on this system passes UsbPathIsSupportedPrinter, so there is nothing to
    // confirm.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(usbDialog, IDOK)));
    driver::Click(usbDialog, IDCANCEL);

    // COM with no port: warned, then written empty.
    NewPrinter(page, L"DlgLate");
    ASSERT_TRUE(driver::Select(page, IDC_PRN_INTERFACE, L"COM"));
    auto warning = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(warning);
    // The warning comes first, and the save still goes ahead; Box fetches the success box that
    // follows it.
    EXPECT_EQ(warning->text, L"Com de!vice is not attached!");
    auto saved = tool.Box();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, L"Config Printer Success");
    // With no port chosen, the text fields are stored empty and the numbers as 0. The paper model
    // is still 80.
    ExpectValues(kOpos + L"POSPrinter\\DlgLate", {{L"IOType", L"COM"}, {L"Serial Port", L""}, {L"BaudRate", L"0"},
                                                  {L"ByteSize", L"0"}, {L"Parity", L"0"}, {L"StopBits", L"0"},
                                                  {L"FlowControl", L"0"}, {L"Model", L"80"}});

    // No connection was ever made.
    auto set = tool.Press(page, IDC_PRN_SET_CODE_PAGE);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->text, L"Device no connected.");
    EXPECT_EQ(set->caption, L"Error");

    // Nothing selected: the page asks for a printer first.
    SendMessageW(GetDlgItem(page, IDC_PRN_DEVICE_NAME), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    auto ask = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text, L"Please Select Printer Type!");
}

namespace {

// The address control's four fields (IPM_GETADDRESS cannot cross processes).
std::wstring ShownAddress(HWND ethernet) {
    std::wstring shown;
    // Each call continues after the previous field and ends when no further Edit child exists.
    for (HWND field = nullptr; (field = FindWindowExW(GetDlgItem(ethernet, IDC_ETH_ADDRESS), field, L"Edit", nullptr));)
        shown += (shown.empty() ? L"" : L".") + driver::TextOf(field);
    return shown;
}

}  // namespace

TEST_F(CfgtoolDialogs, EthernetDialogRefusesABadPortAndKeepsTheAddress) {
    // Nobody listens on this address: the connection attempt after OK fails quietly.
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgNet",
                        {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"ENet"}, {L"EthIPAddr", L"127.0.0.139"}});
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();

    // A printer without a stored address starts from 127.0.0.1.
    NewPrinter(page, L"DlgLate");
    HWND ethernet = tool.OpenPortDialog(L"ENet", L"Ethernet");
    ASSERT_NE(ethernet, nullptr);
    EXPECT_EQ(ShownAddress(ethernet), L"127.0.0.1");
    driver::Click(ethernet, IDCANCEL);

    ASSERT_TRUE(driver::Select(page, IDC_PRN_DEVICE_NAME, L"DlgNet"));
    EXPECT_EQ(driver::Selected(page, IDC_PRN_INTERFACE), L"ENet");
    driver::PostClick(page, IDC_PRN_PORT_CONFIGURE);
    ethernet = tool.Dialog(L"Ethernet");
    ASSERT_NE(ethernet, nullptr);
    // The stored EthIPAddr is shown in the dialog.
    EXPECT_EQ(ShownAddress(ethernet), L"127.0.0.139");

    // Enter does not press OK: the dialog stays open.
    PostMessageW(GetDlgItem(ethernet, IDC_ETH_PORT), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(driver::NoMessageBox(tool.Id()));
    EXPECT_TRUE(IsWindowVisible(ethernet));

    // A new address paired with port 4000, which EthernetPort refuses.
    SendMessageW(GetDlgItem(ethernet, IDC_ETH_ADDRESS), IPM_SETADDRESS, 0, MAKEIPADDRESS(10, 1, 2, 3));
    driver::Type(ethernet, IDC_ETH_PORT, L"4000");
    auto box = tool.Press(ethernet, IDOK);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"Please enter a valid port,wcsBuf");
    EXPECT_EQ(box->caption, L"ERROR");
    // Waits up to 100 × 20 ms, two seconds, for the dialog to close after the error box.
    for (int i = 0; i < 100 && IsWindow(ethernet); ++i) Sleep(20);
    EXPECT_FALSE(IsWindow(ethernet));
    const std::wstring summary = L"Interface Type:ENet\r\nIP Address: 127.0.0.139\r\nPort: 9100";
    EXPECT_EQ(driver::TextOnceIs(page, IDC_PRN_SUMMARY, summary), summary);
}

TEST_F(CfgtoolDialogs, DeleteThatCannotHappenSaysWhatFailedAndKeepsTheEntry) {
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgParent", {{nullptr, L"TALVERO.Opos.Printer"}});
    // A subkey under the entry makes the delete fail.
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgParent\\Sub", {{L"x", L"1"}});
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    ASSERT_TRUE(driver::Select(page, IDC_PRN_DEVICE_NAME, L"DlgParent"));
    auto box = tool.Press(page, IDC_PRN_DELETE);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"Error");
    // The error names the key that could not be removed.
    EXPECT_NE(box->text.find(L"POSPrinter\\DlgParent"), std::wstring::npos) << box->text;
    EXPECT_TRUE(driver::NoMessageBox(tool.Id()));
    for (REGSAM view : kViews) EXPECT_TRUE(KeyExists(view, kOpos + L"POSPrinter\\DlgParent"));
    // The failed delete keeps the selection, unlike a successful one.
    EXPECT_EQ(driver::Selected(page, IDC_PRN_DEVICE_NAME), L"DlgParent");
}

TEST_F(CfgtoolDialogs, DrawerPageSavesInBothViewsAndFollowsNewPrinters) {
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgNet", {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"ENet"}});
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND drawer = tool.DrawerPage();
    tool.ShowTab(1);
    ASSERT_TRUE(IsWindowVisible(drawer));
    for (const std::wstring& name : driver::Items(drawer, IDC_DRW_DEVICE_NAME)) EXPECT_NE(name, L"OtherVendorDrawer");
    for (const std::wstring& name : driver::Items(drawer, IDC_DRW_USES_PRINTER)) EXPECT_NE(name, L"OtherVendorPrinter");
    // Defaults of a fresh drawer page: pulse on 50, with pin 2 checked.
    EXPECT_EQ(driver::Text(drawer, IDC_DRW_PULSE_ON), L"50");
    EXPECT_EQ(IsDlgButtonChecked(drawer, IDC_DRW_PIN2), BST_CHECKED);

    driver::Type(drawer, IDC_DRW_LDN, L"DlgDrawer");
    driver::Click(drawer, IDC_DRW_NEW);
    ASSERT_TRUE(driver::Select(drawer, IDC_DRW_USES_PRINTER, L"DlgNet"));
    driver::Click(drawer, IDC_DRW_PIN5);
    driver::Type(drawer, IDC_DRW_PULSE_ON, L"30");
    // 300 is stored exactly as typed.
    driver::Type(drawer, IDC_DRW_PULSE_OFF, L"300");  // not range-checked
    auto saved = tool.Press(drawer, IDC_DRW_SAVE);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, L"Config Drawer Success");
    ExpectValues(kOpos + L"CashDrawer\\DlgDrawer", {{nullptr, L"TALVERO.OPOS.CashDrawer"}, {L"Uses", L"DlgNet"},
                                                    {L"ConnectPin", L"5"}, {L"PulseOffTime", L"300"},
                                                    {L"PulseOnTime", L"30"}});

    // A printer added on the other page shows up; the choice survives.
    tool.ShowTab(0);
    HWND page = tool.PrinterPage();
    NewPrinter(page, L"DlgLate");
    // LPT is saved without a chosen port; here only a box appearing is required.
    ASSERT_TRUE(driver::Select(page, IDC_PRN_INTERFACE, L"LPT"));
    ASSERT_TRUE(tool.Press(page, IDC_PRN_SAVE));
    tool.ShowTab(1);
    const auto printers = driver::Items(drawer, IDC_DRW_USES_PRINTER);
    EXPECT_NE(std::find(printers.begin(), printers.end(), L"DlgLate"), printers.end());
    // The drawer page's list gains DlgLate while keeping DlgNet selected.
    EXPECT_EQ(driver::Selected(drawer, IDC_DRW_USES_PRINTER), L"DlgNet");

    // Selecting the drawer shows what was saved.
    driver::Click(drawer, IDC_DRW_PIN2);
    driver::Type(drawer, IDC_DRW_PULSE_ON, L"1");
    ASSERT_TRUE(driver::Select(drawer, IDC_DRW_DEVICE_NAME, L"DlgDrawer"));
    EXPECT_EQ(IsDlgButtonChecked(drawer, IDC_DRW_PIN5), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(drawer, IDC_DRW_PIN2), BST_UNCHECKED);
    EXPECT_EQ(driver::Text(drawer, IDC_DRW_PULSE_ON), L"30");
    EXPECT_EQ(driver::Text(drawer, IDC_DRW_PULSE_OFF), L"300");

    auto deleted = tool.Press(drawer, IDC_DRW_DELETE);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->text, L"Delete Success");
    for (REGSAM view : kViews) {
        EXPECT_FALSE(KeyExists(view, kOpos + L"CashDrawer\\DlgDrawer"));
        EXPECT_TRUE(KeyExists(view, kOpos + L"CashDrawer\\OtherVendorDrawer"));
    }
}

TEST_F(CfgtoolDialogs, LogDialogKeepsStoredValuesItCannotShow) {
    // Level 9 is past the seven levels. Location 4 (G:\) is outside the drives this system lists.
    WriteEntryBothViews(kServiceInfo, {{L"LogVerbosity", L"9"}, {L"LogLocation", L"4"}});
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    driver::PostClick(page, IDC_PRN_LOG_CONFIGURE);
    HWND log = tool.Dialog(L"Log");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(driver::Items(log, IDC_LOG_LEVEL).size(), 7u);
    const auto drives = driver::Items(log, IDC_LOG_LOCATION);
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives.front(), L"C:\\");
    // Neither stored number matches a row, so both combos show no selection.
    EXPECT_EQ(driver::Selected(log, IDC_LOG_LEVEL), L"");
    EXPECT_EQ(driver::Selected(log, IDC_LOG_LOCATION), L"");  // no G: here
    driver::Click(log, IDOK);
    // OK with nothing chosen keeps both stored numbers and writes PrimaryConfig.
    ExpectValues(kServiceInfo, {{L"LogVerbosity", L"9"}, {L"LogLocation", L"4"}, {L"PrimaryConfig", L"TALVERO"}});

    driver::PostClick(page, IDC_PRN_LOG_CONFIGURE);
    log = tool.Dialog(L"Log");
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(driver::Select(log, IDC_LOG_LEVEL, L"FunctionAll"));
    ASSERT_TRUE(driver::Select(log, IDC_LOG_LOCATION, L"C:\\"));
    driver::Click(log, IDOK);
    ExpectValues(kServiceInfo, {{L"LogVerbosity", L"6"}, {L"LogLocation", L"0"}});
}

TEST_F(CfgtoolDialogs, UninstallRemovesOnlyOurEntriesInBothViews) {
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgNet", {{nullptr, L"TALVERO.Opos.Printer"}});
    WriteEntryBothViews(kOpos + L"CashDrawer\\DlgDrawer", {{nullptr, L"TALVERO.OPOS.CashDrawer"}});
    {
        // Trailing words do not trigger the removal: the window opens.
        Cfgtool tool(L"-Uninstall now");
        EXPECT_NE(tool.Main(), nullptr);
    }
    // The run with trailing words removed nothing.
    for (REGSAM view : kViews) EXPECT_TRUE(KeyExists(view, kOpos + L"POSPrinter\\DlgNet"));
    // The exact switch removes entries without opening any dialog and exits with 0.
    Cfgtool removal(L"-uninstall");
    ASSERT_TRUE(removal.Started());
    EXPECT_EQ(removal.ExitCode(), 0);
    EXPECT_TRUE(driver::TopLevelDialogs(removal.Id()).empty());
    // Only our entries are gone, in both views. The other Control Objects' entries remain.
    for (REGSAM view : kViews) {
        EXPECT_FALSE(KeyExists(view, kOpos + L"POSPrinter\\DlgNet"));
        EXPECT_FALSE(KeyExists(view, kOpos + L"CashDrawer\\DlgDrawer"));
        EXPECT_TRUE(KeyExists(view, kOpos + L"POSPrinter\\OtherVendorPrinter"));
        EXPECT_TRUE(KeyExists(view, kOpos + L"CashDrawer\\OtherVendorDrawer"));
    }
}

// Registry writes that fail (a name longer than a key name may be) are
// reported with the key, and no success text follows.
TEST_F(CfgtoolDialogs, FailedSavesSayWhatFailed) {
    // 259 characters, longer than the 255 allowed for a registry key name, so creating the key
    // fails.
    const std::wstring tooLong(259, L'L');
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    NewPrinter(page, tooLong);
    ASSERT_TRUE(driver::Select(page, IDC_PRN_INTERFACE, L"ENet"));
    auto printer = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->caption, L"Error");
    // The message contains the key path, cut here to its first characters.
    EXPECT_NE(printer->text.find(L"POSPrinter\\LLLL"), std::wstring::npos) << printer->text;
    EXPECT_TRUE(driver::NoMessageBox(tool.Id()));

    // The drawer needs a saved printer to select under "Uses".
    WriteEntryBothViews(kOpos + L"POSPrinter\\DlgNet", {{nullptr, L"TALVERO.Opos.Printer"}});
    tool.ShowTab(1);
    HWND drawer = tool.DrawerPage();
    driver::Type(drawer, IDC_DRW_LDN, tooLong);
    driver::Click(drawer, IDC_DRW_NEW);
    ASSERT_TRUE(driver::Select(drawer, IDC_DRW_USES_PRINTER, L"DlgNet"));
    auto box = tool.Press(drawer, IDC_DRW_SAVE);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, L"Error");
    EXPECT_NE(box->text.find(L"CashDrawer\\LLLL"), std::wstring::npos) << box->text;
    EXPECT_TRUE(driver::NoMessageBox(tool.Id()));
}

TEST_F(CfgtoolDialogs, SimplifiedChineseSystemGetsChineseTexts) {
    // The run's LANG (cfgtool_dialogs_zh) makes the system language 0x0804.
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    // Save with no printer selected. The prompt is the Chinese counterpart of the English one in
    // SaveBeforeAPortWasChosen.
    auto box = tool.Press(tool.PrinterPage(), IDC_PRN_SAVE);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"请选择打印机类型");
}

// What cfgtool saves is what a POS application's Control Object opens,
// claims, enables and prints through: a network printer and its drawer set
// up through the dialogs alone.
TEST_F(CfgtoolDialogs, SavedNetworkPrinterServesAPosApplication) {
    // Both DLLs are registered silently before any Control Object is created.
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"svcobj.dll"), 0);
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"standin_co.dll"), 0);
    {
        // The tool's scope ends here, before the Control Object opens what was saved.
        Cfgtool tool;
        ASSERT_NE(tool.Main(), nullptr);
        HWND page = tool.PrinterPage();
        NewPrinter(page, L"DlgNet");
        HWND ethernet = tool.OpenPortDialog(L"ENet", L"Ethernet");
        ASSERT_NE(ethernet, nullptr);
        EnterPrinterAddress(ethernet);
        driver::Click(ethernet, IDOK);
        auto printerSaved = tool.Press(page, IDC_PRN_SAVE);
        ASSERT_TRUE(printerSaved);
        EXPECT_EQ(printerSaved->text, L"Config Printer Success");

        tool.ShowTab(1);
        HWND drawer = tool.DrawerPage();
        driver::Type(drawer, IDC_DRW_LDN, L"DlgDrawer");
        driver::Click(drawer, IDC_DRW_NEW);
        ASSERT_TRUE(driver::Select(drawer, IDC_DRW_USES_PRINTER, L"DlgNet"));
        auto drawerSaved = tool.Press(drawer, IDC_DRW_SAVE);
        ASSERT_TRUE(drawerSaved);
        EXPECT_EQ(drawerSaved->text, L"Config Drawer Success");
    }
    // Cleared so that only the application's printing is recorded.
    vprinter::Control("clear");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        // Opens the printer by the device name saved through the dialogs.
        standin::SuitePrinter printer(L"DlgNet");
        ASSERT_TRUE(printer.Ready());
        constexpr DISPID kPrintNormal = 168;
        EXPECT_EQ(printer.app.Method(kPrintNormal, {standin::Arg(2), standin::Arg(L"Configured by cfgtool")}), 0);
    }
    CoUninitialize();
    // The printed text's bytes must appear in what the virtual printer received.
    EXPECT_NE(vprinter::Bytes().find(standin::Hex({'C', 'o', 'n', 'f', 'i', 'g', 'u', 'r', 'e', 'd'})), std::string::npos);
}

TEST_F(CfgtoolDialogs, ParallelPrinterTakesASpoolerPort) {
    Cfgtool tool;
    ASSERT_NE(tool.Main(), nullptr);
    HWND page = tool.PrinterPage();
    NewPrinter(page, L"DlgLate");
    HWND lpt = tool.OpenPortDialog(L"LPT", L"LPT");
    ASSERT_NE(lpt, nullptr);
    const auto ports = driver::Items(lpt, IDC_LPT_PORT);
    ASSERT_FALSE(ports.empty());  // Wine's spooler lists LPT1:
    for (const std::wstring& port : ports) {
        EXPECT_EQ(port.substr(0, 3), L"LPT") << port;
        EXPECT_EQ(port.back(), L':') << port;
    }
    // The first listed port starts selected.
    EXPECT_EQ(driver::Selected(lpt, IDC_LPT_PORT), ports.front());
    driver::Click(lpt, IDOK);
    const std::wstring summary = L"Interface Type:LPT\r\nLPT Port: " + ports.front();
    EXPECT_EQ(driver::TextOnceIs(page, IDC_PRN_SUMMARY, summary), summary);
    auto saved = tool.Press(page, IDC_PRN_SAVE);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text, L"Config Printer Success");
    // The port text stored as LPTPort is the one the dialog listed.
    ExpectValues(kOpos + L"POSPrinter\\DlgLate",
                 {{L"IOType", L"LPT"}, {L"LPTPort", ports.front().c_str()}, {L"Model", L"80"}});
}
