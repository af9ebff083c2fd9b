#pragma once
// The main window's tab control with one child page per tab: the pages lie
// over the tab's display area and only the selected one is shown.
#include <windows.h>

#include <vector>

namespace dialogs {

class TabPageHost {
public:
    struct Page {
        const wchar_t* label;
        HWND window;
    };

    // Inserts the tabs in order, places the pages and shows the first.
    void Attach(HWND tabControl, const std::vector<Page>& pages);
    // Shows the page of the selected tab and hides the others; a page that
    // becomes visible gets WM_SHOWWINDOW and may refresh itself.
    void ShowSelected();
    // For the owner's WM_NOTIFY: true when it was our tab's selection change.
    bool HandleNotify(LPARAM lParam);

private:
    HWND tab_ = nullptr;
    std::vector<Page> pages_;
};

}  // namespace dialogs
