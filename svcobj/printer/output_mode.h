#pragma once
// The printer's output mode: while any bit is set, print methods append to
// the pending command buffer instead of sending it.

constexpr int kOutputSideways = 0x1;     // RotatePrint set a sideways rotation
constexpr int kOutputPageMode = 0x2;     // between PageModePrint(1) and its end
constexpr int kOutputTransaction = 0x4;  // TransactionPrint is collecting

inline bool OutputDeferred(int outputMode) { return (outputMode & (kOutputSideways | kOutputPageMode | kOutputTransaction)) != 0; }
