/*
 * Runs the cash drawer page. Its two combos list the drawer and printer entries that
 * dialogs::ServiceEntries finds for the two ProgIDs. Picking a drawer loads its Uses, ConnectPin
 * and pulse times from the registry into the controls, and Save writes them back through
 * DeviceRegistryKey. The printer list is reloaded each time the page is shown again, so printers
 * added on the other page can be chosen. New and Delete come from entry_list; New only adds a name
 * to the combo, so a drawer reaches the registry only through a successful Save.
 */
#include "cfgtool/drawer_page.h"

#include "cfgtool/device_registry_key.h"
#include "cfgtool/entry_list.h"
#include "cfgtool/printer_rules.h"
#include "cfgtool/resource.h"
#include "dialog_common/registry_lists.h"

namespace cfgtool {

void CDrawerDlg::OnInitDialog() {
    ReloadLists();
    dialogs::FillCombo(Item(IDC_DRW_DEVICE_NAME), drawers_);
    dialogs::FillCombo(Item(IDC_DRW_USES_PRINTER), printers_);
    // Pin 2 and 50 for both pulse times are what the page shows until a drawer is selected.
    CheckRadioButton(Window(), IDC_DRW_PIN2, IDC_DRW_PIN5, IDC_DRW_PIN2);
    SetItemText(IDC_DRW_PULSE_ON, L"50");
    SetItemText(IDC_DRW_PULSE_OFF, L"50");
    SendMessageW(Item(IDC_DRW_LDN), EM_LIMITTEXT, 259, 0);
}

bool CDrawerDlg::OnCommand(int id, int code) {
    switch (id) {
    case IDC_DRW_NEW: OnNew(); return true;
    case IDC_DRW_DELETE: OnDelete(); return true;
    case IDC_DRW_SAVE: OnSave(); return true;
    case IDC_DRW_DEVICE_NAME:
        if (code == CBN_SELCHANGE) OnSelectDrawer();
        return true;
    }
    return false;
}

bool CDrawerDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR*) {
    // Printers added on the other page appear when this one is shown again.
    if (message == WM_SHOWWINDOW && wParam) RefreshPrinters();
    return false;
}

void CDrawerDlg::ReloadLists() {
    drawers_ = dialogs::ServiceEntries(L"CashDrawer", kDrawerProgId);
    printers_ = dialogs::ServiceEntries(L"POSPrinter", kPrinterProgId);
}

// The chosen printer is remembered by its text before the combo is cleared. After the refill, it
// is looked up again by exact text, so it is reselected only if it is still in the list.
void CDrawerDlg::RefreshPrinters() {
    ReloadLists();
    HWND combo = Item(IDC_DRW_USES_PRINTER);
    const std::wstring chosen = dialogs::ComboSelectedText(combo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    dialogs::FillCombo(combo, printers_);
    if (!chosen.empty()) dialogs::ComboSelectExact(combo, chosen);
}

void CDrawerDlg::OnNew() { AddNewName(*this, IDC_DRW_LDN, IDC_DRW_DEVICE_NAME, drawers_); }

void CDrawerDlg::OnDelete() {
    // The lambda reloads both lists, so printers_ is refreshed as well. It returns drawers_ by
    // reference so that only the drawer combo is refilled.
    DeleteSelectedEntry(*this, IDC_DRW_DEVICE_NAME, L"CashDrawer", L"cash drawer", [this]() -> const auto& {
        ReloadLists();
        return drawers_;
    });
}

// A drawer with no Uses value falls back to the first printer row. Any ConnectPin other than 5
// checks pin 2. The pulse times show whatever number GetDeviceInteger returns.
void CDrawerDlg::OnSelectDrawer() {
    const std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_DRW_DEVICE_NAME));
    if (ldn.empty()) return;
    const DeviceRegistryKey key(L"CashDrawer", ldn);
    const std::wstring uses = key.GetDeviceString(L"Uses");
    HWND printers = Item(IDC_DRW_USES_PRINTER);
    if (uses.empty()) {
        SendMessageW(printers, CB_SETCURSEL, 0, 0);
    } else {
        dialogs::ComboSelectExact(printers, uses);
    }
    const bool pin5 = key.GetDeviceInteger(L"ConnectPin") == 5;
    CheckRadioButton(Window(), IDC_DRW_PIN2, IDC_DRW_PIN5, pin5 ? IDC_DRW_PIN5 : IDC_DRW_PIN2);
    SetItemText(IDC_DRW_PULSE_OFF, std::to_wstring(key.GetDeviceInteger(L"PulseOffTime")));
    SetItemText(IDC_DRW_PULSE_ON, std::to_wstring(key.GetDeviceInteger(L"PulseOnTime")));
}

// Save returns silently unless both a drawer and a printer are chosen.
void CDrawerDlg::OnSave() {
    const std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_DRW_DEVICE_NAME));
    if (ldn.empty()) return;
    const std::wstring printer = dialogs::ComboSelectedText(Item(IDC_DRW_USES_PRINTER));
    if (printer.empty()) return;
    const DeviceRegistryKey key(L"CashDrawer", ldn);
    RegistryFailure failure;
    // The four writes are chained with &&, so they stop at the first refusal. failure then
    // describes that one write, and the later values keep their old registry contents. ConnectPin
    // is 5 when the pin 5 radio is checked and 2 otherwise.
    const bool saved =
        key.SetDeviceString(L"Uses", printer, &failure) &&
        key.SetDeviceInteger(L"ConnectPin", IsDlgButtonChecked(Window(), IDC_DRW_PIN5) == BST_CHECKED ? 5 : 2,
                             &failure) &&
        key.SetDeviceInteger(L"PulseOffTime", DecimalValue(ItemText(IDC_DRW_PULSE_OFF)), &failure) &&
        key.SetDeviceInteger(L"PulseOnTime", DecimalValue(ItemText(IDC_DRW_PULSE_ON)), &failure);
    if (saved)
        Message(L"Config Drawer Success", L"");
    else
        Message(L"Could not save the cash drawer " + ldn + L":\r\n" + failure.Describe(), L"Error", MB_ICONERROR);
}

}  // namespace cfgtool
