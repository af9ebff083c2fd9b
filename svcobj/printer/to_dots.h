#pragma once
// Lengths in the printer's map mode to printer dots (8 dots per millimetre).
#include "svcobj/foundation/exports.h"

// mapMode is the MapMode property: 1 dots, 2 twips, 3 thousandths of an
// inch, anything else hundredths of a millimetre. Truncated toward zero.
ZV_EXPORT int ToDots(int mapMode, int value);
