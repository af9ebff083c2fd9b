#pragma once
// The receipt's line metrics for the paper and the fonts: RecLineWidth,
// RecLineChars and its list, RecLineHeight, RecLineSpacing,
// RecLinesToPaperCut and the sideways limits, all in printer dots.
#include <optional>
#include <string>

// Paper width in dots at 8 dots per millimetre: 384 for 58 mm (PaperType 1), else 576 for 80 mm.
int PaperWidthDots(int paperType);

struct LineMetrics {
    int font = 0;          // ESC M n: 0 font A (12 x 24), 1 font B (9 x 17)
    int lineChars = 0;     // RecLineChars
    int lineWidth = 0;     // RecLineWidth: lineChars characters of the font
    int lineHeight = 0;    // RecLineHeight: the font's character height
    int lineSpacing = 0;   // RecLineSpacing: height and gap of a single-high line
};

// Font A at full width: the metrics after OpenService.
LineMetrics DefaultLineMetrics(int paperDots);
// RecLineCharsList: font A's and font B's characters per line, "48,64" on 80 mm.
std::string LineCharsListText(int paperDots);
// The font with the largest characters that still puts lineChars on a line;
// nothing for fewer than 1 or more than the longest entry of the list.
std::optional<LineMetrics> MetricsForLineChars(int paperDots, long lineChars);

// Line spacing the printer takes (ESC/POS: one byte of dots).
constexpr int kMaxLineSpacingDots = 255;
// Lines of the given spacing that bring the last printed line to the cutter.
int LinesToPaperCut(int lineSpacingDots);

// Sideways printing: characters along one rotated line (the page-mode area
// grows one 24-dot cell per character up to its two-byte limit) and lines
// across the paper at the given spacing.
int SidewaysMaxChars();
int SidewaysMaxLines(int paperDots, int lineSpacingDots);
