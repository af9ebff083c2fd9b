#pragma once
// Driving a running dialog program from a test, the way a person would:
// select, type, click; message boxes are found, read and closed so that no
// test ever waits on one. Clicks that open a modal box are posted (a sent
// click returns only when the box closes); everything else is sent, so it has
// been handled when the call returns.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace driver {

inline std::wstring ClassOf(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return name;
}

inline std::wstring TextOf(HWND window) {
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

inline bool IsVisibleDialogOf(HWND window, DWORD process) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == process && IsWindowVisible(window) && ClassOf(window) == L"#32770";
}

// A message box: its text is the static 0xFFFF, and it holds no input fields.
inline bool IsMessageBox(HWND window) {
    return GetDlgItem(window, 0xFFFF) != nullptr && FindWindowExW(window, nullptr, L"ComboBox", nullptr) == nullptr &&
           FindWindowExW(window, nullptr, WC_IPADDRESSW, nullptr) == nullptr &&
           FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr) == nullptr;
}

struct DialogSearch {
    DWORD process;
    std::vector<HWND> found;
};

// A named callback, not a lambda: on 32-bit x86 the callback must be
// __stdcall, which a lambda's conversion does not give.
inline BOOL CALLBACK CollectDialog(HWND window, LPARAM data) {
    auto* s = reinterpret_cast<DialogSearch*>(data);
    if (IsVisibleDialogOf(window, s->process)) s->found.push_back(window);
    return TRUE;
}

inline std::vector<HWND> TopLevelDialogs(DWORD process) {
    DialogSearch search{process, {}};
    EnumWindows(&CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first visible top-level dialog of the process that matches, waiting up
// to the timeout for one (nullptr when none came).
template <class Match>
HWND WaitForDialogWhere(DWORD process, Match matches, DWORD timeoutMs) {
    for (DWORD waited = 0; waited <= timeoutMs; waited += 20) {
        for (HWND window : TopLevelDialogs(process)) {
            if (matches(window)) return window;
        }
        Sleep(20);
    }
    return nullptr;
}

// The visible top-level dialog of the process with this title (not a box).
inline HWND WaitForDialog(DWORD process, const std::wstring& title, DWORD timeoutMs = 10000) {
    return WaitForDialogWhere(
        process, [&](HWND window) { return !IsMessageBox(window) && TextOf(window) == title; }, timeoutMs);
}

struct Box {
    std::wstring caption;
    std::wstring text;
};

// The next message box of the process, once it shows (nullptr after the timeout).
inline HWND WaitForMessageBox(DWORD process, DWORD timeoutMs = 10000) {
    return WaitForDialogWhere(process, IsMessageBox, timeoutMs);
}

// Finds the next message box of the process, reads it and closes it with OK.
inline std::optional<Box> CloseMessageBox(DWORD process, DWORD timeoutMs = 10000) {
    HWND window = WaitForMessageBox(process, timeoutMs);
    if (window == nullptr) return std::nullopt;
    Box box{TextOf(window), TextOf(GetDlgItem(window, 0xFFFF))};
    HWND ok = GetDlgItem(window, IDOK);
    if (ok == nullptr) ok = GetDlgItem(window, IDCANCEL);
    SendMessageW(ok, BM_CLICK, 0, 0);
    return box;
}

// True when no message box shows up within the time given.
inline bool NoMessageBox(DWORD process, DWORD forMs = 300) { return WaitForMessageBox(process, forMs) == nullptr; }

inline void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
inline void PostClick(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline void Type(HWND dialog, int id, const std::wstring& text) {
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

inline std::wstring Text(HWND dialog, int id) { return TextOf(GetDlgItem(dialog, id)); }

// A control a program fills once its posted click returns from a dialog may be
// read half-written under load: wait for the expected text, return the last one.
inline std::wstring TextOnceIs(HWND dialog, int id, const std::wstring& expected, DWORD forMs = 5000) {
    std::wstring text = Text(dialog, id);
    for (DWORD waited = 0; text != expected && waited < forMs; waited += 20) {
        Sleep(20);
        text = Text(dialog, id);
    }
    return text;
}

// Selects an item by its exact text and tells the dialog, as a click would.
inline bool Select(HWND dialog, int id, const std::wstring& item) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.c_str()));
    if (index < 0) return false;
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    return true;
}

inline std::vector<std::wstring> Items(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    std::vector<std::wstring> items;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        item.resize(static_cast<std::size_t>(length));
        items.push_back(item);
    }
    return items;
}

inline std::wstring Selected(HWND dialog, int id) {
    HWND combo = GetDlgItem(dialog, id);
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return L"";
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(length));
    return item;
}

// Waits (generously) for a condition a program's timer or an event brings.
inline bool Eventually(const std::function<bool()>& condition, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited <= timeoutMs; waited += 50) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
inline bool Checked(HWND dialog, int id) { return SendMessageW(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The window's picture as it is on the screen, as a 24-bit BMP file.
inline bool SaveScreenshot(HWND window, const std::wstring& path) {
    RECT rect;
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    const DWORD rowSize = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    const DWORD imageSize = rowSize * static_cast<DWORD>(height);
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageSize;
    info.bmiHeader.biSizeImage = imageSize;
    bool written = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        written = WriteFile(file, &header, sizeof header, &done, nullptr) &&
                  WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &done, nullptr) &&
                  WriteFile(file, bits, imageSize, &done, nullptr);
        CloseHandle(file);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return written;
}

// The window's picture in the tier's screenshot folder (ZV_SHOTS, a Unix
// path), once it is painted; nothing when the tier takes no pictures.
inline void Shot(HWND window, const std::wstring& name) {
    const char* folder = std::getenv("ZV_SHOTS");
    if (folder == nullptr || window == nullptr) return;
    Sleep(800);
    const std::string unixPath = folder;
    SaveScreenshot(window, L"Z:" + std::wstring(unixPath.begin(), unixPath.end()) + L"\\" + name + L".bmp");
}

// A dialog program started by a test: its main dialog found by title, its
// message boxes read and closed, and closed itself when the test ends.
class Program {
public:
    Program(const std::wstring& path, std::wstring title, const std::wstring& arguments = L"") : title_(std::move(title)) {
        std::wstring command = L"\"" + path + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            process_ = {};
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program() {
        if (process_.hProcess == nullptr) return;
        if (main_ != nullptr) PostMessageW(main_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool Started() const { return process_.hProcess != nullptr; }
    DWORD Id() const { return process_.dwProcessId; }
    HWND Main() {
        if (main_ == nullptr) main_ = WaitForDialog(Id(), title_);
        return main_;
    }
    HWND Dialog(const std::wstring& title) { return WaitForDialog(Id(), title); }
    // Exit code of a run without a window (-1 when it did not end in time).
    long ExitCode(DWORD timeoutMs = 20000) const {
        if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }
    std::optional<Box> NextBox(DWORD timeoutMs = 10000) { return CloseMessageBox(Id(), timeoutMs); }
    // A click that answers with a message box: the box, read and closed.
    std::optional<Box> Press(HWND dialog, int id) {
        PostClick(dialog, id);
        return NextBox();
    }

private:
    std::wstring title_;
    PROCESS_INFORMATION process_ = {};
    HWND main_ = nullptr;
};

}  // namespace driver
