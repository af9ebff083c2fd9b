#pragma once
// The one place where a failed control call becomes a message box: the
// control's own description for a dispatch error, the text of any other
// exception. The dialog stays as it was.
#include <exception>

#include "dialog_common/dialog.h"

namespace sotest {

void ShowError(const dialogs::Dialog& dialog, const std::exception& error);

}  // namespace sotest
