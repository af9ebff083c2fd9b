/*
 * Turns a caught exception into an error box on the given dialog, using the control's own
 * description for a dispatch error and the converted text of any other exception.
 */
#include "sotest/show_error.h"

#include <new>
#include <string>

#include "sotest/opos_control.h"

namespace sotest {

void ShowError(const dialogs::Dialog& dialog, const std::exception& error) {
    if (const auto* dispatchError = dynamic_cast<const DispatchError*>(&error)) {
        dialog.Message(dispatchError->Description(), L"", MB_OK | MB_ICONERROR);
        return;
    }
    const std::string what = error.what();
    // The first call, with no buffer, only measures the wide length; zero (empty or failed) leaves
    // the message empty.
    const int size = MultiByteToWideChar(CP_ACP, 0, what.c_str(), static_cast<int>(what.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, what.c_str(), static_cast<int>(what.size()), text.data(), size);
    dialog.Message(text, L"", MB_OK | MB_ICONERROR);
}

}  // namespace sotest
