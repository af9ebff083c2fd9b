// cfgtool's start: the silent removal mode or the main window with its two
// tab pages.
#include <windows.h>
#include <commctrl.h>

#include "cfgtool/device_registry_key.h"
#include "cfgtool/drawer_page.h"
#include "cfgtool/printer_page.h"
#include "cfgtool/printer_rules.h"
#include "cfgtool/resource.h"
#include "dialog_common/exports.h"
#include "dialog_common/tab_host.h"

namespace dialogs {
const wchar_t* const kProgramCaption = L"cfgtool";
}

namespace {

// cfgtool's own row: the other program asks for a printer, not a type.
const dialogs::PoTextRow kCfgtoolPoTexts[] = {
    {"PO_ERR_SELECT_PRINTER_TYPE", L"Please Select Printer Type!", L"请选择打印机类型"},
};

class CAboutDlg : public dialogs::Dialog {
protected:
    bool OnCommand(int id, int) override {
        if (id != IDOK) return false;
        EndModal(IDOK);
        return true;
    }
};

class CZVOposConfigToolDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override {
        HMENU menu = GetSystemMenu(Window(), FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, L"&About cfgtool...");
        HWND tab = Item(IDC_TAB);
        printer_.CreatePage(IDD_PRINTER_PAGE, tab, IDD_PRINTER_PAGE);
        drawer_.CreatePage(IDD_DRAWER_PAGE, tab, IDD_DRAWER_PAGE);
        tabs_.Attach(tab, {{L"Printer", printer_.Window()}, {L"Cash Drawer", drawer_.Window()}});
    }
    bool OnCommand(int id, int) override {
        if (id != IDCANCEL && id != IDOK) return false;
        // Enter never gets here (the loop consumes it); Esc and the close box do.
        if (id == IDCANCEL) DestroyWindow(Window());
        return true;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override {
        switch (message) {
        case WM_NOTIFY:
            return tabs_.HandleNotify(lParam);
        case WM_SYSCOMMAND:
            // Commands 16..31 are the About item's range.
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                CAboutDlg about;
                about.RunModal(IDD_ABOUTBOX, Window());
                return true;
            }
            return false;
        case WM_CLOSE:
            DestroyWindow(Window());
            return true;
        case WM_DESTROY:
            PostQuitMessage(0);
            return false;
        }
        return false;
    }

private:
    cfgtool::CPrinterDlg printer_;
    cfgtool::CDrawerDlg drawer_;
    dialogs::TabPageHost tabs_;
};

}  // namespace

extern "C" int BaseGetPOText(const char* name, wchar_t* buffer) {
    return dialogs::GetPoText(kCfgtoolPoTexts, name, buffer);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    if (cfgtool::IsUninstallCommandLine(commandLine != nullptr ? commandLine : L""))
        return cfgtool::RemoveAllEntries() ? 0 : 1;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    CZVOposConfigToolDlg main;
    HWND window = main.CreateTopLevel(IDD_CFGTOOL_DIALOG);
    if (window == nullptr) return 1;
    ShowWindow(window, SW_SHOW);
    return dialogs::RunMessageLoop(window);
}
