/*
 * Runs the printer page. It lists the POSPrinter entries of this service object and lets the user
 * pick an interface and set up its port through the port dialogs. It then saves the chosen values
 * under the device key. Port choices travel through g_portSelection: the dialogs fill it,
 * UpdateInterfaceSummary connects with it and shows the summary, and SavePrinterValues writes it
 * out. A successful connection sets connected_, which the three Set buttons require before they
 * send a setting frame through ZV_QueryCmd; Port Configure clears it first. Log settings are
 * edited in the modal CLogDlg.
 */
#include "cfgtool/printer_page.h"

#include <cstring>

#include "cfgtool/code_page_table.h"
#include "cfgtool/device_registry_key.h"
#include "cfgtool/entry_list.h"
#include "cfgtool/log_dialog.h"
#include "cfgtool/port_dialogs.h"
#include "cfgtool/resource.h"
#include "dialog_common/exports.h"
#include "dialog_common/registry_lists.h"
#include "svcobj/transport/direct_connection.h"

namespace cfgtool {

namespace {

std::wstring PoText(const char* name) {
    // The buffer starts empty, so the result is empty when BaseGetPOText writes nothing.
    wchar_t text[dialogs::kPoTextBufferSize] = L"";
    BaseGetPOText(name, text);
    return text;
}

// The connection functions take texts in the thread's ANSI code page.
std::string Ansi(const std::wstring& text) {
    // With -1 as the length, the first call measures the size including the terminator. A size of
    // 0 means failure; the 1-byte buffer then keeps data() valid and the result ends up empty.
    // Example: L"COM1" gives size 5, and the strlen trim leaves 4 characters.
    const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// Ties each Set button to the setting it sends and to the combo whose selected row becomes the
// setting value.
struct SetButton {
    int id;
    PrinterSetting setting;
    int combo;
    const wchar_t* name;  // as the success and failure texts call it
};
const SetButton kSetButtons[] = {
    {IDC_PRN_SET_CODE_PAGE, PrinterSetting::codePage, IDC_PRN_CODE_PAGE, L"Code Page"},
    {IDC_PRN_SET_CHARACTER, PrinterSetting::character, IDC_PRN_CHARACTER, L"Character"},
    {IDC_PRN_SET_PRINT_MODE, PrinterSetting::printMode, IDC_PRN_PRINT_MODE, L"Print Mode"},
};

// A reply of exactly this single byte counts as the printer refusing the setting.
constexpr unsigned char kNak = 0x15;
// The printer answers a settings frame with one byte (ACK or NAK). Asking for
// more would hold the program until the channel's receive timeout (15 s).
constexpr unsigned int kSettingReplyLength = 1;

}  // namespace

void CPrinterDlg::OnInitDialog() {
    // The log settings exist from the first start on.
    DeviceRegistryKey serviceInfo(L"", L"");
    // Runs on every start. It writes PrimaryConfig and rewrites LogVerbosity with its own current
    // value so that both exist under the service-info key. Results are not checked here.
    serviceInfo.SetServiceInfoString(L"PrimaryConfig", L"TALVERO");
    serviceInfo.SetServiceInfoInteger(L"LogVerbosity", serviceInfo.GetServiceInfoInteger(L"LogVerbosity"));

    dialogs::FillCombosFromTemplate(Window(), IDD_PRINTER_PAGE);
    // Rows are added in table order, so a row index maps straight back to its kCodePageTable entry
    // on save.
    for (const CodePageRow& row : kCodePageTable)
        SendMessageW(Item(IDC_PRN_CODE_PAGE), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name));
    SendMessageW(Item(IDC_PRN_CODE_PAGE), CB_SETCURSEL, kDefaultCodePageRow, 0);
    SendMessageW(Item(IDC_PRN_PRINT_MODE), CB_SETCURSEL, 0, 0);
    SendMessageW(Item(IDC_PRN_CHARACTER), CB_SETCURSEL, 0, 0);

    ReloadPrinterNames();
    dialogs::FillCombo(Item(IDC_PRN_DEVICE_NAME), names_);
    // InterfaceIndex compares rows against kENet, kUsb, kLpt and kCom, so this order and those
    // constants belong together.
    dialogs::FillCombo(Item(IDC_PRN_INTERFACE), {L"ENet", L"USB", L"LPT", L"COM"});
    SendMessageW(Item(IDC_PRN_LDN), EM_LIMITTEXT, 259, 0);
}

bool CPrinterDlg::OnCommand(int id, int code) {
    switch (id) {
    case IDC_PRN_NEW: OnNew(); return true;
    case IDC_PRN_DELETE: OnDelete(); return true;
    case IDC_PRN_SAVE: OnSave(); return true;
    case IDC_PRN_PORT_CONFIGURE: OnPortConfigure(); return true;
    case IDC_PRN_LOG_CONFIGURE: {
        CLogDlg log;
        // The owner is the top-level window, so the dialog is modal to the whole program rather
        // than only to this tab page.
        log.RunModal(IDD_LOG, GetAncestor(Window(), GA_ROOT));
        return true;
    }
    case IDC_PRN_DEVICE_NAME:
        if (code == CBN_SELCHANGE) OnSelectDevice();
        return true;
    case IDC_PRN_INTERFACE:
        if (code == CBN_SELCHANGE) UpdateInterfaceSummary();
        return true;
    }
    // Buttons not handled in the switch are looked up in kSetButtons. An id found in neither place
    // returns false.
    for (const SetButton& button : kSetButtons) {
        if (button.id == id) {
            OnSet(button.setting);
            return true;
        }
    }
    return false;
}

void CPrinterDlg::ReloadPrinterNames() { names_ = dialogs::ServiceEntries(L"POSPrinter", kPrinterProgId); }

int CPrinterDlg::InterfaceIndex() const { return dialogs::ComboSelection(Item(IDC_PRN_INTERFACE)); }

void CPrinterDlg::OnNew() { AddNewName(*this, IDC_PRN_LDN, IDC_PRN_DEVICE_NAME, names_); }

void CPrinterDlg::OnDelete() {
    DeleteSelectedEntry(*this, IDC_PRN_DEVICE_NAME, L"POSPrinter", L"printer", [this]() -> const auto& {
        ReloadPrinterNames();
        return names_;
    });
}

// An entry with no IOType shows COM. Otherwise the stored text, such as "USB", is selected by
// exact match. No port values are loaded here, and CB_SETCURSEL sends no CBN_SELCHANGE, so the
// summary is not refreshed.
void CPrinterDlg::OnSelectDevice() {
    const std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_PRN_DEVICE_NAME));
    if (ldn.empty()) return;
    const std::wstring ioType = DeviceRegistryKey(L"POSPrinter", ldn).GetDeviceString(L"IOType");
    HWND combo = Item(IDC_PRN_INTERFACE);
    if (ioType.empty()) {
        SendMessageW(combo, CB_SETCURSEL, kCom, 0);
        return;
    }
    dialogs::ComboSelectExact(combo, ioType);
}

// Connects with the current g_portSelection values for the chosen interface. Ethernet always uses
// port 9100, not ipPort. A result of 0 sets connected_; any other result leaves it as it was. With
// no interface chosen, no connection is tried, but the summary is still rewritten.
void CPrinterDlg::UpdateInterfaceSummary() {
    const int index = InterfaceIndex();
    PortSelection& selection = g_portSelection;
    int result = -1;
    switch (index) {
    case kCom: result = ZV_ComConnect2(Ansi(selection.serialPort).c_str(), &selection.serial); break;
    case kENet: result = ZV_NetConnect(Ansi(selection.ipAddress).c_str(), 9100); break;
    case kLpt: result = ZV_LptConnect(Ansi(selection.lptPort).c_str()); break;
    case kUsb: result = ZV_UsbConnect(Ansi(selection.usb.path).c_str()); break;
    }
    if (result == 0) connected_ = true;
    SetItemText(IDC_PRN_SUMMARY, InterfaceSummary(index, selection));
}

// The device is checked before the interface, and each check shows its own message and stops at
// the first choice that is missing.
bool CPrinterDlg::DeviceAndInterfaceChosen() {
    if (dialogs::ComboSelection(Item(IDC_PRN_DEVICE_NAME)) < 0) {
        Message(PoText("PO_ERR_SELECT_PRINTER_TYPE"), L"");
        return false;
    }
    if (InterfaceIndex() < 0) {
        Message(L"Please Select Interface Type", L"");
        return false;
    }
    return true;
}

void CPrinterDlg::OnPortConfigure() {
    // Cleared before anything else. After a failed check or a cancelled dialog, the Set buttons
    // therefore refuse until a later connection succeeds.
    connected_ = false;
    if (!DeviceAndInterfaceChosen()) return;
    const std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_PRN_DEVICE_NAME));
    const DeviceRegistryKey key(L"POSPrinter", ldn);
    HWND owner = GetAncestor(Window(), GA_ROOT);
    INT_PTR result = IDCANCEL;
    switch (InterfaceIndex()) {
    case kCom: {
        // Seeded from the device key so the serial dialog opens with the stored values. The
        // constructor puts them into g_portSelection at once.
        ComParams params = {static_cast<int>(key.GetDeviceInteger(L"BaudRate")),
                            static_cast<int>(key.GetDeviceInteger(L"ByteSize")),
                            static_cast<int>(key.GetDeviceInteger(L"Parity")),
                            static_cast<int>(key.GetDeviceInteger(L"StopBits")),
                            static_cast<int>(key.GetDeviceInteger(L"FlowControl"))};
        CSerialDlg dialog(key.GetDeviceString(L"Serial Port"), params);
        result = dialog.RunModal(IDD_SERIAL, owner);
        break;
    }
    case kLpt: {
        CLPTPortDlg dialog;
        result = dialog.RunModal(IDD_LPT_PORT, owner);
        break;
    }
    case kUsb: {
        CUsbPortDlg dialog;
        result = dialog.RunModal(IDD_USB_PORT, owner);
        break;
    }
    default: {
        std::wstring address = key.GetDeviceString(L"EthIPAddr");
        if (address.empty()) address = L"127.0.0.1";
        CEthernettDlg dialog(address);
        result = dialog.RunModal(IDD_ETHERNET, owner);
        break;
    }
    }
    // Only OK reconnects and refreshes the summary.
    if (result == IDOK) UpdateInterfaceSummary();
}

void CPrinterDlg::OnSave() {
    if (!DeviceAndInterfaceChosen()) return;
    const std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_PRN_DEVICE_NAME));
    const std::wstring interfaceText = dialogs::ComboSelectedText(Item(IDC_PRN_INTERFACE));
    // usb.attached becomes 1 only when the USB dialog's OK has copied an entry. USB therefore
    // cannot be saved until a device has been chosen during this run.
    if (interfaceText == L"USB" && g_portSelection.usb.attached == 0) {
        Message(L"USB device is not attached!", L"");
        return;
    }
    // SavePrinterValues shows its own failure message, so only success is announced here.
    if (SavePrinterValues(ldn, interfaceText)) Message(L"Config Printer Success", L"");
}

bool CPrinterDlg::SavePrinterValues(const std::wstring& ldn, const std::wstring& interfaceText) {
    // Rewritten from scratch, so no value of the previous interface stays
    // behind. A key that cannot be deleted (it has subkeys) is overwritten.
    DeviceRegistryKey::DeleteEntry(L"POSPrinter", ldn);
    const DeviceRegistryKey key(L"POSPrinter", ldn);
    const PortSelection& selection = g_portSelection;
    RegistryFailure failure;
    bool saved = true;
    // Each helper skips its write once saved is false. failure therefore keeps the first write
    // that failed, and no later write is attempted.
    auto text = [&](const wchar_t* name, const std::wstring& value) {
        saved = saved && key.SetDeviceString(name, value, &failure);
    };
    auto number = [&](const wchar_t* name, long value) { saved = saved && key.SetDeviceInteger(name, value, &failure); };
    if (interfaceText == L"COM") {
        // An empty serial port only produces a warning; the values are still written.
        if (selection.serialPort[0] == L'\0') Message(L"Com de!vice is not attached!", L"");
        text(L"IOType", L"COM");
        text(L"Model", L"80");
        text(L"Serial Port", selection.serialPort);
        number(L"BaudRate", selection.serial.baud);
        number(L"ByteSize", selection.serial.dataBits);
        number(L"Parity", selection.serial.parity);
        number(L"StopBits", selection.serial.stopBits);
        number(L"FlowControl", selection.serial.flowControl);
    } else if (interfaceText == L"LPT") {
        text(L"IOType", L"LPT");
        text(L"Model", L"80");
        text(L"LPTPort", selection.lptPort);
    } else if (interfaceText == L"USB") {
        text(L"IOType", L"USB");
        text(L"Model", L"80");
        text(L"USBPort", selection.usb.path);
    } else {
        text(L"IOType", interfaceText);
        text(L"Model", L"80");
        text(L"EthIPAddr", selection.ipAddress);
    }
    // PaperType stores the row index of the print mode combo.
    number(L"PaperType", dialogs::ComboSelection(Item(IDC_PRN_PRINT_MODE)));
    const int codePageRow = dialogs::ComboSelection(Item(IDC_PRN_CODE_PAGE));
    // Stores the table's code, not the row. When nothing is selected, it falls back to
    // kDefaultCodePageRow, the row preselected at start.
    number(L"CodePage", kCodePageTable.at(static_cast<std::size_t>(codePageRow < 0 ? kDefaultCodePageRow : codePageRow)).code);
    if (!saved) Message(L"Could not save the printer " + ldn + L":\r\n" + failure.Describe(), L"Error", MB_ICONERROR);
    return saved;
}

void CPrinterDlg::OnSet(PrinterSetting setting) {
    if (!DeviceAndInterfaceChosen()) return;
    if (!connected_) {
        Message(L"Device no connected.", L"Error");
        return;
    }
    const SetButton* button = nullptr;
    for (const SetButton& candidate : kSetButtons) {
        if (candidate.setting == setting) button = &candidate;
    }
    // button is the kSetButtons row for this setting. The selected row of its combo becomes the
    // value, or 0 when nothing is selected.
    const int row = dialogs::ComboSelection(Item(button->combo));
    std::vector<std::uint8_t> frame = SettingPacket(InterfaceIndex(), setting, row < 0 ? 0 : row);
    unsigned char reply[64] = {};
    unsigned int replyLength = kSettingReplyLength;
    // replyLength is passed by pointer and read back after the call to judge the reply.
    const int result = ZV_QueryCmd(frame.data(), static_cast<int>(frame.size()), reply, &replyLength);
    const std::wstring name = button->name;
    // A nonzero return reports that code. A single NAK byte reports a refusal. Any other outcome,
    // including no reply byte at all, is shown as success.
    if (result != 0) {
        Message(L"Set " + name + L" failed: the printer connection returned code " + std::to_wstring(result) + L".",
                L"Error", MB_ICONERROR);
    } else if (replyLength == 1 && reply[0] == kNak) {
        Message(L"Set " + name + L" failed: the printer refused the setting (NAK).", L"Error", MB_ICONERROR);
    } else {
        Message(L"Set " + name + L" success.", L"Success");
    }
}

}  // namespace cfgtool
