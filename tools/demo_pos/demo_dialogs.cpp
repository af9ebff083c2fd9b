// demo_dialogs.exe cfgtool|sotest PRINTER DRAWER ADDRESS
// One of the demo's two dialog steps: the devices configured with cfgtool,
// or sotest's sample receipt. Exit status 0 when every step gave what an
// installer expects to see.
#include "tools/demo_pos/demo_dialogs.h"

#include <windows.h>

#include <cstdio>

namespace demo {

void Say(const std::wstring& text) {
    // The console may be any code page; the demo's texts are plain ASCII.
    std::string narrow;
    for (wchar_t c : text) narrow += c == L'\r' ? ' ' : (c < 0x80 ? static_cast<char>(c) : '?');
    std::printf("   %s\n", narrow.c_str());
    std::fflush(stdout);
}

bool Fail(const std::wstring& text) {
    Say(L"FAILED: " + text);
    return false;
}

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace demo

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: demo_dialogs.exe cfgtool|sotest PRINTER DRAWER ADDRESS\n");
        return 2;
    }
    const std::wstring step = argv[1];
    std::string address;
    for (const wchar_t* c = argv[4]; *c != L'\0'; ++c) address += static_cast<char>(*c);
    const demo::Devices devices{argv[2], argv[3], address};

    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir = self;
    dir.resize(dir.rfind(L'\\') + 1);

    if (step == L"cfgtool") return demo::ConfigureDevices(dir, devices) ? 0 : 1;
    if (step == L"sotest") return demo::PrintSampleReceipt(dir, devices) ? 0 : 1;
    std::fprintf(stderr, "demo_dialogs: unknown step\n");
    return 2;
}
