#pragma once
// Page mode: PageModePrint's controls, the page frame built from the page-mode
// properties, ClearPrintArea and DrawRuledLine. Status checks and sending
// stay with the service object.
#include <string_view>

#include "svcobj/escpos/cmd.h"

// The page-mode properties as the service object holds them.
struct PageModeSettings {
    std::string_view printArea;  // PageModePrintArea: "x,y,width,height" in the map mode
    long printDirection = 1;     // PageModePrintDirection, PTR_PD_*
    long horizontalPosition = 0;
    long verticalPosition = 0;
    int characterSet = 0;
    int mapMode = 1;
};

struct PageArea {
    int x = 0, y = 0, width = 0, height = 0;
};
// The four numbers of PageModePrintArea; an empty text is 0, 0, 512, 1572.
// Read like the standard decimal conversion: a missing or malformed number is 0.
PageArea ParsePageArea(std::string_view text);

// Wraps pending in the page frame; 0, or 111 with pending as it was.
int WrapPage(Cmd& pending, const PageModeSettings& settings);

// What the service object sends after PageModePrintCommands.
enum class PageModeOutput {
    Nothing,
    Pending,          // SendCommands, the page stays pending for the next send
    PendingAndClear,  // SendCommands, then Clear
    Separate,         // send the separate command object (pending is already discarded)
};

// PageModePrint after the claim checks and the status check (which leave
// everything unchanged when they fail). Updates the page-mode bit of
// outputMode and storedControl, prepares pending or separate and says what
// to send; every output is followed by the output-complete signal. Returns
// 0, or 111 when the page could not be framed (nothing changed then).
int PageModePrintCommands(Cmd& pending, Cmd& separate, int& outputMode, long& storedControl, long control,
                                    const PageModeSettings& settings, PageModeOutput& output);

// ClearPrintArea after the claim checks: PageModeStation other than
// PTR_S_RECEIPT raises OposError "PageMode Station Error". In page mode the
// page collected so far is discarded and pending holds only
// SelectStandardMode, which the service object sends (sendNow) and clears.
// The page-mode bit stays set. Returns 0 or 111.
int ClearPrintAreaCommands(Cmd& pending, int outputMode, long pageModeStation, bool& sendNow);
// ResultCodeExtended of a ClearPrintArea that ends with ResultCode 0
// (PageModePrint leaves it as it was).
constexpr long kClearPrintAreaExtended = 201;

// This printer draws no ruled lines (CapRecRuledLine is false): 106, or OposError
// "DrawRuledLine:Invalid Station" for a station other than PTR_S_RECEIPT.
int DrawRuledLineResult(long station);
