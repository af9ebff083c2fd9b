/*
 * Three modal dialogs that work on the shared printer control: one shows the receipt capability
 * properties as text, one edits the page mode print area, positions and direction, and one sets
 * and prints bitmaps from a file or from memory. Each reads or writes properties and calls methods
 * through OposControl; exceptions thrown by those calls are caught in the dialog handlers and
 * shown with ShowError, while a non-success ResultCode after a call is shown as a message box with
 * the matching result text. The page mode dialog is filled from a PageModeRecord that
 * ReadPageModeRecord builds from the control, and it writes the fields back only when its Setting
 * button is pressed. The memory bitmap path reads the file's bytes, encodes them with NibbleText
 * and switches BinaryConversion to nibble mode around the print call.
 */
#include "sotest/property_dialogs.h"

#include <commdlg.h>

#include <cstdio>
#include <vector>

#include "sotest/dispids.h"
#include "sotest/printer_rules.h"
#include "sotest/resource.h"
#include "sotest/show_error.h"

namespace sotest {
namespace {

// Shown by FileNameGiven when the file name box is empty, before any bitmap call is made.
const wchar_t* const kNoFileName = L"Please Select File,The file name can't be empty";

struct ValueText {
    long value;
    const wchar_t* text;
};

// Each table maps one exact property value to display text and is searched with TextOf; the Full
// entry's top-bit constant is cast to long so it compares equal to the signed value GetLong
// returns.
const ValueText kCharacterSets[] = {{1, L"Alpha"}, {10, L"KANA"}, {11, L"Kanji"}, {997, L"Unicode"}, {998, L"ASCII"}};
const ValueText kCartridgeSensors[] = {{1, L"Removed"}, {2, L"Empty"}, {4, L"Near end"}, {8, L"Cleaning"}};
const ValueText kColors[] = {{2, L"Custom1"}, {4, L"Custom2"},  {8, L"Custom3"},     {16, L"Custom4"},
                             {32, L"Custom5"}, {64, L"Custom6"}, {256, L"CYAN"},      {512, L"Magenta"},
                             {1024, L"Yellow"}, {static_cast<long>(0x80000000UL), L"Full"}};
const ValueText kMarkFeeds[] = {{1, L"Take up"}, {2, L"Curter"}, {4, L"Current top of form"}, {8, L"Next top of form"}};
const ValueText kRuledLines[] = {{1, L"Horizontal"}, {2, L"Vertical"}};

// Whole values only: combined bits show the text for any other value.
template <std::size_t N>
const wchar_t* TextOf(const ValueText (&table)[N], long value, const wchar_t* other) {
    // Linear scan; the first row with an equal value gives the text.
    for (const ValueText& row : table) {
        if (row.value == value) return row.text;
    }
    return other;
}

// One row per field, 1078 to 1099 in order.
struct Capability {
    DISPID id;
    enum { Bool, CharacterSet, Cartridge, Color, MarkFeed, RuledLine } kind;
};
// The 22 rows are read in this order and written to consecutive field ids starting at
// IDC_CAP_FIRST, so adding, removing or reordering a row shifts every later field.
const Capability kCapabilities[] = {
    {dispid::CapCharacterSet, Capability::CharacterSet},
    {dispid::CapRecBarCode, Capability::Bool},
    {dispid::CapRecBitmap, Capability::Bool},
    {dispid::CapRecBold, Capability::Bool},
    {dispid::CapRecCartridgeSensor, Capability::Cartridge},
    {dispid::CapRecColor, Capability::Color},
    {dispid::CapRecDhigh, Capability::Bool},
    {dispid::CapRecDwide, Capability::Bool},
    {dispid::CapRecDwideDhigh, Capability::Bool},
    {dispid::CapRecEmptySensor, Capability::Bool},
    {dispid::CapRecItalic, Capability::Bool},
    {dispid::CapRecLeft90, Capability::Bool},
    {dispid::CapRecMarkFeed, Capability::MarkFeed},
    {dispid::CapRecNearEndSensor, Capability::Bool},
    {dispid::CapRecPageMode, Capability::Bool},
    {dispid::CapRecPapercut, Capability::Bool},
    {dispid::CapRecPresent, Capability::Bool},
    {dispid::CapRecRight90, Capability::Bool},
    {dispid::CapRecRotate180, Capability::Bool},
    {dispid::CapRecRuledLine, Capability::RuledLine},
    {dispid::CapRecStamp, Capability::Bool},
    {dispid::CapRecUnderline, Capability::Bool},
};

// Writes the value as plain decimal text, so negative numbers keep their minus sign.
void SetNumber(const dialogs::Dialog& dialog, int id, long value) { dialog.SetItemText(id, std::to_wstring(value)); }

}  // namespace

// The try block encloses the whole loop, so a failing GetLong stops the filling at that
// capability: earlier fields keep their text and later ones stay as the template left them.
void COPosPropertiesDlg::OnInitDialog() {
    try {
        int field = IDC_CAP_FIRST;
        for (const Capability& capability : kCapabilities) {
            const long value = control_.GetLong(capability.id);
            const wchar_t* text = L"";
            switch (capability.kind) {
            // Any nonzero value is True, not only 1.
            case Capability::Bool: text = value != 0 ? L"True" : L"False"; break;
            // An unlisted character set value shows an empty field, while the other lookup kinds
            // fall back to None or Primary.
            case Capability::CharacterSet: text = TextOf(kCharacterSets, value, L""); break;
            case Capability::Cartridge: text = TextOf(kCartridgeSensors, value, L"None"); break;
            case Capability::Color: text = TextOf(kColors, value, L"Primary"); break;
            case Capability::MarkFeed: text = TextOf(kMarkFeeds, value, L"None"); break;
            case Capability::RuledLine: text = TextOf(kRuledLines, value, L"None"); break;
            }
            SetItemText(field++, text);
        }
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
}

bool COPosPropertiesDlg::OnCommand(int id, int) {
    // Only Cancel is handled here; every other id returns false and is left unhandled by this
    // dialog.
    if (id != IDCANCEL) return false;
    EndModal(IDCANCEL);
    return true;
}

// Builds the record the page mode dialog starts from; a property that cannot be read throws out of
// this function, so no partial record is returned.
PageModeRecord ReadPageModeRecord(OposControl& control) {
    PageModeRecord record;
    const std::wstring area = control.GetString(dispid::PageModePrintArea);
    // An empty area leaves the four area fields at the record's initial values; swscanf stops at
    // the first mismatch, so only the leading fields that parsed are set.
    if (!area.empty()) swscanf(area.c_str(), L"%d,%d,%d,%d", &record.x, &record.y, &record.width, &record.height);
    record.horizontalPosition = control.GetLong(dispid::PageModeHorizontalPosition);
    record.verticalPosition = control.GetLong(dispid::PageModeVerticalPosition);
    const long direction = control.GetLong(dispid::PageModePrintDirection);
    // Direction values 2 to 4 become rows 1 to 3 (3 gives row 2); any other value shows row 0,
    // which OnSetting writes back as 1.
    record.directionRow = direction >= 2 && direction <= 4 ? static_cast<int>(direction) - 1 : 0;
    return record;
}

void CPageModePropertiesDlg::OnInitDialog() {
    // The combos are filled from the template first, because CB_SETCURSEL fails on a combo that
    // has no items yet.
    dialogs::FillCombosFromTemplate(Window(), IDD_PAGE_MODE_PROPERTIES);
    SetNumber(*this, IDC_PM_X, record_.x);
    SetNumber(*this, IDC_PM_Y, record_.y);
    SetNumber(*this, IDC_PM_WIDTH, record_.width);
    SetNumber(*this, IDC_PM_HEIGHT, record_.height);
    SetNumber(*this, IDC_PM_HORIZONTAL, record_.horizontalPosition);
    SetNumber(*this, IDC_PM_VERTICAL, record_.verticalPosition);
    SendMessageW(Item(IDC_PM_DIRECTION), CB_SETCURSEL, record_.directionRow, 0);
}

bool CPageModePropertiesDlg::OnCommand(int id, int code) {
    if (id == IDCANCEL) {
        EndModal(IDCANCEL);
        return true;
    }
    // Only a click on the Setting button runs OnSetting; if it throws, the error is shown and the
    // dialog stays open.
    if (id != IDC_PM_SETTING || code != BN_CLICKED) return false;
    try {
        OnSetting();
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
    return true;
}

void CPageModePropertiesDlg::OnSetting() {
    // _wtoi gives 0 for text that does not start with a number, so an empty or non-numeric box
    // writes 0.
    const auto number = [this](int id) { return _wtoi(ItemText(id).c_str()); };
    wchar_t area[64];
    // The area is written in the same comma-separated form that ReadPageModeRecord parses.
    swprintf(area, std::size(area), L"%d,%d,%d,%d", number(IDC_PM_X), number(IDC_PM_Y), number(IDC_PM_WIDTH),
             number(IDC_PM_HEIGHT));
    control_.PutString(dispid::PageModePrintArea, area);
    control_.PutLong(dispid::PageModeHorizontalPosition, number(IDC_PM_HORIZONTAL));
    control_.PutLong(dispid::PageModeVerticalPosition, number(IDC_PM_VERTICAL));
    const int row = dialogs::ComboSelection(Item(IDC_PM_DIRECTION));
    // With no selection the direction is left as it is; otherwise row 2 writes 3, the reverse of
    // ReadPageModeRecord's mapping.
    if (row >= 0) control_.PutLong(dispid::PageModePrintDirection, row + 1);
    // ResultCode is read once after all the writes; a failure keeps the dialog open with its
    // result text, and success closes it with IDOK.
    const long resultCode = control_.GetLong(dispid::ResultCode);
    if (resultCode != OPOS_SUCCESS) {
        Message(ResultText(resultCode), L"Info");
        return;
    }
    Message(L"Set Success.", L"Info");
    EndModal(IDOK);
}

void CBitmapProcessDlg::OnInitDialog() {
    dialogs::FillCombosFromTemplate(Window(), IDD_BITMAP_PROCESS);
    SendMessageW(Item(IDC_BMP_INDEX), CB_SETCURSEL, 0, 0);
    SendMessageW(Item(IDC_BMP_ALIGNMENT), CB_SETCURSEL, 0, 0);
    try {
        // The default width is a third of the receipt line width, 576 giving 192; if the read
        // fails, the error is shown and the dialog still opens.
        SetNumber(*this, IDC_BMP_WIDTH, control_.GetLong(dispid::RecLineWidth) / 3);
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
}

bool CBitmapProcessDlg::OnCommand(int id, int code) {
    if (id == IDCANCEL) {
        EndModal(IDCANCEL);
        return true;
    }
    // Every button click goes to HandleCommand; ids with no case there do nothing.
    if (code != BN_CLICKED) return false;
    try {
        HandleCommand(id);
    } catch (const std::exception& error) {
        ShowError(*this, error);
    }
    return true;
}

bool CBitmapProcessDlg::FileNameGiven(std::wstring& fileName) {
    // The out parameter receives the box text even when it is empty and false is returned.
    fileName = ItemText(IDC_BMP_FILE_NAME);
    if (!fileName.empty()) return true;
    Message(kNoFileName, L"Info");
    return false;
}

// Non-numeric or empty text gives a width of 0.
long CBitmapProcessDlg::Width() { return _wtol(ItemText(IDC_BMP_WIDTH).c_str()); }

long CBitmapProcessDlg::Alignment() {
    const int row = dialogs::ComboSelection(Item(IDC_BMP_ALIGNMENT));
    // No selection (-1) and any row past 2 fall back to -1, the same as row 0.
    return row >= 0 && row < 3 ? -1 - row : -1;  // PTR_BM_LEFT, PTR_BM_CENTER, PTR_BM_RIGHT
}

void CBitmapProcessDlg::ShowFailure() {
    const long resultCode = control_.GetLong(dispid::ResultCode);
    // Stays silent on success, so only failures produce a message box.
    if (resultCode != OPOS_SUCCESS) Message(ResultText(resultCode), L"Info");
}

void CBitmapProcessDlg::HandleCommand(int id) {
    std::wstring fileName;
    switch (id) {
    case IDC_BMP_OPEN: {
        wchar_t path[MAX_PATH] = L"";
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = Window();
        // Filter entries are description and pattern pairs, each ending in a NUL, and the
        // literal's own terminator supplies the final double NUL; a cancelled dialog leaves the
        // file name box unchanged.
        dialog.lpstrFilter = L"Bitmap files\0*.bmp\0image files(*.jpg)\0*.jpg\0All Files(*.*)\0*.*\0";
        dialog.lpstrFile = path;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrTitle = L"Open Bitmap";
        dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
        if (GetOpenFileNameW(&dialog)) SetItemText(IDC_BMP_FILE_NAME, path);
        break;
    }
    case IDC_BMP_SET_BITMAP:
        if (!FileNameGiven(fileName)) return;
        // The bitmap number is the combo row plus one, so row 0 is bitmap 1 and no selection sends
        // 0.
        control_.Call(dispid::SetBitmap, {Long(dialogs::ComboSelection(Item(IDC_BMP_INDEX)) + 1), Long(PTR_S_RECEIPT),
                                          Text(fileName), Long(Width()), Long(Alignment())});
        ShowFailure();
        break;
    case IDC_BMP_PRINT_SET_BITMAP: {
        const std::wstring index = dialogs::ComboSelectedText(Item(IDC_BMP_INDEX));
        // Uses the combo's selected text, not its row, so index "1" prints the caption line
        // followed by ESC|1B.
        control_.Call(dispid::PrintNormal, {Long(PTR_S_RECEIPT),
                                            Text(L"Call Set Bitmap Index num " + index + L"\n\x1B|" + index + L"B")});
        ShowFailure();
        break;
    }
    case IDC_BMP_PRINT_BITMAP:
        if (!FileNameGiven(fileName)) return;
        control_.Call(dispid::PrintBitmap, {Long(PTR_S_RECEIPT), Text(fileName), Long(Width()), Long(Alignment())});
        ShowFailure();
        break;
    case IDC_BMP_PRINT_MEMORY_BITMAP:
        OnPrintMemoryBitmap();
        break;
    }
}

// The whole file is read byte by byte into memory and NibbleText doubles its length, so a 10 KB
// bitmap becomes 20 K characters of text; a file that cannot be opened stops with a message before
// any property is changed.
void CBitmapProcessDlg::OnPrintMemoryBitmap() {
    std::wstring fileName;
    if (!FileNameGiven(fileName)) return;
    FILE* file = _wfopen(fileName.c_str(), L"rb");
    if (file == nullptr) {
        Message(L"Cannot open bitmap file.", L"");
        return;
    }
    std::vector<std::uint8_t> bytes;
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) bytes.push_back(static_cast<std::uint8_t>(c));
    fclose(file);
    const std::wstring text = NibbleText(bytes);
    control_.PutLong(dispid::BinaryConversion, OPOS_BC_NIBBLE);
    // BinaryConversion goes back to none whatever the call did.
    try {
        control_.Call(dispid::PrintMemoryBitmap,
                      {Long(PTR_S_RECEIPT), Text(text), Long(PTR_BMT_BMP), Long(Width()), Long(Alignment())});
        const long resultCode = control_.GetLong(dispid::ResultCode);
        if (resultCode != OPOS_SUCCESS) {
            // The failure message also shows ResultCodeExtended, unlike ShowFailure, which shows
            // only the ResultCode text.
            const long extended = control_.GetLong(dispid::ResultCodeExtended);
            wchar_t message[160];
            swprintf(message, std::size(message), L"Cannot use a POS Printer\nResultCode = %ld\nResultCodeExtended = %ld",
                     resultCode, extended);
            Message(message, L"");
        }
    } catch (...) {
        control_.PutLong(dispid::BinaryConversion, OPOS_BC_NONE);
        throw;
    }
    control_.PutLong(dispid::BinaryConversion, OPOS_BC_NONE);
}

}  // namespace sotest
