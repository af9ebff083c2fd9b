#pragma once
// The four port dialogs of Port Configure; each writes its choice into
// g_portSelection and never touches the registry.
#include <string>
#include <vector>

#include "cfgtool/port_selection.h"
#include "dialog_common/dialog.h"

namespace cfgtool {

class CSerialDlg : public dialogs::Dialog {
public:
    // What it is given takes effect at once, even when the user cancels.
    CSerialDlg(const std::wstring& port, const ComParams& params);

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
};

class CUsbPortDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    void Scan();
    std::vector<UsbPortEntry> entries_;
};

class CLPTPortDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
};

class CEthernettDlg : public dialogs::Dialog {
public:
    explicit CEthernettDlg(const std::wstring& address);

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
};

}  // namespace cfgtool
