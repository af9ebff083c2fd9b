#pragma once
// The printer page: printer entries, their interface and port, and the three
// settings sent straight to a connected printer.
#include <string>
#include <vector>

#include "cfgtool/printer_rules.h"
#include "dialog_common/dialog.h"

namespace cfgtool {

class CPrinterDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void ReloadPrinterNames();
    void OnNew();
    void OnDelete();
    void OnSelectDevice();
    void UpdateInterfaceSummary();
    void OnPortConfigure();
    void OnSave();
    void OnSet(PrinterSetting setting);

    // The Device Name and Interface Type checks of Port Configure, Save and Set.
    bool DeviceAndInterfaceChosen();
    int InterfaceIndex() const;
    bool SavePrinterValues(const std::wstring& ldn, const std::wstring& interfaceText);

    std::vector<std::wstring> names_;
    bool connected_ = false;
};

}  // namespace cfgtool
