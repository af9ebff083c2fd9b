#pragma once
// The cash drawer page: drawer entries, the printer each hangs on, the
// connector pin and the pulse times.
#include <string>
#include <vector>

#include "dialog_common/dialog.h"

namespace cfgtool {

class CDrawerDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    void ReloadLists();
    void RefreshPrinters();
    void OnNew();
    void OnDelete();
    void OnSelectDrawer();
    void OnSave();

    std::vector<std::wstring> drawers_;
    std::vector<std::wstring> printers_;
};

}  // namespace cfgtool
