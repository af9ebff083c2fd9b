// The sample receipt, printed from sotest's printer page as a person prints it.
#include "sotest/tests/sotest_program.h"
#include "tools/demo_pos/demo_dialogs.h"

namespace demo {

bool PrintSampleReceipt(const std::wstring& programDir, const Devices& devices) {
    driver::Sotest program(programDir + L"sotest.exe");
    if (!program.Started() || program.Main() == nullptr) return Fail(L"sotest did not start");
    Say(L"Printer tab: " + devices.printer + L", Open, Claim, DeviceEnable");
    if (!program.OpenPrinter(devices.printer)) return Fail(L"the printer did not open: \"" + program.Output() + L"\"");

    Say(L"Print Receipt");
    // A box here is a failure (Abort/Retry/Ignore or a warning): said and
    // answered, so the program never waits on it.
    if (HWND box = program.PrintReceipt()) {
        const std::wstring text = driver::TextOf(GetDlgItem(box, 0xFFFF));
        for (int answer : {IDABORT, IDOK, IDCANCEL}) {
            if (GetDlgItem(box, answer) != nullptr) {
                driver::PostClick(box, answer);
                break;
            }
        }
        return Fail(L"sotest said \"" + text + L"\"");
    }
    const std::wstring outcome = program.Output();
    Say(L"Output Result: \"" + outcome + L"\"");
    driver::Shot(program.Main(), L"sotest-printer");
    // Closed, so the next program can claim the printer.
    program.Run(IDC_PRN_CLOSE);
    return outcome == L"Print Receipt:Success" || Fail(L"the receipt was not printed");
}

}  // namespace demo
