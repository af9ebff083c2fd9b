/*
 * Drives the POS printer page. OnInitDialog fills the lists, creates the Control Object and leaves
 * only Open usable. Buttons reach HandleCommand through OnCommand, which calls the control,
 * reports ResultCode in the output box and shows thrown errors through ShowError. After Open, a
 * 500 ms timer polls DeviceEnabled and switches the print controls only when the value changes,
 * with cachedEnabled_ holding the last value seen. Status events tick the cover and paper boxes,
 * and conversionCodePage_, set by Set Code Page, decides how text is re-encoded before PrintNormal
 * and PrintImmediate.
 */
#include "sotest/printer_page.h"

#include <ctime>

#include "dialog_common/exports.h"
#include "dialog_common/registry_lists.h"
#include "sotest/dispids.h"
#include "sotest/printer_rules.h"
#include "sotest/property_dialogs.h"
#include "sotest/resource.h"
#include "sotest/show_error.h"

namespace sotest {
namespace {

// OnOpen starts this timer, OnClose kills it, and OnMessage handles only this id.
constexpr UINT_PTR kEnableTimer = 1;
constexpr UINT kEnableTimerMs = 500;
// Cut keeps at most this many characters of an entry.
constexpr std::size_t kTextLimit = 259;
const wchar_t* const kInputEmpty = L"The input text cann't be empty";

// Everything the timer enables and disables with DeviceEnabled.
constexpr int kPrintControls[] = {
    IDC_PRN_CHAR_SIZE, IDC_PRN_MAP_MODE, IDC_PRN_BOLD, IDC_PRN_UNDERLINE, IDC_PRN_BARCODE_TEXT_POSITION,
    IDC_PRN_BEGIN_TRANSACTION, IDC_PRN_ALIGNMENT, IDC_PRN_PAPER_OUT, IDC_PRN_SYMBOLOGY, IDC_PRN_BARCODE_HEIGHT,
    IDC_PRN_BARCODE_WIDTH, IDC_PRN_TEXT, IDC_PRN_PAGE_MODE, IDC_PRN_COVER_OPEN, IDC_PRN_PAPER_NEAR_EMPTY,
    IDC_PRN_ROTATE_PRINT, IDC_PRN_ROTATION, IDC_PRN_PRINT_BARCODE, IDC_PRN_PRINT_NORMAL, IDC_PRN_CUT_PAPER,
    IDC_PRN_VALIDATE_DATA, IDC_PRN_PRINT_IMMEDIATE, IDC_PRN_PAGE_MODE_PRINT, IDC_PRN_BITMAP_PROCESS,
    IDC_PRN_MARK_FEED, IDC_PRN_CHECK_HEALTH, IDC_PRN_PAGE_MODE_PROPERTIES, IDC_PRN_PRINT_RECEIPT, IDC_PRN_DIRECT_IO,
    IDC_PRN_FONT, IDC_PRN_CODE_PAGE, IDC_PRN_SET_CODE_PAGE,
};

// wcsftime returns 0 when the result does not fit in 128 characters, and the text is then empty.
std::wstring Formatted(const wchar_t* format, const std::tm& time) {
    wchar_t text[128];
    const std::size_t length = wcsftime(text, std::size(text), format, &time);
    return std::wstring(text, length);
}

// A 300-character entry keeps its first 259 characters.
std::wstring Cut(std::wstring text) {
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    return text;
}

}  // namespace

void COposPrinterDlg::OnInitDialog() {
    dialogs::FillCombosFromTemplate(Window(), IDD_PRINTER_PAGE);
    // The lambda captures this. The control is a member, so it and its event sink are destroyed
    // with the page.
    control_.Create(Window(), IDC_PRN_CONTROL, kPosPrinterClassId, [this](long data) { OnStatusUpdate(data); });

    ldns_ = dialogs::ServiceEntries(L"POSPrinter", L"TALVERO.Opos.Printer");
    // The logical device names found for POSPrinter fill the LDN list, and the first one is
    // selected.
    dialogs::FillCombo(Item(IDC_PRN_LDN), ldns_);
    SendMessageW(Item(IDC_PRN_LDN), CB_SETCURSEL, 0, 0);
    for (int combo : {IDC_PRN_CHAR_SIZE, IDC_PRN_ALIGNMENT, IDC_PRN_BARCODE_TEXT_POSITION, IDC_PRN_SYMBOLOGY, IDC_PRN_FONT})
        SendMessageW(Item(combo), CB_SETCURSEL, 0, 0);

    EnableItems({IDC_PRN_OPEN}, true);
    EnableItems({IDC_PRN_CLAIM, IDC_PRN_CLOSE, IDC_PRN_PROPERTIES, IDC_PRN_RELEASE, IDC_PRN_DEVICE_ENABLE}, false);
    try {
        // Reading MapMode throws when the control could not be created.
        SelectMapModeRow();
    } catch (const std::exception&) {
        // No control object on this machine: every call will say so.
    }
    EnableItems({IDC_PRN_BEGIN_TRANSACTION, IDC_PRN_END_TRANSACTION}, false);

    HWND codePages = Item(IDC_PRN_CODE_PAGE);
    for (const CodePageRow& row : kCodePageRows) SendMessageW(codePages, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name));
    // The default code page row and conversionCodePage_ are set together so that the list and the
    // conversion agree.
    SendMessageW(codePages, CB_SETCURSEL, kDefaultCodePageRow, 0);
    conversionCodePage_ = kDefaultConversionCodePage;
    // The print controls stay off until the timer sees DeviceEnabled true.
    EnablePrintControls(false);
}

bool COposPrinterDlg::OnCommand(int id, int code) {
    // IDOK and IDCANCEL return false and get the default handling. Every other id counts as
    // handled, even when it threw.
    if (id == IDOK || id == IDCANCEL) return false;
    try {
        HandleCommand(id, code);
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
    return true;
}

bool COposPrinterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR*) {
    // Other messages and other timer ids return false for the default handling.
    if (message != WM_TIMER || wParam != kEnableTimer) return false;
    try {
        OnTimer();
    } catch (const std::exception&) {
        // The next tick tries again; a message box per tick would bury the page.
    }
    return true;
}

void COposPrinterDlg::HandleCommand(int id, int code) {
    if (id == IDC_PRN_MAP_MODE) {
        // Rows count from 0 and MapMode values from 1, so row 0 sends 1; SelectMapModeRow does the
        // reverse.
        if (code == CBN_SELCHANGE) control_.PutLong(dispid::MapMode, dialogs::ComboSelection(Item(IDC_PRN_MAP_MODE)) + 1);
        return;
    }
    // Other notifications from buttons are ignored.
    if (code != BN_CLICKED) return;
    switch (id) {
    case IDC_PRN_OPEN:
        OnOpen();
        break;
    case IDC_PRN_CLAIM:
        control_.Call(dispid::ClaimDevice, {Long(1000)});
        if (Report(L"Claim:Success")) {
            EnableItems({IDC_PRN_CLAIM}, false);
            EnableItems({IDC_PRN_RELEASE}, true);
        }
        break;
    case IDC_PRN_DEVICE_ENABLE:
        // The box's state is written to the device, then read back, so the box shows what the
        // device accepted.
        control_.PutBool(dispid::DeviceEnabled, IsDlgButtonChecked(Window(), IDC_PRN_DEVICE_ENABLE) == BST_CHECKED);
        CheckBoxFromDeviceEnabled();
        Report(L"Device Enable:Success");
        break;
    case IDC_PRN_RELEASE:
        control_.Call(dispid::ReleaseDevice);
        if (Report(L"Release:Success")) {
            CheckBoxFromDeviceEnabled();
            EnableItems({IDC_PRN_RELEASE}, false);
            EnableItems({IDC_PRN_CLAIM}, true);
        }
        break;
    case IDC_PRN_CLOSE:
        OnClose();
        break;
    case IDC_PRN_PRINT_NORMAL:
        OnPrint(dispid::PrintNormal, L"PrintZevere:Success");
        break;
    case IDC_PRN_PRINT_IMMEDIATE:
        OnPrint(dispid::PrintImmediate, L"PrintImmediate:Success");
        break;
    case IDC_PRN_CUT_PAPER:
        // Nothing happens, and nothing is reported, while the device is not enabled.
        if (!DeviceEnabled()) return;
        control_.Call(dispid::CutPaper, {Long(100)});
        Report(L"CutPaper:Success");
        break;
    case IDC_PRN_VALIDATE_DATA: {
        const std::wstring text = Cut(ItemText(IDC_PRN_TEXT));
        if (text.empty()) {
            Message(kInputEmpty, L"Info");
            return;
        }
        control_.Call(dispid::ValidateData, {Long(PTR_S_RECEIPT), Text(text)});
        Report(L"ValidateData:Success");
        break;
    }
    case IDC_PRN_BEGIN_TRANSACTION:
    case IDC_PRN_END_TRANSACTION: {
        if (!DeviceEnabled()) return;
        const bool begin = id == IDC_PRN_BEGIN_TRANSACTION;
        // Begin sends PTR_TP_TRANSACTION and End sends PTR_TP_NORMAL. On success the two buttons
        // swap, and page mode, DirectIO, receipt and health stay off while a transaction is open.
        control_.Call(dispid::TransactionPrint, {Long(PTR_S_RECEIPT), Long(begin ? PTR_TP_TRANSACTION : PTR_TP_NORMAL)});
        if (Report(begin ? L"BeginTransation:Success" : L"EndTransation:Success")) {
            EnableItems({IDC_PRN_BEGIN_TRANSACTION}, !begin);
            EnableItems({IDC_PRN_END_TRANSACTION}, begin);
            EnableItems({IDC_PRN_PAGE_MODE_PRINT, IDC_PRN_PAGE_MODE_PROPERTIES, IDC_PRN_PAGE_MODE, IDC_PRN_DIRECT_IO,
                         IDC_PRN_PRINT_RECEIPT, IDC_PRN_CHECK_HEALTH},
                        !begin);
        }
        break;
    }
    case IDC_PRN_PRINT_BARCODE:
        OnPrintBarcode();
        break;
    case IDC_PRN_ROTATE_PRINT:
        OnRotatePrint();
        break;
    case IDC_PRN_PAGE_MODE_PRINT:
        OnPageModePrint();
        break;
    case IDC_PRN_MARK_FEED:
        control_.Call(dispid::MarkFeed, {Long(PTR_MF_TO_CUTTER)});
        Report(L"Mark Feed:Success");
        break;
    case IDC_PRN_CHECK_HEALTH:
        OnCheckHealth();
        break;
    case IDC_PRN_DIRECT_IO:
        OnDirectIO();
        break;
    case IDC_PRN_SET_CODE_PAGE:
        OnSetCodePage();
        break;
    case IDC_PRN_PROPERTIES: {
        // Each modal dialog works on the page's own control.
        COPosPropertiesDlg dialog(control_);
        dialog.RunModal(IDD_PROPERTIES, Window());
        break;
    }
    case IDC_PRN_PAGE_MODE_PROPERTIES: {
        CPageModePropertiesDlg dialog(control_, ReadPageModeRecord(control_));
        dialog.RunModal(IDD_PAGE_MODE_PROPERTIES, Window());
        break;
    }
    case IDC_PRN_BITMAP_PROCESS: {
        CBitmapProcessDlg dialog(control_);
        dialog.RunModal(IDD_BITMAP_PROCESS, Window());
        break;
    }
    case IDC_PRN_PRINT_RECEIPT:
        OnPrintReceipt();
        break;
    case IDC_PRN_COVER_OPEN:
    case IDC_PRN_PAPER_OUT:
    case IDC_PRN_PAPER_NEAR_EMPTY:
        // The boxes only display status: a click puts back what it changed.
        CheckDlgButton(Window(), id, IsDlgButtonChecked(Window(), id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        break;
    }
}

// Reads ResultCode. On success it shows the given text and returns true. Otherwise it reads
// ResultCodeExtended, shows ResultText for the result code and returns false; callers change
// button states only on true.
bool COposPrinterDlg::Report(const std::wstring& successText) {
    const long resultCode = control_.GetLong(dispid::ResultCode);
    if (resultCode == OPOS_SUCCESS) {
        SetItemText(IDC_PRN_OUTPUT, successText);
        return true;
    }
    control_.GetLong(dispid::ResultCodeExtended);
    SetItemText(IDC_PRN_OUTPUT, ResultText(resultCode));
    return false;
}

bool COposPrinterDlg::DeviceEnabled() { return control_.GetBool(dispid::DeviceEnabled); }

// The box mirrors the device. When the device is enabled, the transaction buttons reset to Begin
// on and End off; a disabled device leaves them as they are.
void COposPrinterDlg::CheckBoxFromDeviceEnabled() {
    const bool enabled = DeviceEnabled();
    CheckDlgButton(Window(), IDC_PRN_DEVICE_ENABLE, enabled ? BST_CHECKED : BST_UNCHECKED);
    if (enabled) {
        EnableItems({IDC_PRN_BEGIN_TRANSACTION}, true);
        EnableItems({IDC_PRN_END_TRANSACTION}, false);
    }
}

void COposPrinterDlg::EnableItems(std::initializer_list<int> ids, bool enable) {
    for (int id : ids) EnableWindow(Item(id), enable ? TRUE : FALSE);
}

// End transaction is switched off after the group, since only a successful Begin turns it on.
void COposPrinterDlg::EnablePrintControls(bool enable) {
    for (int id : kPrintControls) EnableWindow(Item(id), enable ? TRUE : FALSE);
    EnableItems({IDC_PRN_END_TRANSACTION}, false);
}

// MapMode 1 selects row 0. A value of 0 sends -1, which clears the selection.
void COposPrinterDlg::SelectMapModeRow() {
    SendMessageW(Item(IDC_PRN_MAP_MODE), CB_SETCURSEL, control_.GetLong(dispid::MapMode) - 1, 0);
}

std::wstring COposPrinterDlg::ConvertedText() {
    // Converted whole, however long: the bytes of the chosen code page carried
    // in the thread's ANSI code page, which the service object turns back.
    const std::wstring text = ItemText(IDC_PRN_TEXT);
    // With no text, or with conversionCodePage_ 0, the text goes through unchanged.
    if (text.empty() || conversionCodePage_ == 0) return text;
    UINT codePage = static_cast<UINT>(conversionCodePage_);
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // WideCharToMultiByte returns 0 for a code page that is not installed.
    if (size <= 0) {
        // A code page this system does not have: the ANSI code page instead.
        codePage = CP_ACP;
        size = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    }
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    // The bytes are read back in the thread's ANSI code page, so the result is the text that
    // reaches the control.
    const int wide = MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(wide > 0 ? wide : 0), L'\0');
    if (wide > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), converted.data(), wide);
    return converted;
}

void COposPrinterDlg::OnOpen() {
    // The selected LDN is cut to 259 characters. When none is selected, the localized "select
    // printer" text is shown and nothing is opened.
    const std::wstring ldn = Cut(dialogs::ComboSelectedText(Item(IDC_PRN_LDN)));
    if (ldn.empty()) {
        wchar_t text[dialogs::kPoTextBufferSize] = L"";
        BaseGetPOText("PO_ERR_SELECT_PRINTER_TYPE", text);
        Message(text, L"");
        return;
    }
    // After a failed Open the Control Objects report ResultCode 101 (closed)
    // whatever the cause; Open's own result carries the reason.
    const long opened = control_.Call(dispid::Open, {Text(ldn)});
    if (opened != OPOS_SUCCESS) {
        // An open result without a text of its own (a service's 403 for a
        // broken entry, say) is still shown, by number, not as nothing.
        const std::wstring text = ResultText(opened);
        SetItemText(IDC_PRN_OUTPUT, !text.empty() ? text : L"ErrorCode(" + std::to_wstring(opened) + L")");
        return;
    }
    SetItemText(IDC_PRN_OUTPUT, L"OPen:Success");
    // Release stays off until Claim succeeds.
    EnableItems({IDC_PRN_OPEN, IDC_PRN_RELEASE}, false);
    EnableItems({IDC_PRN_CLAIM, IDC_PRN_CLOSE, IDC_PRN_PROPERTIES, IDC_PRN_DEVICE_ENABLE}, true);
    SelectMapModeRow();
    // Resetting the cache makes the first tick that finds the device enabled switch the print
    // controls on.
    cachedEnabled_ = false;
    SetTimer(Window(), kEnableTimer, kEnableTimerMs, nullptr);
}

void COposPrinterDlg::OnClose() {
    control_.Call(dispid::Close);
    const long resultCode = control_.GetLong(dispid::ResultCode);
    // OPOS_E_CLOSED counts as success, so closing a device that is already closed still resets the
    // page.
    if (resultCode != OPOS_SUCCESS && resultCode != OPOS_E_CLOSED) {
        control_.GetLong(dispid::ResultCodeExtended);
        SetItemText(IDC_PRN_OUTPUT, ResultText(resultCode));
        return;
    }
    EnableItems({IDC_PRN_OPEN}, true);
    EnableItems({IDC_PRN_CLAIM, IDC_PRN_CLOSE, IDC_PRN_PROPERTIES, IDC_PRN_RELEASE, IDC_PRN_DEVICE_ENABLE}, false);
    CheckBoxFromDeviceEnabled();
    EnablePrintControls(false);
    KillTimer(Window(), kEnableTimer);
    cachedEnabled_ = false;
    SetItemText(IDC_PRN_OUTPUT, L"Close:Success");
}

void COposPrinterDlg::OnPrint(DISPID method, const wchar_t* successText) {
    const std::wstring text = ConvertedText();
    if (text.empty()) {
        Message(kInputEmpty, L"Info");
        return;
    }
    // The escape prefix is built from the bold and underline boxes and the alignment, size and
    // font rows, and a newline ends the data.
    const std::wstring data =
        EscapePrefix(IsDlgButtonChecked(Window(), IDC_PRN_BOLD) == BST_CHECKED,
                     IsDlgButtonChecked(Window(), IDC_PRN_UNDERLINE) == BST_CHECKED,
                     dialogs::ComboSelection(Item(IDC_PRN_ALIGNMENT)), dialogs::ComboSelection(Item(IDC_PRN_CHAR_SIZE)),
                     dialogs::ComboSelection(Item(IDC_PRN_FONT))) +
        text + L"\n";
    control_.Call(method, {Long(PTR_S_RECEIPT), Text(data)});
    Report(successText);
}

void COposPrinterDlg::OnPrintBarcode() {
    // Checks run in this order: enabled, then text, height and width. Height and width are parsed
    // with _wtol, so non-numeric text becomes 0.
    if (!DeviceEnabled()) return;
    const std::wstring text = Cut(ItemText(IDC_PRN_TEXT));
    const std::wstring height = ItemText(IDC_PRN_BARCODE_HEIGHT);
    const std::wstring width = ItemText(IDC_PRN_BARCODE_WIDTH);
    if (text.empty()) {
        Message(kInputEmpty, L"Info");
        return;
    }
    if (height.empty()) {
        Message(L"Please Input BarCode Hight", L"Info");
        return;
    }
    if (width.empty()) {
        Message(L"Please Input BarCode Width", L"Info");
        return;
    }
    // Symbology, alignment and text position are mapped from their list rows by the helpers in
    // printer_rules.
    control_.Call(dispid::PrintBarCode,
                  {Long(PTR_S_RECEIPT), Text(text), Long(SymbologyOfRow(dialogs::ComboSelection(Item(IDC_PRN_SYMBOLOGY)))),
                   Long(_wtol(height.c_str())), Long(_wtol(width.c_str())),
                   Long(BarcodeAlignmentOfRow(dialogs::ComboSelection(Item(IDC_PRN_ALIGNMENT)))),
                   Long(BarcodeTextPositionOfRow(dialogs::ComboSelection(Item(IDC_PRN_BARCODE_TEXT_POSITION))))});
    if (Report(L"PrintBarCode:Success")) {
        EnableItems({IDC_PRN_BEGIN_TRANSACTION}, true);
        EnableItems({IDC_PRN_END_TRANSACTION}, false);
    }
}

void COposPrinterDlg::OnRotatePrint() {
    if (!DeviceEnabled()) return;
    const int row = dialogs::ComboSelection(Item(IDC_PRN_ROTATION));
    // A row outside kRotationRows, including -1 when nothing is selected, does nothing.
    if (row < 0 || row >= static_cast<int>(kRotationRows.size())) return;
    control_.Call(dispid::RotatePrint, {Long(PTR_S_RECEIPT), Long(kRotationRows[row].rotation)});
    if (Report(kRotationRows[row].successText)) {
        // Row 0 turns the other features back on, and every other row turns them off. Row 1, for
        // example, turns off DirectIO, receipt, health, bitmap and page mode.
        const bool normal = row == 0;
        EnableItems({IDC_PRN_DIRECT_IO, IDC_PRN_PRINT_RECEIPT, IDC_PRN_CHECK_HEALTH, IDC_PRN_BITMAP_PROCESS}, normal);
        // Rotate180 leaves page mode usable; the sideways rows do not.
        if (row != 3) EnableItems({IDC_PRN_PAGE_MODE_PRINT, IDC_PRN_PAGE_MODE_PROPERTIES, IDC_PRN_PAGE_MODE}, normal);
    }
}

void COposPrinterDlg::OnPageModePrint() {
    const int row = dialogs::ComboSelection(Item(IDC_PRN_PAGE_MODE));
    // When nothing is selected (-1), the message asks for a page mode type.
    if (row < 0 || row >= static_cast<int>(kPageModeRows.size())) {
        Message(L"Please Select Page Mode Type", L"Info");
        return;
    }
    control_.Call(dispid::PageModePrint, {Long(kPageModeRows[row].control)});
    if (Report(std::wstring(kPageModeRows[row].action) + L":Success"))
        EnableItems({IDC_PRN_ROTATE_PRINT, IDC_PRN_ROTATION, IDC_PRN_BEGIN_TRANSACTION}, row >= 2);
}

void COposPrinterDlg::OnCheckHealth() {
    // The health text is printed on the receipt and then also used as the success text.
    control_.Call(dispid::CheckHealth, {Long(OPOS_CH_INTERNAL)});
    const std::wstring text = control_.GetString(dispid::CheckHealthText);
    control_.Call(dispid::PrintNormal, {Long(PTR_S_RECEIPT), Text(text + L"\n")});
    Report(text);
}

void COposPrinterDlg::OnDirectIO() {
    long data = 0;
    std::wstring command = L"\x1B\x61\x01";  // ESC a 1: centred
    // data and command are passed by reference, and any value the control writes back is not used
    // here.
    control_.DirectIO(dispid::DirectIO, 990, data, command);
    Report(L"Direct IO:Success");
    control_.Call(dispid::PrintNormal, {Long(PTR_S_RECEIPT), Text(L"DirectIO Test\r\n")});
}

void COposPrinterDlg::OnSetCodePage() {
    // The code page name is mapped to a character set. conversionCodePage_ changes only after
    // PutLong returns, so a put that throws leaves the conversion as it was.
    const int code = CodeOfCodePageName(Cut(ItemText(IDC_PRN_CODE_PAGE)));
    control_.PutLong(dispid::CharacterSet, code);
    SetItemText(IDC_PRN_OUTPUT, L"SetCodePage: Success");
    conversionCodePage_ = ConversionCodePageOf(code);
}

void COposPrinterDlg::OnPrintReceipt() {
    // The receipt station and left-90 rotation are checked before anything is sent.
    if (!control_.GetBool(dispid::CapRecPresent)) {
        Message(L"This Printer doesn't have the Receipt Station.", L"");
        return;
    }
    if (!control_.GetBool(dispid::CapRecLeft90)) {
        Message(L"This printer doesn't have a rotation printing function.", L"");
        return;
    }
    // Metric mode holds while the receipt prints, and the last lines restore the mode from the
    // list.
    control_.PutLong(dispid::MapMode, PTR_MM_METRIC);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    // Month name, day and year; the time text puts AM or PM before the hour and minutes.
    const std::wstring dateText = Formatted(L"%B %d, %Y", local);
    const std::wstring timeText = Formatted(L"%p %I:%M", local);

    // With AsyncMode on and a transaction open, output is held by the printer until the closing
    // TransactionPrint with PTR_TP_NORMAL.
    control_.PutBool(dispid::AsyncMode, true);
    control_.Call(dispid::TransactionPrint, {Long(PTR_S_RECEIPT), Long(PTR_TP_TRANSACTION)});
    if (control_.GetLong(dispid::ResultCode) != OPOS_SUCCESS) {
        Message(L"Can't use a POS Printer.", L"");
        return;
    }
    control_.Call(dispid::RotatePrint, {Long(PTR_S_RECEIPT), Long(PTR_RP_LEFT90_BARCODE_BITMAP)});

    // When the loop reaches index lineSpacingBefore, line spacing is set to the line height before
    // that line prints.
    const ReceiptPass pass = SampleReceiptLines(dateText, timeText);
    bool aborted = false;
    // Retry clears the output and prints the whole pass again. Ignore keeps the output and
    // finishes as not aborted. Abort clears the output and skips the feed and the cut.
    for (;;) {
        for (std::size_t i = 0; i < pass.lines.size(); ++i) {
            if (i == pass.lineSpacingBefore)
                control_.PutLong(dispid::RecLineSpacing, control_.GetLong(dispid::RecLineHeight));
            control_.Call(dispid::PrintNormal, {Long(PTR_S_RECEIPT), Text(pass.lines[i])});
        }
        // The barcode is 500 high in metric units and half the receipt line width wide, centred
        // with its text below.
        control_.Call(dispid::PrintBarCode, {Long(PTR_S_RECEIPT), Text(kSampleReceiptBarcode), Long(PTR_BCS_UPCA),
                                             Long(500), Long(control_.GetLong(dispid::RecLineWidth) / 2),
                                             Long(PTR_BC_CENTER), Long(PTR_BC_TEXT_BELOW)});
        if (control_.GetLong(dispid::ResultCode) == OPOS_SUCCESS) break;
        const int answer = Message(L"Fails to output to a printer.\n\nRetry?", L"Info", MB_ABORTRETRYIGNORE | MB_ICONQUESTION);
        if (answer != IDIGNORE) control_.Call(dispid::ClearOutput);
        if (answer == IDRETRY) continue;
        aborted = answer == IDABORT;
        break;
    }
    control_.Call(dispid::RotatePrint, {Long(PTR_S_RECEIPT), Long(PTR_RP_NORMAL)});
    if (!aborted) {
        // Feeds as many lines as RecLinesToPaperCut reports, then cuts only if the printer says it
        // can.
        control_.Call(dispid::PrintNormal,
                      {Long(PTR_S_RECEIPT),
                       Text(L"\x1B|" + std::to_wstring(control_.GetLong(dispid::RecLinesToPaperCut)) + L"lF")});
        if (control_.GetBool(dispid::CapRecPapercut)) control_.Call(dispid::CutPaper, {Long(100)});
    } else {
        control_.Call(dispid::ClearOutput);
    }
    // Bounded: a printer that stays in another state (an error, say) must
    // not freeze the program.
    const DWORD start = GetTickCount();
    // Polls State every 50 ms for up to kIdleWaitMs. The unsigned subtraction stays correct when
    // GetTickCount wraps.
    bool idle = control_.GetLong(dispid::State) == OPOS_S_IDLE;
    while (!idle && GetTickCount() - start < kIdleWaitMs) {
        Sleep(50);
        idle = control_.GetLong(dispid::State) == OPOS_S_IDLE;
    }
    if (!idle) Message(L"The printer stayed busy: the receipt may not be complete.", L"Info", MB_OK | MB_ICONWARNING);
    // The transaction is closed and AsyncMode turned off even after an abort or a busy timeout.
    control_.Call(dispid::TransactionPrint, {Long(PTR_S_RECEIPT), Long(PTR_TP_NORMAL)});
    control_.PutBool(dispid::AsyncMode, false);
    Report(L"Print Receipt:Success");
    const int mapRow = dialogs::ComboSelection(Item(IDC_PRN_MAP_MODE));
    // With no row selected the printer stays in metric mode.
    if (mapRow >= 0) control_.PutLong(dispid::MapMode, mapRow + 1);
}

void COposPrinterDlg::OnStatusUpdate(long data) {
    const auto check = [this](int id, bool on) { CheckDlgButton(Window(), id, on ? BST_CHECKED : BST_UNCHECKED); };
    // Only cover and receipt paper events change the boxes, and other values are ignored. Paper
    // out clears the near-empty box.
    switch (data) {
    case PTR_SUE_COVER_OPEN:
        check(IDC_PRN_COVER_OPEN, true);
        break;
    case PTR_SUE_COVER_OK:
        check(IDC_PRN_COVER_OPEN, false);
        break;
    case PTR_SUE_REC_EMPTY:
        check(IDC_PRN_PAPER_OUT, true);
        check(IDC_PRN_PAPER_NEAR_EMPTY, false);
        break;
    case PTR_SUE_REC_PAPEROK:
        check(IDC_PRN_PAPER_OUT, false);
        check(IDC_PRN_PAPER_NEAR_EMPTY, false);
        break;
    }
}

void COposPrinterDlg::OnTimer() {
    const bool enabled = DeviceEnabled();
    // Controls change only when DeviceEnabled changes. A switch from false to true, for example,
    // enables every print control while End transaction stays off.
    if (enabled == cachedEnabled_) return;
    cachedEnabled_ = enabled;
    EnablePrintControls(enabled);
}

}  // namespace sotest
