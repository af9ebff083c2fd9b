#pragma once
// OPOS print data to printer commands: text is copied as it is, each escape
// sequence ESC '|' ... letter becomes command-set operations.
#include <cstdint>
#include <functional>
#include <string_view>

#include "svcobj/escpos/cmd.h"

// Command bytes of a stored bitmap (ESC|#B); length 0 when the entry is empty.
struct StoredBitmapView {
    const std::uint8_t* bytes = nullptr;
    int length = 0;
};
// Numbers 1 to 20 are the stored bitmaps; these two the logos of SetLogo.
constexpr int kTopLogoEntry = -1;
constexpr int kBottomLogoEntry = -2;
using StoredBitmapLookup = std::function<StoredBitmapView(int number)>;

// Process-wide: set when ESC|tL or ESC|bL asked for the top or bottom logo
// (the parser inserts the stored logo itself). The print methods clear them
// before parsing.
struct LogoRequestFlags {
    bool top = false;
    bool bottom = false;
};
extern LogoRequestFlags g_logoRequest;

// A cut of `percentage` percent, as CutPaper and ESC|#P mean it: 100 (or
// more, the nearest the cutter has) a full cut, 1 to 99 the partial cut.
// feedToCutter first brings the last printed line past the cutter.
// False, with nothing appended, for a percentage below 1.
bool AppendCut(Cmd& commands, int percentage, bool feedToCutter);
// True when the percentage is one the cutter serves exactly or UPOS names (1 to 100).
constexpr bool CutPercentageValid(long percentage) { return percentage >= 1 && percentage <= 100; }

class OposDataParser {
public:
    // Longest body (without its letter) the parser carries out; longer ones
    // cannot be any sequence of the standard and are skipped.
    static constexpr int kMaxBodyBeforeLetter = 31;
    // Longest feed (lines, or dots after the map-mode conversion) carried
    // out; a longer one is refused like a negative one. It is far beyond any
    // receipt, and stops a stray number from building megabytes of feeds.
    static constexpr int kMaxFeed = 65535;

    explicit OposDataParser(int mapMode = 1, StoredBitmapLookup storedBitmaps = {});

    // Stores the map mode and clears the attribute flags (alignment stays).
    void Setup(int mapMode);
    void SetMapMode(int mapMode) { m_mapMode = mapMode; }
    void SetStoredBitmaps(StoredBitmapLookup lookup) { m_storedBitmaps = std::move(lookup); }

    // Appends data to commands; returns the number of text bytes appended.
    // An ESC not followed by '|' is no sequence of ours and goes to the
    // printer with the rest of the data (a lone ESC at the very end is
    // dropped, so that it cannot swallow the next command). A negative feed
    // raises OposError.
    int OposCmdAndDataParing(std::string_view data, Cmd& commands);
    void ResetAttributes(Cmd& commands);
    // body: the sequence after ESC '|', up to and including its letter.
    int ExecuteSequence(const char* body, int length, Cmd& commands);

    // 0 when every sequence is supported, else 106 or 111 (ValidateData).
    int CheckEscapeSequences(std::string_view data);
    int CheckSequence(const char* body, int length);

    // The text of the last parse left a line unfinished: it has text after
    // its last LF. A print method that ends a line adds one only then.
    bool LineOpen() const { return m_lineOpen; }
    int MapMode() const { return m_mapMode; }
    int Alignment() const { return m_alignment; }
    bool Bold() const { return m_bold; }
    bool Underline() const { return m_underline; }
    bool SizeChanged() const { return m_sizeChanged; }
    bool WidthScaled() const { return m_widthScaled; }
    bool HeightScaled() const { return m_heightScaled; }
    bool AlignmentChanged() const { return m_alignmentChanged; }

private:
    struct Body;
    struct SequenceRow;
    static const SequenceRow* FindSequenceRow(const Body& b);

    int FeedLinesCount(std::string_view digits, bool log) const;
    int FeedUnitsDots(std::string_view digits, bool log) const;
    StoredBitmapView StoredBitmap(std::string_view digits) const;
    StoredBitmapView StoredLogo(bool top) const;
    void SetScale(Cmd& commands, int width, int height);
    // ESC|N: every print-line attribute back to normal.
    void ResetAll(Cmd& commands);

    void AppendText(std::string_view text, Cmd& commands, int& total);

    int m_mapMode = 1;
    int m_alignment = 0;
    bool m_lineOpen = false;
    bool m_bold = false;
    bool m_underline = false;
    bool m_italic = false;
    // Character scale less one, each axis on its own (ESC|#hC, ESC|#vC).
    int m_widthScale = 0;
    int m_heightScale = 0;
    bool m_sizeChanged = false;
    bool m_widthScaled = false;
    bool m_heightScaled = false;
    bool m_alignmentChanged = false;
    StoredBitmapLookup m_storedBitmaps;
};
