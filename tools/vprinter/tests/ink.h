#pragma once
// Where a picture of the paper has ink: the tests' measure of what printed.
#include <algorithm>

#include "tools/vprinter/render.h"

namespace vptest {

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive ink bounds
    bool empty() const { return x1 < 0; }
};

// The ink of rows yFrom up to yTo (-1: the last row).
inline Box Ink(const vp::Image& img, int yFrom = 0, int yTo = -1) {
    Box b;
    if (yTo < 0) yTo = img.height;
    for (int y = yFrom; y < yTo; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y)) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

}  // namespace vptest
