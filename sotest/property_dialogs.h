#pragma once
// The printer page's three dialogs: the capabilities as text, the page-mode
// area and positions, and the bitmap methods. Each works on the page's
// control and shows a failed call with the result texts of the page.
#include "dialog_common/dialog.h"
#include "sotest/opos_control.h"

namespace sotest {

class COPosPropertiesDlg : public dialogs::Dialog {
public:
    explicit COPosPropertiesDlg(OposControl& control) : control_(control) {}

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    OposControl& control_;
};

struct PageModeRecord {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int horizontalPosition = 0;
    int verticalPosition = 0;
    int directionRow = 0;
};

// The record the printer page fills from the control before opening the dialog.
PageModeRecord ReadPageModeRecord(OposControl& control);

class CPageModePropertiesDlg : public dialogs::Dialog {
public:
    CPageModePropertiesDlg(OposControl& control, const PageModeRecord& record) : control_(control), record_(record) {}

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void OnSetting();

    OposControl& control_;
    PageModeRecord record_;
};

class CBitmapProcessDlg : public dialogs::Dialog {
public:
    explicit CBitmapProcessDlg(OposControl& control) : control_(control) {}

protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void HandleCommand(int id);
    bool FileNameGiven(std::wstring& fileName);
    long Width();
    long Alignment();
    void ShowFailure();
    void OnPrintMemoryBitmap();

    OposControl& control_;
};

}  // namespace sotest
