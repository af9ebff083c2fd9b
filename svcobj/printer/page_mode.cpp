/*
 * Turns PageModePrint, ClearPrintArea and DrawRuledLine into command buffers and result codes for
 * the service object to send. PageModePrintCommands tracks the last control in storedControl and
 * the page-mode bit in outputMode. When a page is printed, FramePage converts the page-mode
 * settings to dots and writes the frame around pending, all inside a ReplaceWhole call on pending.
 */
#include "svcobj/printer/page_mode.h"

#include <cstdlib>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/output_mode.h"
#include "svcobj/printer/to_dots.h"

namespace {

constexpr PageArea kDefaultArea = {0, 0, 512, 1572};

// Page-mode positions and sizes are two-byte fields on the printer.
int Field(int dots) { return dots < 0 ? 0 : dots > 0xFFFF ? 0xFFFF : dots; }

// Skips blanks and tabs, reads an optional sign and digits, and stops at the first other
// character: " -7" gives -7, "12px" gives 12, "" gives 0. The magnitude saturates at 0x7FFFFFFF,
// so the result fits an int.
long ParseNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;  // no overflow on absurd input
    }
    return static_cast<long>(negative ? -v : v);
}

// Page-mode print direction (PTR_PD_*) to the rotation SetPrintDirection takes.
int DirectionRotation(long printDirection) {
    // Left-to-right and any unknown direction print unrotated.
    switch (printDirection) {
    case PTR_PD_BOTTOM_TO_TOP: return PTR_RP_LEFT90;
    case PTR_PD_RIGHT_TO_LEFT: return PTR_RP_ROTATE180;
    case PTR_PD_TOP_TO_BOTTOM: return PTR_RP_RIGHT90;
    default: return PTR_RP_NORMAL;
    }
}

}  // namespace

PageArea ParsePageArea(std::string_view text) {
    if (text.empty()) return kDefaultArea;
    long values[4] = {0, 0, 0, 0};
    // Takes at most four comma-separated numbers; a missing field stays 0 and text after a fourth
    // comma is ignored. "10,20,300" gives 10, 20, 300, 0, and "," (not empty) gives all zeros, not
    // the default area.
    for (int i = 0; i < 4 && !text.empty(); ++i) {
        const std::size_t comma = text.find(',');
        values[i] = ParseNumber(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
            static_cast<int>(values[3])};
}

namespace {

// The page-mode frame around what pending holds, written into page.
void FramePage(Cmd& page, const Cmd& pending, const PageModeSettings& s) {
    const PageArea a = ParsePageArea(s.printArea);
    // Values are converted from the map mode to dots before clamping, so a negative position
    // becomes 0.
    const int x = Field(ToDots(s.mapMode, a.x)), y = Field(ToDots(s.mapMode, a.y));
    const int width = Field(ToDots(s.mapMode, a.width)), height = Field(ToDots(s.mapMode, a.height));
    const int h = Field(ToDots(s.mapMode, static_cast<int>(s.horizontalPosition)));
    const int v = Field(ToDots(s.mapMode, static_cast<int>(s.verticalPosition)));
    page.SelectPageMode();
    page.SetPrintArea(x, y, width, height);
    page.SetPrintDirection(DirectionRotation(s.printDirection));
    page.SelectCharacterMode(s.characterSet);
    page.SelectCodeTable(s.characterSet);
    // Field keeps h non-negative, so % 256 and / 256 give the low and high bytes: h = 300 gives 44
    // and 1.
    page.SetAbsolutePosition(h % 256, h / 256);
    page.SetPageVerticalPosition(v % 256, v / 256);
    page.Append(pending.Data(), pending.Length());
}

// Pending (framed when it was collected in page mode) and the print
// command after it, all or nothing.
int PrintPendingPage(Cmd& pending, const PageModeSettings& s, bool collectedInPageMode) {
    // The lambda reads pending while building page, so it must not alter pending.
    return ReplaceWhole(pending, [&](Cmd& page) {
        // An empty page collected in page mode gets no frame, only the print command.
        if (collectedInPageMode && pending.Length() > 0)
            FramePage(page, pending, s);
        else
            page.Append(pending.Data(), pending.Length());
        page.PrintPage();
        return OPOS_SUCCESS;
    });
}

}  // namespace

int WrapPage(Cmd& pending, const PageModeSettings& s) {
    return ReplaceWhole(pending, [&](Cmd& page) {
        FramePage(page, pending, s);
        return OPOS_SUCCESS;
    });
}

int PageModePrintCommands(Cmd& pending, Cmd& separate, int& outputMode, long& storedControl, long control,
                          const PageModeSettings& settings, PageModeOutput& output) {
    output = PageModeOutput::Nothing;
    const long previous = storedControl;
    // Repeating the current control does nothing, except PTR_PM_PRINT_SAVE, which prints again on
    // each call.
    if (control == previous && control != PTR_PM_PRINT_SAVE) return OPOS_SUCCESS;

    int rc = OPOS_SUCCESS;
    switch (control) {
    case PTR_PM_PAGE_MODE:
        outputMode |= kOutputPageMode;
        break;
    case PTR_PM_PRINT_SAVE: {
        // A second PTR_PM_PRINT_SAVE sees previous as PTR_PM_PRINT_SAVE and only logs. Pending
        // already holds the framed page and its print command, so it is resent without a second
        // frame.
        if (previous == PTR_PM_PAGE_MODE) {
            rc = PrintPendingPage(pending, settings, true);
            if (rc != OPOS_SUCCESS) return rc;
        } else {
            g_fileLog.Log(LOG_FUNCTION_TRACE, "ZevereCOposPrinter", ">>> PageModePrint PTR_PM_PRINT_SAVE");
        }
        // The page stays pending: the next send prints it again.
        output = PageModeOutput::Pending;
        break;
    }
    case PTR_PM_NORMAL: {
        rc = PrintPendingPage(pending, settings, previous == PTR_PM_PAGE_MODE);
        if (rc != OPOS_SUCCESS) return rc;
        // The bit is cleared only after printing succeeded, so a failed frame returns with
        // outputMode and storedControl unchanged.
        outputMode &= ~kOutputPageMode;
        output = PageModeOutput::PendingAndClear;
        break;
    }
    default:  // PTR_PM_CANCEL and anything unknown
        // Separate carries only the standard-mode command; the page collected in pending is
        // discarded.
        separate.Clear();
        rc = separate.SelectStandardMode();
        if (rc != OPOS_SUCCESS) return rc;
        outputMode &= ~kOutputPageMode;
        pending.Clear();
        output = PageModeOutput::Separate;
        break;
    }
    storedControl = control;
    return OPOS_SUCCESS;
}

int ClearPrintAreaCommands(Cmd& pending, int outputMode, long pageModeStation, bool& sendNow) {
    sendNow = false;
    // The station is checked before the page-mode bit, so a wrong station raises even outside page
    // mode. With the bit clear, nothing changes and sendNow stays false.
    if (pageModeStation != PTR_S_RECEIPT) throw OposError("PageMode Station Error");
    if ((outputMode & kOutputPageMode) == 0) return OPOS_SUCCESS;
    // The page collected so far is what the application asked to clear; it
    // must not come out as ordinary text.
    pending.Clear();
    const int rc = pending.SelectStandardMode();
    if (rc != OPOS_SUCCESS) return rc;
    sendNow = true;
    return OPOS_SUCCESS;
}

int DrawRuledLineResult(long station) {
    if (station != PTR_S_RECEIPT) throw OposError("DrawRuledLine:Invalid Station");
    // CapRecRuledLine is false: an unsupported feature, as UPOS answers it.
    return OPOS_E_ILLEGAL;
}
