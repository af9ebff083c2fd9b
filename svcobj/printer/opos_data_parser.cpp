#include "svcobj/printer/opos_data_parser.h"

#include <algorithm>
#include <climits>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"

LogoRequestFlags g_logoRequest;

namespace {

constexpr char ESC = 0x1B;
const char* const kSource = "ZevereCOposPrinter";
const char* const kFeedSource = "ZVCOposPrinter";
// "FreeCmd", a full-width colon in the GBK code page, "Invalid Data".
const char* const kInvalidFeed = "FreeCmd\xA3\xBAInvalid Data";

bool LogsData() { return g_fileLog.GetLogLevel() >= LOG_FUNCTION_DATA; }
void LogData(const char* source, std::string message) {
    if (LogsData()) g_fileLog.Log(LOG_FUNCTION_DATA, source, std::move(message));
}

// Decimal value as C's atoi reads it (blanks, a sign, digits), held to the
// int range instead of overflowing.
int Number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

bool FeedAccepted(int distance) { return distance >= 0 && distance <= OposDataParser::kMaxFeed; }
bool IsSequenceLetter(char c) { return c >= 'A' && c <= 'Z'; }

// Repeats an operation for a distance in steps of at most 254 units.
template <typename Step>
void InSteps(int units, Step step) {
    for (int i = 0; i < units / 254; ++i) step(254);
    if (units % 254 > 0) step(units % 254);
}

}  // namespace

bool AppendCut(Cmd& commands, int percentage, bool feedToCutter) {
    if (percentage < 1) return false;
    const bool partial = percentage < 100;
    if (feedToCutter) commands.FeedToCutterAndCut(partial);
    else if (partial) commands.PartialCut();
    else commands.FullCut();
    return true;
}

namespace {
// The percentage of a cut sequence: none written means a full cut.
int CutPercentage(std::string_view digits) { return digits.empty() ? 100 : Number(digits); }
long CheckCut(std::string_view digits) {
    return CutPercentageValid(CutPercentage(digits)) ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
}
}  // namespace

// One sequence's parts: the body, its letter, the character c before the
// letter (0 when the body is the letter alone) and the text before c.
struct OposDataParser::Body {
    std::string_view text;
    int p = 0;
    char letter = 0;
    char c = 0;
    std::string_view beforeC;       // body[0 .. p-2)
    std::string_view beforeLetter;  // body[0 .. p-1)
    char At(int i) const { return i >= 0 && i < p ? text[static_cast<std::size_t>(i)] : '\0'; }
    static Body Split(const char* body, int length);
};

OposDataParser::Body OposDataParser::Body::Split(const char* body, int length) {
    Body b;
    b.text = std::string_view(body, static_cast<std::size_t>(length));
    b.p = length;
    b.letter = body[length - 1];
    b.beforeLetter = b.text.substr(0, static_cast<std::size_t>(length - 1));
    if (length >= 2) {
        b.c = body[length - 2];
        b.beforeC = b.text.substr(0, static_cast<std::size_t>(length - 2));
    }
    return b;
}


OposDataParser::OposDataParser(int mapMode, StoredBitmapLookup storedBitmaps)
    : m_mapMode(mapMode), m_storedBitmaps(std::move(storedBitmaps)) {}

void OposDataParser::Setup(int mapMode) {
    m_mapMode = mapMode;
    m_bold = m_underline = m_italic = false;
    m_widthScale = m_heightScale = 0;
    m_sizeChanged = m_widthScaled = m_heightScaled = m_alignmentChanged = false;
}

void OposDataParser::ResetAttributes(Cmd& commands) {
    commands.SetDoubleStrike(0);
    m_bold = false;
    commands.SetUnderline(0);
    m_underline = false;
    if (m_sizeChanged || m_widthScaled || m_heightScaled) {
        commands.SetCharacterSize(0);
        m_sizeChanged = m_widthScaled = m_heightScaled = false;
    }
    m_widthScale = m_heightScale = 0;
    if (m_alignmentChanged) {
        commands.SetJustification(0);
        m_alignmentChanged = false;
    }
}

int OposDataParser::FeedLinesCount(std::string_view digits, bool log) const {
    const int n = Number(digits);
    if (log) LogData(kFeedSource, " Feed" + NumToString(n));
    return n == 0 ? 1 : n;
}

int OposDataParser::FeedUnitsDots(std::string_view digits, bool log) const {
    const long long k = Number(digits);
    const char* line;
    long long d;
    switch (m_mapMode) {
    case PTR_MM_DOTS:
        line = " Feed PTR_MM_DOTS";
        d = k;
        break;
    case PTR_MM_TWIPS:
        line = " Feed PTR_MM_TWIPS";
        d = static_cast<long long>(static_cast<double>(8 * k) * 25.4 / 1440);
        break;
    case PTR_MM_ENGLISH:
        line = " Feed inch";
        d = static_cast<long long>(static_cast<double>(8 * k) * 25.4 * 0.001);
        break;
    default:
        line = " Feed millimeter";
        d = static_cast<long long>(static_cast<double>(k) * 0.01 * 8);
        break;
    }
    if (log) LogData(kFeedSource, line);
    return static_cast<int>(d);  // at most 8 × 2^31 × 0.0176, well inside int
}

void OposDataParser::SetScale(Cmd& commands, int width, int height) {
    m_widthScale = std::clamp(width, 0, 7);
    m_heightScale = std::clamp(height, 0, 7);
    commands.SetCharacterSize(m_widthScale * 16 + m_heightScale);
}

void OposDataParser::ResetAll(Cmd& commands) {
    commands.SetDoubleStrike(0);
    commands.SetUnderline(0);
    commands.SetCharacterSize(0);
    commands.SetJustification(0);
    m_bold = m_underline = m_italic = false;
    m_sizeChanged = m_widthScaled = m_heightScaled = m_alignmentChanged = false;
    m_widthScale = m_heightScale = 0;
    m_alignment = 0;
}

StoredBitmapView OposDataParser::StoredLogo(bool top) const {
    if (!m_storedBitmaps) return {};
    StoredBitmapView view = m_storedBitmaps(top ? kTopLogoEntry : kBottomLogoEntry);
    if (view.bytes == nullptr || view.length <= 0) return {};
    return view;
}

StoredBitmapView OposDataParser::StoredBitmap(std::string_view digits) const {
    const int number = Number(digits);
    if (number < 1 || number > 20 || !m_storedBitmaps) return {};
    StoredBitmapView view = m_storedBitmaps(number);
    if (view.bytes == nullptr || view.length <= 0) return {};
    return view;
}

// ---------------------------------------------------------------------------
// The escape-sequence grammar: one row per form a letter takes, found by the
// letter and the character c before it (first match wins). A row names what
// the sequence adds to the commands (null: nothing) and what ValidateData
// answers for it. A letter without a row is skipped when printing and
// answered 111 by ValidateData.

struct OposDataParser::SequenceRow {
    char letter;
    // The characters c the row takes; "" the letter alone; null any form.
    // A NUL before the letter is a c no row names.
    const char* forms;
    void (*execute)(OposDataParser& parser, const Body& b, Cmd& commands);
    long (*check)(const OposDataParser& parser, const Body& b);
};

const OposDataParser::SequenceRow* OposDataParser::FindSequenceRow(const Body& b) {
    using P = OposDataParser;
    using S = SequenceRow;
    static constexpr auto ok = [](const P&, const Body&) { return OPOS_SUCCESS; };
    static constexpr auto failure = [](const P&, const Body&) { return OPOS_E_FAILURE; };
    static constexpr auto within = [](long long value, long long limit) { return value <= limit ? OPOS_SUCCESS : OPOS_E_ILLEGAL; };
    static constexpr auto align = [](P& p, Cmd& c, int alignment, bool changed) {
        c.SetJustification(alignment);
        p.m_alignment = alignment;
        p.m_alignmentChanged = changed;
    };
    static const S kSequences[] = {
        // ESC|cA, ESC|lA, ESC|rA: alignment.
        {'A', nullptr,
         [](P& p, const Body& b, Cmd& c) {
             if (b.At(0) == 'c') align(p, c, 1, true);
             else if (b.At(0) == 'l') align(p, c, 0, false);
             else if (b.At(0) == 'r') align(p, c, 2, true);
         },
         ok},
        // ESC|#B: a stored bitmap's commands.
        {'B', nullptr,
         [](P& p, const Body& b, Cmd& c) {
             const StoredBitmapView bitmap = p.StoredBitmap(b.beforeLetter);
             if (bitmap.length > 0) c.Append(bitmap.bytes, bitmap.length);
         },
         [](const P& p, const Body& b) { return p.StoredBitmap(b.beforeLetter).length > 0 ? OPOS_SUCCESS : OPOS_E_ILLEGAL; }},
        // ESC|1C to ESC|4C: normal, double wide, double high, both.
        {'C', "1234",
         [](P& p, const Body& b, Cmd& c) {
             p.SetScale(c, b.c == '2' || b.c == '4' ? 1 : 0, b.c == '3' || b.c == '4' ? 1 : 0);
             p.m_sizeChanged = b.c != '1';
         },
         [](const P&, const Body& b) { return b.p == 2 ? OPOS_SUCCESS : OPOS_E_FAILURE; }},
        // ESC|bC, ESC|!bC: bold on, off (ESC|tbC and ESC|!tbC are not ours).
        {'C', "b",
         [](P& p, const Body& b, Cmd& c) {
             if (b.At(0) == '!' && b.At(1) != 't') {
                 c.SetDoubleStrike(0);
                 p.m_bold = false;
             } else if (b.At(0) != '!' && b.At(0) != 't') {
                 c.SetDoubleStrike(1);
                 p.m_bold = true;
             }
         },
         [](const P&, const Body& b) {
             return b.At(0) == 't' || (b.At(0) == '!' && b.At(1) == 't') ? OPOS_E_FAILURE : OPOS_SUCCESS;
         }},
        // ESC|iC: italic, which the printer does not have.
        {'C', "i", [](P& p, const Body&, Cmd&) { p.m_italic = false; }, failure},
        // ESC|fC, ESC|pC, ESC|rC, ESC|sC: not supported.
        {'C', "fprs", nullptr, failure},
        // ESC|#hC: width scale 1 to 8 (the closest beyond); the height stays.
        {'C', "h",
         [](P& p, const Body& b, Cmd& c) {
             const long long k = std::max(0LL, static_cast<long long>(Number(b.beforeC)) - 1);
             p.SetScale(c, static_cast<int>(std::min(k, 7LL)), p.m_heightScale);
             p.m_widthScaled = true;
         },
         [](const P&, const Body& b) { return within(Number(b.beforeC) - 1LL, 7); }},
        // ESC|#uC, ESC|!uC: underline of # dots (1 when none), off.
        {'C', "u",
         [](P& p, const Body& b, Cmd& c) {
             if (b.At(0) == '!') {
                 c.SetUnderline(0);
                 p.m_underline = false;
             } else {
                 const int k = Number(b.beforeC);
                 c.SetUnderline(k == 0 ? 1 : k);
                 p.m_underline = true;
             }
         },
         [](const P&, const Body& b) {
             if (b.At(0) == '!') return OPOS_SUCCESS;
             const int k = Number(b.beforeC);
             return within(k == 0 ? 1 : k, 2);
         }},
        // ESC|#vC: height scale 1 to 8 (the closest beyond); the width stays.
        // ESC|rvC, reverse video, is not ours.
        {'C', "v",
         [](P& p, const Body& b, Cmd& c) {
             if (b.p >= 3 && b.At(b.p - 3) != 'r') {
                 const long long k = std::max(0LL, static_cast<long long>(Number(b.beforeC)) - 1);
                 p.SetScale(c, p.m_widthScale, static_cast<int>(std::min(k, 7LL)));
                 p.m_heightScaled = true;
             }
         },
         [](const P&, const Body& b) {
             if (b.p < 3) return OPOS_SUCCESS;
             if (b.At(b.p - 3) == 'r') return OPOS_E_FAILURE;
             return within(Number(b.beforeC) - 1LL, 7);
         }},
        {'C', nullptr, nullptr, ok},
        // ESC|#lF: feed # lines (1 when none).
        {'F', "l",
         [](P& p, const Body& b, Cmd& c) {
             const int k = p.FeedLinesCount(b.beforeC, true);
             if (!FeedAccepted(k)) throw OposError(kInvalidFeed);
             InSteps(k, [&](int n) { c.FeedLines(n); });
         },
         [](const P& p, const Body& b) {
             return FeedAccepted(p.FeedLinesCount(b.beforeC, true)) ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
         }},
        // ESC|#rF: reverse feed, which the printer does not have.
        {'F', "r", nullptr, failure},
        // ESC|#uF: feed # map-mode units.
        {'F', "u",
         [](P& p, const Body& b, Cmd& c) {
             const int d = p.FeedUnitsDots(b.beforeC, true);
             if (!FeedAccepted(d)) throw OposError(kInvalidFeed);
             InSteps(d, [&](int n) { c.FeedDots(n); });
         },
         [](const P& p, const Body& b) {
             return FeedAccepted(p.FeedUnitsDots(b.beforeC, true)) ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
         }},
        {'F', nullptr, nullptr, ok},
        // ESC|tL, ESC|bL: the top or bottom logo SetLogo stored.
        {'L', "tb",
         [](P& p, const Body& b, Cmd& c) {
             const bool top = b.c == 't';
             (top ? g_logoRequest.top : g_logoRequest.bottom) = true;
             const StoredBitmapView logo = p.StoredLogo(top);
             if (logo.length > 0) c.Append(logo.bytes, logo.length);
         },
         [](const P& p, const Body& b) { return p.StoredLogo(b.c == 't').length > 0 ? OPOS_SUCCESS : OPOS_E_FAILURE; }},
        {'L', nullptr, nullptr, failure},
        // ESC|N: every print-line attribute back to normal.
        {'N', nullptr, [](P& p, const Body&, Cmd& c) { p.ResetAll(c); }, ok},
        // ESC|#P: cut # percent; ESC|P a full cut.
        {'P', "0123456789",
         [](P&, const Body& b, Cmd& c) { AppendCut(c, CutPercentage(b.beforeLetter), false); },
         [](const P&, const Body& b) { return CheckCut(b.beforeLetter); }},
        {'P', "", [](P&, const Body&, Cmd& c) { AppendCut(c, 100, false); }, ok},
        // ESC|#fP, ESC|#sP: the last line to the cutter, then cut # percent
        // (# is a percentage, not a line count). No stamp: sP feeds and cuts.
        {'P', "fs",
         [](P&, const Body& b, Cmd& c) { AppendCut(c, CutPercentage(b.beforeC), true); },
         [](const P&, const Body& b) { return CheckCut(b.beforeC); }},
        {'P', nullptr, nullptr, ok},
        // ESC|#fT: font #.
        {'T', nullptr, [](P&, const Body& b, Cmd& c) { c.SelectFont(Number(b.beforeC)); },
         [](const P&, const Body& b) { return within(Number(b.beforeC), 1); }},
    };
    for (const S& row : kSequences) {
        if (row.letter != b.letter) continue;
        if (row.forms == nullptr) return &row;
        const std::string_view forms(row.forms);
        if (forms.empty() ? b.p == 1 : b.p >= 2 && forms.find(b.c) != std::string_view::npos) return &row;
    }
    return nullptr;
}

int OposDataParser::ExecuteSequence(const char* body, int length, Cmd& commands) {
    if (body == nullptr || length <= 0) throw OposError("Opos:Invalid instruction");
    if (length - 1 > kMaxBodyBeforeLetter) {
        if (g_fileLog.GetLogLevel() >= LOG_WARNINGS)
            g_fileLog.Log(LOG_WARNINGS, kSource, "Warning: escape sequence of " + NumToString(length) + " characters skipped");
        return 0;
    }
    const Body b = Body::Split(body, length);
    const SequenceRow* row = FindSequenceRow(b);
    if (row != nullptr && row->execute != nullptr) row->execute(*this, b, commands);
    return 0;
}

int OposDataParser::CheckSequence(const char* body, int length) {
    if (body == nullptr || length <= 0 || length - 1 > kMaxBodyBeforeLetter) return OPOS_E_ILLEGAL;
    const Body b = Body::Split(body, length);
    const SequenceRow* row = FindSequenceRow(b);
    return static_cast<int>(row != nullptr ? row->check(*this, b) : OPOS_E_FAILURE);
}

void OposDataParser::AppendText(std::string_view text, Cmd& commands, int& total) {
    if (text.empty()) return;
    commands.Append(text.data(), static_cast<int>(text.size()));
    total += static_cast<int>(text.size());
    m_lineOpen = text.back() != '\n';
}

int OposDataParser::OposCmdAndDataParing(std::string_view data, Cmd& commands) {
    const bool logs = LogsData();
    if (logs) {
        LogData(kSource, ">>>OposCmdAndDataParing");
        const std::string length = " PrintZevere data Len " + NumToString(data.size());
        LogData(kSource, length);
        LogData(kSource, length);
    }
    ResetAttributes(commands);
    m_lineOpen = false;

    const std::size_t n = data.size();
    std::size_t runStart = 0;  // pending text is data[runStart .. i)
    std::size_t i = 0;
    int total = 0;
    while (i < n) {
        if (data[i] != ESC) {
            ++i;
            continue;
        }
        if (logs) LogData(kSource, " OposCmdAndDataParing");
        AppendText(data.substr(runStart, i - runStart), commands, total);
        if (i + 1 >= n) {  // a lone ESC at the end would swallow the next command
            runStart = i = n;
            break;
        }
        if (data[i + 1] != '|') {  // not ours: the printer gets it as it is
            runStart = i;
            ++i;
            continue;
        }
        std::size_t end = i + 2;
        while (end < n && !IsSequenceLetter(data[end])) ++end;
        if (end >= n) {  // unfinished sequence
            runStart = i = n;
            break;
        }
        const std::size_t bodyLength = end - (i + 2) + 1;
        ExecuteSequence(data.data() + i + 2, static_cast<int>(bodyLength), commands);
        runStart = i = end + 1;
    }
    if (runStart < n) {
        if (logs) LogData(kSource, " PrintZevere dataIndex2");
        AppendText(data.substr(runStart), commands, total);
    }
    if (logs) LogData(kSource, "<<<OposCmdAndDataParing");
    return total;
}

int OposDataParser::CheckEscapeSequences(std::string_view data) {
    const std::size_t n = data.size();
    std::size_t i = 0;
    while (i < n) {
        if (data[i] != ESC) {
            ++i;
            continue;
        }
        if (i + 1 >= n) return OPOS_E_FAILURE;  // a lone ESC at the end is dropped
        if (data[i + 1] != '|') {  // not ours: printing passes it to the printer as it is
            ++i;
            continue;
        }
        std::size_t end = i + 2;
        while (end < n && !IsSequenceLetter(data[end])) ++end;
        if (end >= n) return OPOS_SUCCESS;  // unfinished sequence at the end
        const int rc = CheckSequence(data.data() + i + 2, static_cast<int>(end - (i + 2) + 1));
        if (rc != OPOS_SUCCESS) return rc;
        i = end + 1;
    }
    return OPOS_SUCCESS;
}
