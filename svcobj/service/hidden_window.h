#pragma once
// The hidden window a service object owns on its creating thread: its timers
// and the messages that must reach the Control Object on that thread are
// handled there.
#include <windows.h>

class CWindowTarget {
public:
    // True when the message was handled (result goes back to the sender);
    // false leaves it to DefWindowProc. An exception counts as handled, 0.
    virtual bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

protected:
    ~CWindowTarget() = default;
};

class CHiddenWindow {
public:
    CHiddenWindow() = default;
    ~CHiddenWindow() { Destroy(); }
    CHiddenWindow(const CHiddenWindow&) = delete;
    CHiddenWindow& operator=(const CHiddenWindow&) = delete;

    // Registers the class with this module's procedure and creates the
    // window; S_OK or the failure as an HRESULT.
    HRESULT Create(const wchar_t* className, const wchar_t* title, CWindowTarget* target);
    // Nothing reaches the target any more; the window and its timers go.
    // The owner calls it first in its destructor, before its parts go.
    void Destroy();
    HWND Handle() const { return m_window; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window = nullptr;
};
