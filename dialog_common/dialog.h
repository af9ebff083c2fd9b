#pragma once
// A dialog from a resource template, run modally over its owner or created
// as a child page. Every dialog of the programs runs through the loop here,
// which applies the Enter-key rule: a key-down of Enter is consumed before
// the dialog sees it, so Enter never presses a default button or closes a
// dialog by accident (message boxes keep their own loop and answer Enter).
#include <windows.h>

#include <string>
#include <vector>

namespace dialogs {

bool IsEnterKeyDown(const MSG& msg);

// The loop of a modeless top-level dialog: runs until WM_QUIT.
int RunMessageLoop(HWND dialog);

class Dialog {
public:
    Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog();

    HWND Window() const { return window_; }

    // Runs the template modally over owner; returns the value given to EndModal.
    INT_PTR RunModal(int templateId, HWND owner);
    // Creates the template as a child of parent with the given control id.
    HWND CreatePage(int templateId, HWND parent, int controlId);
    // Creates the template as a modeless top-level window.
    HWND CreateTopLevel(int templateId);

protected:
    virtual void OnInitDialog() {}
    // A command from a control or menu; true when handled. An unhandled
    // IDCANCEL ends a modal dialog with IDCANCEL.
    virtual bool OnCommand(int id, int code) { return false; }
    // Any other message; true when handled (result in *result).
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result) { return false; }

    void EndModal(INT_PTR result);

public:
    HWND Item(int id) const { return GetDlgItem(window_, id); }
    std::wstring ItemText(int id) const;
    void SetItemText(int id, const std::wstring& text) const;
    // Message box owned by this dialog's top-level window; an empty caption
    // is the program's.
    int Message(const std::wstring& text, const std::wstring& caption, UINT type = MB_OK) const;

private:
    static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    bool modal_ = false;
    bool modalEnded_ = false;
    INT_PTR modalResult_ = IDCANCEL;
};

// Fills the combos of a dialog with the items its template stores in a
// COMBOITEMS resource of the same id (control id, items, empty text; 0 ends).
void FillCombosFromTemplate(HWND dialog, int templateId);

// Combo-box helpers: the texts of a list, the selected text ("" when none).
void FillCombo(HWND combo, const std::vector<std::wstring>& items);
std::wstring ComboSelectedText(HWND combo);
int ComboSelection(HWND combo);
// Selects the item equal to text (case-sensitive); false, selection
// unchanged, when there is none.
bool ComboSelectExact(HWND combo, const std::wstring& text);

// The module's caption for message boxes without one of their own.
extern const wchar_t* const kProgramCaption;

}  // namespace dialogs
