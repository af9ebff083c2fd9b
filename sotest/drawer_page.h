#pragma once
// The cash drawer page: opens, claims and enables a drawer through the
// hosted CashDrawer Control Object, opens the drawer and shows whether it is
// open as the status events report it. It reports through message boxes.
#include <string>
#include <vector>

#include "dialog_common/dialog.h"
#include "sotest/opos_control.h"

namespace sotest {

class COposDrawerDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    void HandleCommand(int id);
    void OnOpen();
    void CheckBoxFromDeviceEnabled();
    void EnableItems(std::initializer_list<int> ids, bool enable);

    OposControl control_;
    std::vector<std::wstring> ldns_;
};

}  // namespace sotest
