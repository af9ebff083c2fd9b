/*
 * Binds each dialog window to its Dialog object through DWLP_USER on WM_INITDIALOG, and forwards
 * commands and other messages to the virtual handlers. RunModal creates the template modelessly,
 * disables the owner and pumps one message at a time until EndModal sets the ended flag. Both
 * loops drop Enter key-downs before IsDialogMessageW sees them. The remaining helpers fill and
 * query combo boxes, including items stored in a COMBOITEMS resource.
 */
#include "dialog_common/dialog.h"

#include <commctrl.h>

namespace dialogs {

// Only the WM_KEYDOWN of Enter matches; its key-up and any WM_CHAR still reach the dialog.
bool IsEnterKeyDown(const MSG& msg) { return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN; }

namespace {

// Returns false when the loop must end (WM_QUIT, which is posted again for
// the outer loop).
bool PumpOne(HWND dialog) {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (got == -1) return false;
    if (IsEnterKeyDown(msg)) return true;
    // Once the dialog window is gone, messages are dispatched normally instead of being handed to
    // IsDialogMessageW with a dead handle.
    if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

}  // namespace

int RunMessageLoop(HWND dialog) {
    MSG msg;
    // The test `> 0` ends the loop on WM_QUIT (0) and on failure (-1); after WM_QUIT, msg.wParam
    // holds the exit code returned below.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsEnterKeyDown(msg)) continue;
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

Dialog::~Dialog() {
    // DWLP_USER is cleared first so messages sent during destruction find no object, and Procedure
    // returns FALSE instead of calling virtuals on an object whose derived part is already gone.
    if (window_ != nullptr && IsWindow(window_)) {
        SetWindowLongPtrW(window_, DWLP_USER, 0);
        DestroyWindow(window_);
    }
}

INT_PTR Dialog::RunModal(int templateId, HWND owner) {
    // The flags are reset so the same object can run modally again.
    modal_ = true;
    modalEnded_ = false;
    // This stays the result when the loop ends through WM_QUIT without EndModal.
    modalResult_ = IDCANCEL;
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), owner, Procedure,
                                     reinterpret_cast<LPARAM>(this));
    if (window == nullptr) return -1;
    // Only an owner this call disabled is re-enabled; an owner that was already disabled stays
    // disabled.
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    while (!modalEnded_ && PumpOne(window)) {
    }
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // The owner is activated before the dialog is destroyed, so activation returns to it.
    if (owner != nullptr) SetActiveWindow(owner);
    SetWindowLongPtrW(window, DWLP_USER, 0);
    DestroyWindow(window);
    // window_ was set during WM_INITDIALOG; clearing it keeps the destructor from destroying the
    // window a second time.
    window_ = nullptr;
    modal_ = false;
    return modalResult_;
}

HWND Dialog::CreatePage(int templateId, HWND parent, int controlId) {
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), parent, Procedure,
                                     reinterpret_cast<LPARAM>(this));
    // Setting the id lets GetDlgItem(parent, controlId) find the page like any other control.
    if (window != nullptr) SetWindowLongPtrW(window, GWLP_ID, controlId);
    return window;
}

HWND Dialog::CreateTopLevel(int templateId) {
    return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId), nullptr, Procedure,
                              reinterpret_cast<LPARAM>(this));
}

void Dialog::EndModal(INT_PTR result) {
    modalResult_ = result;
    modalEnded_ = true;
    // Wakes the loop when the call came from outside a message.
    PostMessageW(window_, WM_NULL, 0, 0);
}

std::wstring Dialog::ItemText(int id) const {
    HWND item = Item(id);
    // The buffer gets one extra slot for the terminator and is then trimmed to the length actually
    // copied: for "hello", a 6-slot buffer is filled and resized to 5.
    const int length = GetWindowTextLengthW(item);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(item, text.data(), length + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

void Dialog::SetItemText(int id, const std::wstring& text) const { SetDlgItemTextW(window_, id, text.c_str()); }

int Dialog::Message(const std::wstring& text, const std::wstring& caption, UINT type) const {
    // GA_ROOT makes the box owned by the top-level dialog even when this is a child page, so that
    // whole window is blocked while the box is shown.
    HWND owner = window_ != nullptr ? GetAncestor(window_, GA_ROOT) : nullptr;
    return MessageBoxW(owner, text.c_str(), caption.empty() ? kProgramCaption : caption.c_str(), type);
}

INT_PTR CALLBACK Dialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find DWLP_USER still 0, so they get FALSE below.
    Dialog* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
        // The lParam of WM_INITDIALOG is the this pointer passed to CreateDialogParamW.
        self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
        self->OnInitDialog();
        return TRUE;
    }
    if (self == nullptr) return FALSE;
    if (message == WM_COMMAND) {
        if (self->OnCommand(LOWORD(wParam), HIWORD(wParam))) return TRUE;
        // Cancel, Esc and the close box end a modal dialog unless it says otherwise.
        if (LOWORD(wParam) == IDCANCEL && self->modal_) {
            self->EndModal(IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    INT_PTR result = 0;
    if (self->OnMessage(message, wParam, lParam, &result)) {
        // A dialog procedure's return value only says whether the message was handled; the real
        // result travels in DWLP_MSGRESULT.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

void FillCombosFromTemplate(HWND dialog, int templateId) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(templateId), L"COMBOITEMS");
    if (resource == nullptr) return;
    const auto* data = static_cast<const WORD*>(LockResource(LoadResource(module, resource)));
    // The end is counted in WORDs, so a trailing odd byte is ignored.
    const WORD* end = data + SizeofResource(module, resource) / sizeof(WORD);
    // Layout: control id, item strings, an empty string, then the next id; a 0 where an id is
    // expected ends the data. For id 1001 with items A and B, the words are 1001 'A' 0 'B' 0 0,
    // then 0.
    while (data < end && *data != 0) {
        HWND combo = GetDlgItem(dialog, *data++);
        while (data < end && *data != 0) {
            const auto* item = reinterpret_cast<const wchar_t*>(data);
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            // wcsnlen is bounded by the words that remain, so an unterminated last string cannot
            // be read past the resource; the +1 steps over the terminator.
            data += wcsnlen(item, static_cast<std::size_t>(end - data)) + 1;
        }
        ++data;  // the empty text after the items
    }
}

void FillCombo(HWND combo, const std::vector<std::wstring>& items) {
    for (const std::wstring& item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

// CB_GETCURSEL gives CB_ERR (-1) when nothing is selected.
int ComboSelection(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

bool ComboSelectExact(HWND combo, const std::wstring& text) {
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        // The length is compared first so items that cannot match are never fetched; a CB_ERR
        // length of -1 never equals a size.
        if (length != static_cast<LRESULT>(text.size())) continue;
        std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(length));
        if (item == text) {
            SendMessageW(combo, CB_SETCURSEL, i, 0);
            return true;
        }
    }
    return false;
}

std::wstring ComboSelectedText(HWND combo) {
    const int index = ComboSelection(combo);
    if (index < 0) return {};
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    // CB_ERR here means the index no longer names an item.
    if (length < 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace dialogs
