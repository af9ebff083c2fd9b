/*
 * Creates the hidden window, routes its messages to a CWindowTarget and tears it down. Create
 * registers the class and passes the target as the creation parameter; Procedure stores it in the
 * window's user data on WM_NCCREATE and hands later messages to it, else to DefWindowProc.
 */
#include "svcobj/service/hidden_window.h"

#include "svcobj/com/this_module.h"

namespace {

// A failure that left no error code still reports a failure, E_FAIL, never S_OK.
HRESULT LastErrorResult() {
    const DWORD error = GetLastError();
    return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

HRESULT CHiddenWindow::Create(const wchar_t* className, const wchar_t* title, CWindowTarget* target) {
    const HINSTANCE module = ThisModule();
    // A class left registered by an earlier load of this DLL points into the
    // old mapping: register it again with our own procedure.
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(module, className, &existing) && existing.lpfnWndProc != Procedure)
        UnregisterClassW(className, module);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Procedure;
    wc.hInstance = module;
    wc.lpszClassName = className;
    // Already registered counts as success: the class kept is one with this procedure, since
    // another procedure was unregistered above.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return LastErrorResult();
    m_window = CreateWindowExW(0, className, title, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, module, target);
    return m_window != nullptr ? S_OK : LastErrorResult();
}

void CHiddenWindow::Destroy() {
    if (m_window == nullptr) return;
    // Cleared first, so messages DestroyWindow sends go to DefWindowProc, not to a target being
    // destroyed.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(m_window);
    m_window = nullptr;
}

LRESULT CALLBACK CHiddenWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages arriving before WM_NCCREATE find no target yet and get default handling.
    auto* target = reinterpret_cast<CWindowTarget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (target != nullptr) {
        try {
            LRESULT result = 0;
            if (target->OnWindowMessage(message, wParam, lParam, result)) return result;
        } catch (...) {
            // Nothing may unwind through the window procedure.
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
