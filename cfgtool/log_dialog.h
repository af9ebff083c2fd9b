#pragma once
// The log settings of the service objects: level and the log file's drive.
#include "dialog_common/dialog.h"

namespace cfgtool {

class CLogDlg : public dialogs::Dialog {
protected:
    void OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    int level_ = 0;
    int location_ = 0;
};

}  // namespace cfgtool
