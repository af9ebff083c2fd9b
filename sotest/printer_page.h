#pragma once
// The printer page: opens, claims and enables a printer through the hosted
// POSPrinter Control Object, runs each printer method with arguments from
// its controls and shows every outcome in the output box.
#include <string>
#include <vector>

#include "dialog_common/dialog.h"
#include "sotest/opos_control.h"

namespace sotest {

class COposPrinterDlg : public dialogs::Dialog {
public:
    // How long the sample receipt waits for the printer to become idle.
    static constexpr unsigned kIdleWaitMs = 30000;

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    void HandleCommand(int id, int code);
    // Shows the outcome of the last call; true when it succeeded.
    bool Report(const std::wstring& successText);
    bool DeviceEnabled();
    void CheckBoxFromDeviceEnabled();
    void EnableItems(std::initializer_list<int> ids, bool enable);
    void EnablePrintControls(bool enable);
    void SelectMapModeRow();
    std::wstring ConvertedText();

    void OnOpen();
    void OnClose();
    void OnPrint(DISPID method, const wchar_t* successText);
    void OnPrintBarcode();
    void OnRotatePrint();
    void OnPageModePrint();
    void OnCheckHealth();
    void OnDirectIO();
    void OnSetCodePage();
    void OnPrintReceipt();
    void OnStatusUpdate(long data);
    void OnTimer();

    OposControl control_;
    std::vector<std::wstring> ldns_;
    bool cachedEnabled_ = false;
    int conversionCodePage_ = 437;
};

}  // namespace sotest
