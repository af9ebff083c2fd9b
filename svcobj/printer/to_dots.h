#pragma once
// Lengths in the printer's map mode to printer dots (8 dots per millimetre).

// mapMode is the MapMode property: 1 dots, 2 twips, 3 thousandths of an
// inch, anything else hundredths of a millimetre. Truncated toward zero.
int ToDots(int mapMode, int value);
