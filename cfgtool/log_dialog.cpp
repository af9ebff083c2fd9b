/*
 * Lets the user pick the service objects' log level and log drive. The level combo is filled from
 * kLogLevels and the location combo from the drive roots Windows reports. The indices stored under
 * the service-info key preselect both combos. level_ and location_ hold table indices and are
 * updated on each selection change. OK writes them together with PrimaryConfig, and the dialog
 * closes only when all three writes succeed.
 */
#include "cfgtool/log_dialog.h"

#include "cfgtool/device_registry_key.h"
#include "cfgtool/printer_rules.h"
#include "cfgtool/resource.h"

namespace cfgtool {

namespace {

// CB_SELECTSTRING with -1 searches the whole list for the first item beginning with text. When
// nothing matches, the current selection is left as it is.
void SelectPrefix(HWND combo, const wchar_t* text) {
    SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
}

}  // namespace

void CLogDlg::OnInitDialog() {
    HWND levels = Item(IDC_LOG_LEVEL);
    HWND locations = Item(IDC_LOG_LOCATION);
    for (const wchar_t* level : kLogLevels) SendMessageW(levels, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(level));
    wchar_t drives[100] = L"";
    // A return of 0 means failure, and a return of 100 or more is the buffer size needed. In both
    // cases no drives are listed.
    const DWORD length = GetLogicalDriveStringsW(100, drives);
    if (length > 0 && length < 100) {
        // The roots are packed as consecutive null-terminated strings. Stepping past each one and
        // its terminator reaches the next, and the empty string after the last root ends the loop.
        for (const wchar_t* root = drives; *root != L'\0'; root += wcslen(root) + 1)
            SendMessageW(locations, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(root));
    }
    // Empty class and LDN: only the service-info key is used here.
    const DeviceRegistryKey key(L"", L"");
    level_ = static_cast<int>(key.GetServiceInfoInteger(L"LogVerbosity"));
    location_ = static_cast<int>(key.GetServiceInfoInteger(L"LogLocation"));
    // A stored value outside the tables selects nothing and is written back
    // unchanged unless the user picks another.
    if (level_ >= 0 && level_ < static_cast<int>(kLogLevels.size())) SelectPrefix(levels, kLogLevels[level_]);
    if (location_ >= 0 && location_ < static_cast<int>(kLogLocations.size()))
        SelectPrefix(locations, kLogLocations[location_]);
}

bool CLogDlg::OnCommand(int id, int code) {
    switch (id) {
    case IDC_LOG_LEVEL:
        if (code == CBN_SELCHANGE)
            level_ = LogTableIndex(kLogLevels, dialogs::ComboSelectedText(Item(IDC_LOG_LEVEL)), level_);
        return true;
    case IDC_LOG_LOCATION:
        if (code == CBN_SELCHANGE)
            location_ = LogTableIndex(kLogLocations, dialogs::ComboSelectedText(Item(IDC_LOG_LOCATION)), location_);
        return true;
    case IDOK: {
        const DeviceRegistryKey key(L"", L"");
        RegistryFailure failure;
        // The writes are chained, so a refusal skips the ones after it, and failure names the
        // first key that refused.
        if (key.SetServiceInfoInteger(L"LogVerbosity", level_, &failure) &&
            key.SetServiceInfoString(L"PrimaryConfig", L"TALVERO", &failure) &&
            key.SetServiceInfoInteger(L"LogLocation", location_, &failure)) {
            EndModal(IDOK);
        } else {
            // Stays open: the user may try again or cancel.
            Message(L"Could not save the log settings:\r\n" + failure.Describe(), L"Error", MB_ICONERROR);
        }
        return true;
    }
    }
    return false;
}

}  // namespace cfgtool
