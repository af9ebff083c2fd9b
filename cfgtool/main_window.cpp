// cfgtool's start: the silent removal mode or the main window with its two
// tab pages.
#include <windows.h>
#include <commctrl.h>

#include "cfgtool/device_registry_key.h"
#include "cfgtool/drawer_page.h"
#include "cfgtool/printer_page.h"
#include "cfgtool/printer_rules.h"
#include "cfgtool/resource.h"
#include "dialog_common/dll_search.h"
#include "dialog_common/exports.h"
#include "dialog_common/main_dialog.h"

namespace dialogs {
const wchar_t* const kProgramCaption = L"cfgtool";
}

namespace {

// cfgtool's own row: the other program asks for a printer, not a type.
const dialogs::PoTextRow kCfgtoolPoTexts[] = {
    {"PO_ERR_SELECT_PRINTER_TYPE", L"Please Select Printer Type!", L"请选择打印机类型"},
};

class CZVOposConfigToolDlg : public dialogs::TabbedMainDialog {
public:
    CZVOposConfigToolDlg() : TabbedMainDialog({IDC_TAB, IDM_ABOUTBOX, IDD_ABOUTBOX}, L"&About cfgtool...") {}

protected:
    // The pages are members of the main dialog, so they live as long as it does. Printer is
    // returned first, then Cash Drawer.
    std::vector<dialogs::TabPageHost::Page> CreatePages(HWND tab) override {
        printer_.CreatePage(IDD_PRINTER_PAGE, tab, IDD_PRINTER_PAGE);
        drawer_.CreatePage(IDD_DRAWER_PAGE, tab, IDD_DRAWER_PAGE);
        return {{L"Printer", printer_.Window()}, {L"Cash Drawer", drawer_.Window()}};
    }

private:
    cfgtool::CPrinterDlg printer_;
    cfgtool::CDrawerDlg drawer_;
};

}  // namespace

// This is exported with C linkage. printer_page calls it as well, so its error texts come from
// kCfgtoolPoTexts through dialogs::GetPoText.
extern "C" int BaseGetPOText(const char* name, wchar_t* buffer) {
    return dialogs::GetPoText(kCfgtoolPoTexts, name, buffer);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    // DLL search is restricted before anything else runs.
    dialogs::RestrictDllSearch();
    // With the uninstall command line, no window is created. The exit code is 0 only when
    // RemoveAllEntries reports that all entries went.
    if (cfgtool::IsUninstallCommandLine(commandLine != nullptr ? commandLine : L""))
        return cfgtool::RemoveAllEntries() ? 0 : 1;
    // Registers the common control classes the pages need, among them the tab control and the IP
    // address control (ICC_INTERNET_CLASSES) that the Ethernet dialog uses.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    CZVOposConfigToolDlg main;
    HWND window = main.CreateTopLevel(IDD_CFGTOOL_DIALOG);
    // Exit code 1 when the main dialog cannot be created.
    if (window == nullptr) return 1;
    ShowWindow(window, SW_SHOW);
    return dialogs::RunMessageLoop(window);
}
