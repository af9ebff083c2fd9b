/*
 * Keeps a tab control and its pages in step. Attach must run first, with the pages already created
 * as the tab's children. It inserts one tab per page, sizes every page to the display area and
 * selects tab 0. HandleNotify then answers the tab's selection change by calling ShowSelected,
 * which hides every page except the selected one.
 */
#include "dialog_common/tab_host.h"

#include <commctrl.h>

namespace dialogs {

void TabPageHost::Attach(HWND tabControl, const std::vector<Page>& pages) {
    tab_ = tabControl;
    // Copies the list; page i belongs to tab i from here on.
    pages_ = pages;
    // Tab and arrow keys reach the controls on the pages.
    SetWindowLongPtrW(tab_, GWL_EXSTYLE, GetWindowLongPtrW(tab_, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(pages_[i].label);
        TabCtrl_InsertItem(tab_, static_cast<int>(i), &item);
    }
    // The display area is known once the tabs are in.
    RECT area;
    GetClientRect(tab_, &area);
    // FALSE turns the client rectangle into the display area below the tabs.
    TabCtrl_AdjustRect(tab_, FALSE, &area);
    for (const Page& page : pages_) {
        // Every page starts hidden; ShowSelected below shows tab 0's page.
        SetWindowPos(page.window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    TabCtrl_SetCurSel(tab_, 0);
    ShowSelected();
}

void TabPageHost::ShowSelected() {
    // Gives -1 when no tab is selected, for example with no pages; every page is then hidden.
    const int selected = TabCtrl_GetCurSel(tab_);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (static_cast<int>(i) != selected) ShowWindow(pages_[i].window, SW_HIDE);
    }
    if (selected >= 0 && static_cast<std::size_t>(selected) < pages_.size())
        ShowWindow(pages_[static_cast<std::size_t>(selected)].window, SW_SHOW);
}

bool TabPageHost::HandleNotify(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // lParam is read as an NMHDR, which WM_NOTIFY supplies.
    if (header->hwndFrom != tab_ || header->code != TCN_SELCHANGE) return false;
    ShowSelected();
    return true;
}

}  // namespace dialogs
