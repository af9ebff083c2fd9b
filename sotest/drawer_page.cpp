/*
 * Drives a cash drawer Control Object from its dialog page. At init the page creates the control
 * and fills the logical-name combo from the ServiceOPOS CashDrawer entries whose default value is
 * this program's ProgID. Only Open is enabled at that point. Button clicks call the control and
 * switch which buttons are enabled. After a successful Open, a 500 ms timer enables the drawer
 * buttons only while DeviceEnabled is true, and status-update events set the drawer-open check
 * box.
 */
#include "sotest/drawer_page.h"

#include "dialog_common/exports.h"
#include "dialog_common/registry_lists.h"
#include "sotest/dispids.h"
#include "sotest/printer_rules.h"
#include "sotest/resource.h"
#include "sotest/show_error.h"

namespace sotest {
namespace {

constexpr UINT_PTR kEnableTimer = 1;
constexpr UINT kEnableTimerMs = 500;
// 259 units leave room for a terminator in a 260-unit buffer.
constexpr std::size_t kTextLimit = 259;

}  // namespace

void COposDrawerDlg::OnInitDialog() {
    // Only the drawer-closed and drawer-open status values change the check box; other status data
    // is ignored.
    control_.Create(Window(), IDC_DRW_CONTROL, kCashDrawerClassId, [this](long data) {
        if (data == CASH_SUE_DRAWERCLOSED || data == CASH_SUE_DRAWEROPEN)
            CheckDlgButton(Window(), IDC_DRW_DRAWER_OPEN, data == CASH_SUE_DRAWEROPEN ? BST_CHECKED : BST_UNCHECKED);
    });
    // Names come in registry enumeration order, and the first one is selected below.
    ldns_ = dialogs::ServiceEntries(L"CashDrawer", L"TALVERO.OPOS.CashDrawer");
    dialogs::FillCombo(Item(IDC_DRW_LDN), ldns_);
    SendMessageW(Item(IDC_DRW_LDN), CB_SETCURSEL, 0, 0);
    EnableItems({IDC_DRW_OPEN}, true);
    EnableItems({IDC_DRW_CLAIM, IDC_DRW_CLOSE, IDC_DRW_RELEASE, IDC_DRW_DEVICE_ENABLE, IDC_DRW_OPEN_DRAWER,
                 IDC_DRW_DRAWER_OPEN},
                false);
}

bool COposDrawerDlg::OnCommand(int id, int code) {
    // IDOK, IDCANCEL and anything other than a button click go back to the dialog; handled clicks
    // return true even after a thrown call, once its error is shown.
    if (id == IDOK || id == IDCANCEL || code != BN_CLICKED) return false;
    try {
        HandleCommand(id);
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
    return true;
}

bool COposDrawerDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR*) {
    if (message != WM_TIMER || wParam != kEnableTimer) return false;
    try {
        // Each tick rereads DeviceEnabled; a thrown read leaves the buttons as they were.
        EnableItems({IDC_DRW_OPEN_DRAWER, IDC_DRW_DRAWER_OPEN}, control_.GetBool(dispid::DeviceEnabled));
    } catch (const std::exception&) {
        // The next tick tries again.
    }
    return true;
}

void COposDrawerDlg::HandleCommand(int id) {
    switch (id) {
    case IDC_DRW_OPEN:
        OnOpen();
        break;
    case IDC_DRW_CLAIM:
        // 1000 is the ClaimDevice timeout in milliseconds.
        control_.Call(dispid::ClaimDevice, {Long(1000)});
        if (control_.GetLong(dispid::ResultCode) != OPOS_SUCCESS)
            Message(L"Fails to get the exclusive right for the device.", L"");
        EnableItems({IDC_DRW_RELEASE}, true);
        EnableItems({IDC_DRW_CLAIM}, false);
        break;
    case IDC_DRW_DEVICE_ENABLE:
        control_.PutBool(dispid::DeviceEnabled, IsDlgButtonChecked(Window(), IDC_DRW_DEVICE_ENABLE) == BST_CHECKED);
        if (control_.GetLong(dispid::ResultCode) != OPOS_SUCCESS) Message(L"Now the device is disabled to use.", L"");
        // The box is reread from the control, so it shows the state the device actually took, not
        // just the click.
        CheckBoxFromDeviceEnabled();
        break;
    case IDC_DRW_RELEASE:
        control_.Call(dispid::ReleaseDevice);
        CheckBoxFromDeviceEnabled();
        EnableItems({IDC_DRW_CLAIM}, true);
        EnableItems({IDC_DRW_RELEASE}, false);
        break;
    case IDC_DRW_CLOSE:
        control_.Call(dispid::Close);
        EnableItems({IDC_DRW_OPEN}, true);
        EnableItems({IDC_DRW_CLAIM, IDC_DRW_CLOSE, IDC_DRW_RELEASE, IDC_DRW_DEVICE_ENABLE, IDC_DRW_OPEN_DRAWER,
                     IDC_DRW_DRAWER_OPEN},
                    false);
        CheckBoxFromDeviceEnabled();
        // Stops the ticks so they no longer query a closed control.
        KillTimer(Window(), kEnableTimer);
        break;
    case IDC_DRW_OPEN_DRAWER: {
        control_.Call(dispid::OpenDrawer);
        const long resultCode = control_.GetLong(dispid::ResultCode);
        if (resultCode != OPOS_SUCCESS) {
            control_.GetLong(dispid::ResultCodeExtended);
            Message(ResultText(resultCode), L"Info");
        }
        break;
    }
    case IDC_DRW_DRAWER_OPEN:
        // The box only displays status: a click puts back what it changed.
        CheckDlgButton(Window(), id, IsDlgButtonChecked(Window(), id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    }
}

void COposDrawerDlg::OnOpen() {
    std::wstring ldn = dialogs::ComboSelectedText(Item(IDC_DRW_LDN));
    if (ldn.empty()) {
        // Starts empty, so the message is empty if the name is unknown, because the lookup then
        // leaves the buffer alone.
        wchar_t text[dialogs::kPoTextBufferSize] = L"";
        BaseGetPOText("PO_ERR_SELECT_DRAWER_TYPE", text);
        Message(text, L"");
        return;
    }
    if (ldn.size() > kTextLimit) ldn.resize(kTextLimit);
    // After a failed Open the Control Objects report ResultCode 101 (closed)
    // whatever the cause; Open's own result carries the reason.
    const long opened = control_.Call(dispid::Open, {Text(ldn)});
    if (opened != OPOS_SUCCESS) {
        wchar_t text[96];
        // The fixed text is 52 units, plus at most 8 hex digits and a NUL, within 96; for example,
        // 106 is shown as 0x6a.
        wsprintfW(text, L"This device has not been registered, or can't use.0x%x", static_cast<unsigned>(opened));
        Message(text, L"");
        return;
    }
    // Open Drawer stays disabled until the timer sees DeviceEnabled true.
    EnableItems({IDC_DRW_OPEN, IDC_DRW_RELEASE, IDC_DRW_OPEN_DRAWER}, false);
    EnableItems({IDC_DRW_CLAIM, IDC_DRW_CLOSE, IDC_DRW_DEVICE_ENABLE}, true);
    SetTimer(Window(), kEnableTimer, kEnableTimerMs, nullptr);
}

void COposDrawerDlg::CheckBoxFromDeviceEnabled() {
    CheckDlgButton(Window(), IDC_DRW_DEVICE_ENABLE,
                   control_.GetBool(dispid::DeviceEnabled) ? BST_CHECKED : BST_UNCHECKED);
}

void COposDrawerDlg::EnableItems(std::initializer_list<int> ids, bool enable) {
    // The EnableWindow call disables a control when enable is false, so passing the same id with
    // true and with false toggles it.
    for (int id : ids) EnableWindow(Item(id), enable ? TRUE : FALSE);
}

}  // namespace sotest
