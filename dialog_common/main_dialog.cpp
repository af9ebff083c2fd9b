/*
 * Runs the main window both dialog programs share. At init it adds an About item to the system
 * menu and hands the tab control's pages to a TabPageHost. Afterwards WM_NOTIFY goes to that host
 * and the About command opens a modal AboutDialog. Esc, the close box or WM_CLOSE destroy the
 * window, and its WM_DESTROY posts the quit message that ends the message loop.
 */
#include "dialog_common/main_dialog.h"

namespace dialogs {

bool AboutDialog::OnCommand(int id, int) {
    if (id != IDOK && id != IDCANCEL) return false;
    EndModal(id);
    return true;
}

void TabbedMainDialog::OnInitDialog() {
    HMENU menu = GetSystemMenu(Window(), FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, ids_.aboutCommand, aboutItem_.c_str());
    HWND tab = Item(ids_.tabControl);
    tabs_.Attach(tab, CreatePages(tab));
}

bool TabbedMainDialog::OnCommand(int id, int) {
    if (id != IDCANCEL && id != IDOK) return false;
    // IDOK is claimed but does nothing, so it never closes the window; only IDCANCEL destroys it.
    if (id == IDCANCEL) DestroyWindow(Window());
    return true;
}

bool TabbedMainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR*) {
    switch (message) {
    case WM_NOTIFY:
        return tabs_.HandleNotify(lParam);
    case WM_SYSCOMMAND:
        // The low four bits of a system command are the system's own.
        if (static_cast<int>(wParam & 0xFFF0) == ids_.aboutCommand) {
            AboutDialog about;
            about.RunModal(ids_.aboutTemplate, Window());
            return true;
        }
        return false;
    case WM_CLOSE:
        DestroyWindow(Window());
        return true;
    case WM_DESTROY:
        PostQuitMessage(0);
        // Returns false so the default WM_DESTROY handling still runs after the quit message is
        // posted.
        return false;
    }
    return false;
}

}  // namespace dialogs
