// sotest's start: the main window with the printer and cash drawer pages.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "dialog_common/exports.h"
#include "dialog_common/tab_host.h"
#include "sotest/drawer_page.h"
#include "sotest/printer_page.h"
#include "sotest/resource.h"

namespace dialogs {
const wchar_t* const kProgramCaption = L"sotest";
}

namespace {

// sotest asks for a printer and, on its drawer page, for a drawer.
const dialogs::PoTextRow kSotestPoTexts[] = {
    {"PO_ERR_SELECT_PRINTER_TYPE", L"Please Select Printer!", L"请选择打印机"},
    {"PO_ERR_SELECT_DRAWER_TYPE", L"Please Select Cash Drawer!", L"请选择钱箱"},
};

class CAboutDlg : public dialogs::Dialog {
protected:
    bool OnCommand(int id, int) override {
        if (id != IDOK && id != IDCANCEL) return false;
        EndModal(id);
        return true;
    }
};

class CZVOPosTestDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override {
        HMENU menu = GetSystemMenu(Window(), FALSE);
        wchar_t about[64] = L"";
        LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, static_cast<int>(std::size(about)));
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
        HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
        SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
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
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR*) override {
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
    sotest::COposPrinterDlg printer_;
    sotest::COposDrawerDlg drawer_;
    dialogs::TabPageHost tabs_;
};

}  // namespace

extern "C" int BaseGetPOText(const char* name, wchar_t* buffer) {
    return dialogs::GetPoText(kSotestPoTexts, name, buffer);
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_INTERNET_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Hosting ActiveX controls in place needs OLE, not only COM.
    if (FAILED(OleInitialize(nullptr))) return 1;
    int exitCode = 1;
    {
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
