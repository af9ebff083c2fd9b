/*
 * Implements the serial, USB, LPT and Ethernet dialogs opened by Port Configure on the printer
 * page. None of them returns its choice. Each writes into the global g_portSelection on OK, and
 * the serial and Ethernet constructors also seed it with the values they are given. The printer
 * page later reads that struct both to connect and to save. The USB dialog rescans the present USB
 * device interfaces whenever a device arrives or is removed. The LPT list comes from the spooler's
 * port enumeration.
 */
#include "cfgtool/port_dialogs.h"

#include <commctrl.h>
#include <dbt.h>
#include <setupapi.h>
#include <winspool.h>

#include "cfgtool/printer_rules.h"
#include "cfgtool/resource.h"
#include "dialog_common/device_interfaces.h"
#include "dialog_common/exports.h"

namespace cfgtool {

// Zero-initialised, so usb.attached starts at 0 and every text field starts empty until a dialog
// fills it.
PortSelection g_portSelection = {};

namespace {

const GUID kUsbDeviceInterface = {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

void Select(HWND combo, int index) { SendMessageW(combo, CB_SETCURSEL, index, 0); }

// The device paths of the present USB device interfaces, in index order; a
// failed detail query other than for buffer size ends the scan with nothing.
std::vector<std::wstring> PresentUsbDevicePaths() {
    std::vector<std::wstring> paths;
    // The callback always returns true, so only a failed detail query can end the walk early.
    const bool complete = dialogs::ForEachDeviceInterface(
        kUsbDeviceInterface, dialogs::DetailFailure::endWalk, [&](HDEVINFO, SP_DEVINFO_DATA&, const wchar_t* path) {
            paths.emplace_back(path);
            return true;
        });
    if (!complete) paths.clear();
    return paths;
}

}  // namespace

CSerialDlg::CSerialDlg(const std::wstring& port, const ComParams& params) {
    CopyField(g_portSelection.serialPort, port.c_str());
    g_portSelection.serial = params;
}

void CSerialDlg::OnInitDialog() {
    dialogs::FillCombosFromTemplate(Window(), IDD_SERIAL);
    HWND ports = Item(IDC_SER_PORT);
    int portCount = 0;
    // Serial ports are listed only when the spooler enumeration succeeds. That result serves only
    // as the check and is released at once. The port names come from the linked list EnumPortsWdm
    // builds.
    if (void* spoolerPorts = enumPrinterPorts(&portCount)) {
        dialogs::ReleasePorts(spoolerPorts);
        dialogs::SSerInfo* list = nullptr;
        EnumPortsWdm(&list);
        for (const dialogs::SSerInfo* info = list; info != nullptr; info = info->next)
            SendMessageW(ports, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info->portName));
        // Row 0 is selected first. The stored port is then looked up by exact text on the next
        // line.
        Select(ports, 0);
        ReleaseSSerInfo(list);
    }
    dialogs::ComboSelectExact(ports, g_portSelection.serialPort);
    const ComParams& serial = g_portSelection.serial;
    // Baud is mapped to its row by BaudRateRow. Data bits always show row 0. Parity, stop bits and
    // flow control are used directly as row indices, because OK stores them as combo positions.
    Select(Item(IDC_SER_BAUD), BaudRateRow(serial.baud));
    Select(Item(IDC_SER_DATA_BITS), 0);
    Select(Item(IDC_SER_PARITY), serial.parity);
    Select(Item(IDC_SER_STOP_BITS), serial.stopBits);
    Select(Item(IDC_SER_FLOW), serial.flowControl);
}

bool CSerialDlg::OnCommand(int id, int code) {
    if (id != IDOK) return false;
    const std::wstring port = dialogs::ComboSelectedText(Item(IDC_SER_PORT));
    // When no port is selected nothing is copied, yet the dialog still closes with IDOK.
    if (!port.empty()) {
        ComParams& serial = g_portSelection.serial;
        CopyField(g_portSelection.serialPort, port.c_str());
        // The baud value is parsed from the combo text, for example "9600" gives 9600. Data bits
        // are always stored as 8.
        serial.baud = static_cast<int>(DecimalValue(dialogs::ComboSelectedText(Item(IDC_SER_BAUD))));
        serial.dataBits = 8;
        serial.parity = dialogs::ComboSelection(Item(IDC_SER_PARITY));
        serial.stopBits = dialogs::ComboSelection(Item(IDC_SER_STOP_BITS));
        serial.flowControl = dialogs::ComboSelection(Item(IDC_SER_FLOW));
    }
    EndModal(IDOK);
    return true;
}

void CUsbPortDlg::OnInitDialog() { Scan(); }

// Rebuilds entries_ and the combo from scratch on every call. Only paths accepted by
// UsbPathIsSupportedPrinter are kept; each is named by UsbEntryName and marked attached. OK is
// disabled while no entry is found.
void CUsbPortDlg::Scan() {
    entries_.clear();
    HWND combo = Item(IDC_USB_PORT);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const std::wstring& path : PresentUsbDevicePaths()) {
        if (!UsbPathIsSupportedPrinter(path)) continue;
        UsbPortEntry entry = {};
        entry.attached = 1;
        CopyField(entry.name, UsbEntryName(path).c_str());
        CopyField(entry.path, path.c_str());
        entries_.push_back(entry);
    }
    for (const UsbPortEntry& entry : entries_)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name));
    if (!entries_.empty()) Select(combo, 0);
    EnableWindow(Item(IDOK), entries_.empty() ? FALSE : TRUE);
}

bool CUsbPortDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR* result) {
    if (message != WM_DEVICECHANGE) return false;
    // Every WM_DEVICECHANGE is answered TRUE, but only arrival and removal trigger a rescan.
    if (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) Scan();
    *result = TRUE;
    return true;
}

bool CUsbPortDlg::OnCommand(int id, int code) {
    if (id != IDOK) return false;
    const std::wstring name = dialogs::ComboSelectedText(Item(IDC_USB_PORT));
    // With no row selected, OK does nothing and the dialog stays open.
    if (name.empty()) return true;
    // Entries are matched by display name, so if two devices share a name, the first entry is the
    // one taken.
    for (const UsbPortEntry& entry : entries_) {
        if (name == entry.name) {
            g_portSelection.usb = entry;
            break;
        }
    }
    EndModal(IDOK);
    return true;
}

void CLPTPortDlg::OnInitDialog() {
    HWND combo = Item(IDC_LPT_PORT);
    int count = 0;
    // enumPrinterPorts returns the spooler's PORT_INFO_2W array and sets count. Only names that
    // isLPT accepts are listed.
    auto* ports = static_cast<PORT_INFO_2W*>(enumPrinterPorts(&count));
    for (int i = 0; i < count; ++i) {
        if (isLPT(ports[i].pPortName)) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ports[i].pPortName));
    }
    dialogs::ReleasePorts(ports);
    const bool any = SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0;
    if (any) Select(combo, 0);
    EnableWindow(Item(IDOK), any ? TRUE : FALSE);
}

bool CLPTPortDlg::OnCommand(int id, int code) {
    if (id != IDOK) return false;
    // Copies the selected text. OK is disabled when the list is empty, so this normally has a
    // port.
    CopyField(g_portSelection.lptPort, dialogs::ComboSelectedText(Item(IDC_LPT_PORT)).c_str());
    EndModal(IDOK);
    return true;
}

CEthernettDlg::CEthernettDlg(const std::wstring& address) {
    CopyField(g_portSelection.ipAddress, address.c_str());
    // The port is reset to 9100 regardless of anything stored.
    g_portSelection.ipPort = 9100;
}

void CEthernettDlg::OnInitDialog() {
    // The address control takes the address as one number, first field highest.
    unsigned fields[4] = {};
    if (swscanf(g_portSelection.ipAddress, L"%u.%u.%u.%u", &fields[0], &fields[1], &fields[2], &fields[3]) == 4)
        SendMessageW(Item(IDC_ETH_ADDRESS), IPM_SETADDRESS, 0,
                     MAKEIPADDRESS(fields[0], fields[1], fields[2], fields[3]));
    SetItemText(IDC_ETH_PORT, L"9100");
}

bool CEthernettDlg::OnCommand(int id, int code) {
    if (id != IDOK) return false;
    // EthernetPort yields no value for text it rejects. In that case only a message appears, and
    // ipPort and ipAddress keep the values the constructor set.
    const std::optional<int> port = EthernetPort(ItemText(IDC_ETH_PORT));
    if (!port) {
        Message(L"Please enter a valid port,wcsBuf", L"ERROR", MB_OKCANCEL);
    } else {
        g_portSelection.ipPort = *port;
        DWORD address = 0;
        // The control hands the address back as one DWORD, and FormatIPv4 turns it into dotted
        // text for the field.
        SendMessageW(Item(IDC_ETH_ADDRESS), IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
        CopyField(g_portSelection.ipAddress, FormatIPv4(address).c_str());
    }
    // Closes after an invalid port too, keeping the address it was given.
    EndModal(IDOK);
    return true;
}

}  // namespace cfgtool
