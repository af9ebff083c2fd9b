#include "svcobj/printer/line_metrics.h"

#include <algorithm>

#include "svcobj/printer/rotation.h"

namespace {

constexpr int kDots58mm = 384;
constexpr int kDots80mm = 576;
constexpr int kPaperType58mm = 1;

struct Font {
    int number, cellWidth, cellHeight;
};
// Largest first: a line length is served by the first font that fits it.
constexpr Font kFonts[] = {{0, 12, 24}, {1, 9, 17}};
// The prefix of every print job sets 30 dots (24-dot characters and a 6-dot gap).
constexpr int kDefaultLineSpacing = 30;
// Print head to cutter, in dots: five default lines.
constexpr int kCutterDistanceDots = 150;
// The sideways block's page area (rotation.cpp): 512 dots across, one
// 24-dot cell per character along, up to 0xFFFF dots.
constexpr int kSidewaysAreaWidth = 512;
constexpr int kSidewaysMaxArea = 0xFFFF;

LineMetrics MetricsOf(const Font& font, int lineChars) {
    return LineMetrics{font.number, lineChars, lineChars * font.cellWidth, font.cellHeight, kDefaultLineSpacing};
}

}  // namespace

int PaperWidthDots(int paperType) { return paperType == kPaperType58mm ? kDots58mm : kDots80mm; }

LineMetrics DefaultLineMetrics(int paperDots) { return MetricsOf(kFonts[0], paperDots / kFonts[0].cellWidth); }

std::string LineCharsListText(int paperDots) {
    std::string text;
    for (const Font& font : kFonts) text += (text.empty() ? "" : ",") + std::to_string(paperDots / font.cellWidth);
    return text;
}

std::optional<LineMetrics> MetricsForLineChars(int paperDots, long lineChars) {
    if (lineChars < 1) return std::nullopt;
    for (const Font& font : kFonts)
        if (lineChars <= paperDots / font.cellWidth) return MetricsOf(font, static_cast<int>(lineChars));
    return std::nullopt;
}

int LinesToPaperCut(int lineSpacingDots) {
    const int spacing = std::max(1, lineSpacingDots);
    return (kCutterDistanceDots + spacing - 1) / spacing;
}

int SidewaysMaxChars() { return kSidewaysMaxArea / kSidewaysCellDots - 1; }

int SidewaysMaxLines(int paperDots, int lineSpacingDots) {
    return std::min(paperDots, kSidewaysAreaWidth) / std::max(1, lineSpacingDots);
}
