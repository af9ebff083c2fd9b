#include "svcobj/printer/rotation.h"

#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/output_mode.h"

namespace {

// Lines up to this long fit the standard 504-dot area; longer ones get one
// 24-dot character cell per byte plus one.
constexpr int kShortLine = 20;
constexpr int kShortArea = 504;
constexpr int kCellDots = kSidewaysCellDots;
constexpr int kLeadDots = 21;  // feed before a sideways block so it clears the cutter
constexpr int kAreaWidth = 512;
constexpr int kMaxArea = 0xFFFF;  // the print-area command holds two bytes

}  // namespace

int SidewaysDirection(long rotation) {
    if ((rotation & PTR_RP_RIGHT90) == PTR_RP_RIGHT90) return PTR_RP_RIGHT90;
    if ((rotation & PTR_RP_LEFT90) == PTR_RP_LEFT90) return PTR_RP_LEFT90;
    return PTR_RP_NORMAL;
}

int SidewaysAreaHeight(int longestText) {
    if (longestText <= kShortLine) return kShortArea;
    const long long h = (static_cast<long long>(longestText) + 1) * kCellDots;
    return h > kMaxArea ? kMaxArea : static_cast<int>(h);
}

bool FrameSidewaysBlock(Cmd& pending, const RotationState& state, int characterSet, int& rc) {
    rc = OPOS_SUCCESS;
    if (pending.Length() == 0) return false;
    rc = ReplaceWhole(pending, [&](Cmd& framed) {
        framed.SelectPageMode();
        framed.SetPrintArea(0, 0, kAreaWidth, SidewaysAreaHeight(state.longestText));
        framed.SetPrintDirection(SidewaysDirection(state.rotation));
        framed.SelectCharacterMode(characterSet);
        framed.SelectCodeTable(characterSet);
        framed.FeedDots(kLeadDots);
        framed.Append(pending.Data(), pending.Length());
        framed.PrintPage();
        return OPOS_SUCCESS;
    });
    return rc == OPOS_SUCCESS;
}

int RotatePrintCommands(Cmd& pending, int& outputMode, RotationState& state, long station, long rotation,
                        int characterSet, bool& sendNow) {
    sendNow = false;
    if (station != PTR_S_RECEIPT) throw OposError("RotatePrint:Invalid Station");

    if ((outputMode & kOutputSideways) && state.rotation != rotation) {
        int rc;
        if (FrameSidewaysBlock(pending, state, characterSet, rc)) sendNow = (outputMode & kOutputTransaction) == 0;
        if (rc != OPOS_SUCCESS) return rc;
    }

    if (rotation == PTR_RP_RIGHT90 || rotation == PTR_RP_LEFT90) {
        outputMode |= kOutputSideways;
    } else if (rotation == PTR_RP_ROTATE180) {
        // Upside-down printing needs no frame; the print-job prefix turns it on.
    } else if (rotation & PTR_RP_BARCODE) {
        outputMode |= kOutputSideways;
        g_fileLog.Log(LOG_FUNCTION_TRACE, "ZevereCOposPrinter", ">>> RotatePrint: PTR_RP_BARCODE&Rotation");
    } else if (rotation & PTR_RP_BITMAP) {
        // Sideways bitmaps are printed as they come.
    } else {
        outputMode &= ~kOutputSideways;
    }
    state.rotation = rotation;
    state.longestText = 0;
    return OPOS_SUCCESS;
}
