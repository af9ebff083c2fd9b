/*
 * Implements New and Delete for both device pages. Each works on one combo of LDNs. The page
 * passes in its own name list and, for Delete, a reload callback that rebuilds that list once the
 * registry entry is gone.
 */
#include "cfgtool/entry_list.h"

#include "cfgtool/device_registry_key.h"

namespace cfgtool {

void AddNewName(const dialogs::Dialog& page, int editId, int comboId, std::vector<std::wstring>& names) {
    const std::wstring ldn = page.ItemText(editId);
    if (ldn.empty()) return;
    names.push_back(ldn);
    HWND combo = page.Item(comboId);
    // CB_ADDSTRING returns the index where the string landed, which may be mid-list in a sorted
    // combo, so that index is the one selected.
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ldn.c_str()));
    SendMessageW(combo, CB_SETCURSEL, index, 0);
}

void DeleteSelectedEntry(const dialogs::Dialog& page, int comboId, const wchar_t* deviceClass, const wchar_t* kind,
                         const std::function<const std::vector<std::wstring>&()>& reload) {
    HWND combo = page.Item(comboId);
    const std::wstring ldn = dialogs::ComboSelectedText(combo);
    if (ldn.empty()) return;
    RegistryFailure failure;
    if (!DeviceRegistryKey::DeleteEntry(deviceClass, ldn, &failure)) {
        page.Message(std::wstring(L"Could not delete the ") + kind + L" " + ldn + L":\r\n" + failure.Describe(),
                     L"Error", MB_ICONERROR);
        return;
    }
    Sleep(100);
    // reload() runs only after a successful delete. The combo is then refilled from the list it
    // returns.
    const std::vector<std::wstring>& names = reload();
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    dialogs::FillCombo(combo, names);
    page.Message(L"Delete Success", L"Info");
}

}  // namespace cfgtool
