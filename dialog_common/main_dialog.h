#pragma once
// The main window both dialog programs share: an About item in the system
// menu, a tab control with one page per tab, and Esc or the close box ending
// the program (Enter never reaches it: the loop consumes it).
#include <windows.h>

#include <string>
#include <vector>

#include "dialog_common/dialog.h"
#include "dialog_common/tab_host.h"

namespace dialogs {

// The About box: OK or Esc closes it.
class AboutDialog : public Dialog {
protected:
    bool OnCommand(int id, int) override;
};

class TabbedMainDialog : public Dialog {
public:
    struct Ids {
        int tabControl;
        int aboutCommand;   // the system-menu command, in the 16..31 range
        int aboutTemplate;
    };
    TabbedMainDialog(Ids ids, std::wstring aboutItem) : ids_(ids), aboutItem_(std::move(aboutItem)) {}

protected:
    // Creates the program's pages as children of the tab control, in tab order.
    virtual std::vector<TabPageHost::Page> CreatePages(HWND tabControl) = 0;

    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) override;

private:
    Ids ids_;
    std::wstring aboutItem_;
    TabPageHost tabs_;
};

}  // namespace dialogs
