#pragma once
// Sideways printing: RotatePrint's mode changes and the page frame that a
// sideways block is printed in. Status checks and sending stay with the
// service object.
#include "svcobj/escpos/cmd.h"

struct RotationState {
    long rotation = 0;    // last Rotation passed to RotatePrint
    int longestText = 0;  // most bytes one deferred print call appended since then
};

// Along a sideways line, one character cell of the block's print area.
constexpr int kSidewaysCellDots = 24;

// Print methods call this for every text they defer while sideways.
inline void NoteDeferredText(RotationState& state, int bytes) {
    if (bytes > state.longestText) state.longestText = bytes;
}

// A symbol deferred while sideways counts as the cells its length takes.
inline void NoteDeferredSymbol(RotationState& state, int lengthDots) {
    NoteDeferredText(state, (lengthDots + kSidewaysCellDots - 1) / kSidewaysCellDots);
}

// Page-mode print direction of a sideways block: right 90 (257), left 90
// (258) or normal (1), by the rotation's bits.
int SidewaysDirection(long rotation);
// Print-area height in dots for the longest line of a sideways block.
int SidewaysAreaHeight(int longestText);

// Wraps the pending buffer in the page frame of a sideways block and ends it
// with PrintPage. false when the buffer is empty (nothing framed). 0 or 111
// in rc; on 111 pending is as it was.
bool FrameSidewaysBlock(Cmd& pending, const RotationState& state, int characterSet, int& rc);

// RotatePrint after the claim checks; a station other than PTR_S_RECEIPT
// raises OposError "RotatePrint:Invalid Station". Updates the sideways bit
// of outputMode and state. When the rotation changes while sideways, the
// block printed so far is framed; sendNow then says it must go out now
// (status check, SendCommands, Clear) because no transaction holds it. If
// that send cannot happen the method reports 105 and the framed block stays
// pending. Returns 0, or 111 when the frame could not be built.
int RotatePrintCommands(Cmd& pending, int& outputMode, RotationState& state, long station, long rotation,
                                  int characterSet, bool& sendNow);

// ResultCodeExtended of a RotatePrint that ends with ResultCode 0.
constexpr long kRotatePrintExtended = 201;
