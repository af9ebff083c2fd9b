// sotest's start: the main window with the printer and cash drawer pages.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "dialog_common/dll_search.h"
#include "dialog_common/exports.h"
#include "dialog_common/main_dialog.h"
#include "sotest/drawer_page.h"
#include "sotest/printer_page.h"
#include "sotest/resource.h"

namespace dialogs {
// The program's caption, defined inside namespace dialogs so that code in that namespace can refer
// to it by this name.
const wchar_t* const kProgramCaption = L"sotest";
}

namespace {

// sotest asks for a printer and, on its drawer page, for a drawer.
const dialogs::PoTextRow kSotestPoTexts[] = {
    {"PO_ERR_SELECT_PRINTER_TYPE", L"Please Select Printer!", L"请选择打印机"},
    {"PO_ERR_SELECT_DRAWER_TYPE", L"Please Select Cash Drawer!", L"请选择钱箱"},
};

// LoadStringW copies at most 63 characters plus the terminator and cuts longer text; a missing
// resource leaves the buffer as the empty string it was initialised to.
std::wstring AboutItem() {
    wchar_t about[64] = L"";
    LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, static_cast<int>(std::size(about)));
    return about;
}

class CZVOPosTestDlg : public dialogs::TabbedMainDialog {
public:
    // Hands the base class the tab control id, the About command id and the About dialog id, plus
    // the About menu text read from the resources.
    CZVOPosTestDlg() : TabbedMainDialog({IDC_TAB, IDM_ABOUTBOX, IDD_ABOUTBOX}, AboutItem()) {}

protected:
    // Sets one stock icon as both the big and the small window icon and creates each page as a
    // child of the tab control. The returned labels are in tab order, with Printer first.
    std::vector<dialogs::TabPageHost::Page> CreatePages(HWND tab) override {
        HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
        SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        printer_.CreatePage(IDD_PRINTER_PAGE, tab, IDD_PRINTER_PAGE);
        drawer_.CreatePage(IDD_DRAWER_PAGE, tab, IDD_DRAWER_PAGE);
        return {{L"Printer", printer_.Window()}, {L"Cash Drawer", drawer_.Window()}};
    }

private:
    sotest::COposPrinterDlg printer_;
    sotest::COposDrawerDlg drawer_;
};

}  // namespace

// The page code calls this with a text key and a buffer, as OnOpen does with
// PO_ERR_SELECT_PRINTER_TYPE; the row table above supplies the text for each key.
extern "C" int BaseGetPOText(const char* name, wchar_t* buffer) {
    return dialogs::GetPoText(kSotestPoTexts, name, buffer);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Runs first, before the common controls and OLE load their libraries.
    dialogs::RestrictDllSearch();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Hosting ActiveX controls in place needs OLE, not only COM.
    if (FAILED(OleInitialize(nullptr))) return 1;
    // Stays 1 when the main window cannot be created.
    int exitCode = 1;
    {
        // The dialog lives in this inner scope so that it, its pages and the controls they host
        // are destroyed before OleUninitialize runs.
        CZVOPosTestDlg main;
        HWND window = main.CreateTopLevel(IDD_SOTEST_DIALOG);
        if (window != nullptr) {
            ShowWindow(window, SW_SHOW);
            exitCode = dialogs::RunMessageLoop(window);
        }
    }
    OleUninitialize();
    return exitCode;
}
