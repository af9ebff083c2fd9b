#include "svcobj/printer/to_dots.h"

#include "svcobj/foundation/opos_ptr.h"

int ToDots(int mapMode, int value) {
    switch (mapMode) {
    case PTR_MM_DOTS:
        return value;
    case PTR_MM_TWIPS:
        // 1/1440 as a single-precision constant, as printers of this family
        // have always been driven; changing it moves pictures by a dot.
        return static_cast<int>(value * 0.0006944444612599909 * 25.4 * 8);
    case PTR_MM_ENGLISH:
        return static_cast<int>(value * 0.001 * 25.4 * 8);
    default:
        return static_cast<int>(value * 0.01 * 8);
    }
}
