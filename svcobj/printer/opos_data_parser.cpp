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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool FeedAccepted(int distance) { return distance >= 0 && distance <= OposDataParser::kMaxFeed; }
bool IsSequenceLetter(char c) { return c >= 'A' && c <= 'Z'; }

// One sequence's parts: the body, its letter, the character c before the
// letter (0 when the body is the letter alone) and the text before c.
struct Body {
    std::string_view text;
    int p = 0;
    char letter = 0;
    char c = 0;
    std::string_view beforeC;       // body[0 .. p-2)
    std::string_view beforeLetter;  // body[0 .. p-1)
    char At(int i) const { return i >= 0 && i < p ? text[static_cast<std::size_t>(i)] : '\0'; }
};

Body Split(const char* body, int length) {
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

// Repeats an operation for a distance in steps of at most 254 units.
template <typename Step>
void InSteps(int units, Step step) {
    for (int i = 0; i < units / 254; ++i) step(254);
    if (units % 254 > 0) step(units % 254);
}

}  // namespace

OposDataParser::OposDataParser(int mapMode, StoredBitmapLookup storedBitmaps)
    : m_mapMode(mapMode), m_storedBitmaps(std::move(storedBitmaps)) {}

void OposDataParser::Setup(int mapMode) {
    m_mapMode = mapMode;
    m_bold = m_underline = m_italic = false;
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

StoredBitmapView OposDataParser::StoredBitmap(std::string_view digits) const {
    const int number = Number(digits);
    if (number < 1 || number > 20 || !m_storedBitmaps) return {};
    StoredBitmapView view = m_storedBitmaps(number);
    if (view.bytes == nullptr || view.length <= 0) return {};
    return view;
}

int OposDataParser::ExecuteSequence(const char* body, int length, Cmd& commands) {
    if (body == nullptr || length <= 0) throw OposError("Opos:Invalid instruction");
    if (length - 1 > kMaxBodyBeforeLetter) {
        if (g_fileLog.GetLogLevel() >= LOG_WARNINGS)
            g_fileLog.Log(LOG_WARNINGS, kSource, "Warning: escape sequence of " + NumToString(length) + " characters skipped");
        return 0;
    }
    const Body b = Split(body, length);
    switch (b.letter) {
    case 'A':
        if (b.At(0) == 'c') {
            commands.SetJustification(1);
            m_alignment = 1;
            m_alignmentChanged = true;
        } else if (b.At(0) == 'l') {
            commands.SetJustification(0);
            m_alignment = 0;
            m_alignmentChanged = false;
        } else if (b.At(0) == 'r') {
            commands.SetJustification(2);
            m_alignment = 2;
            m_alignmentChanged = true;
        }
        break;
    case 'B': {
        const StoredBitmapView bitmap = StoredBitmap(b.beforeLetter);
        if (bitmap.length > 0) commands.Append(bitmap.bytes, bitmap.length);
        break;
    }
    case 'C':
        if (b.p < 2) break;
        switch (b.c) {
        case '1':
            commands.SetCharacterSize(0x00);
            m_sizeChanged = false;
            break;
        case '2':
        case '3':
        case '4':
            commands.SetCharacterSize(b.c == '2' ? 0x10 : b.c == '3' ? 0x01 : 0x11);
            m_sizeChanged = true;
            break;
        case 'b':
            if (b.At(0) == '!' && b.At(1) != 't') {
                commands.SetDoubleStrike(0);
                m_bold = false;
            } else if (b.At(0) != '!' && b.At(0) != 't') {
                commands.SetDoubleStrike(1);
                m_bold = true;
            }
            break;
        case 'h': {
            const long long k = std::max(0LL, static_cast<long long>(Number(b.beforeC)) - 1);
            commands.SetCharacterSize(static_cast<int>((k * 16) % 256));
            m_widthScaled = true;
            break;
        }
        case 'i':
            m_italic = false;
            break;
        case 'u':
            if (b.At(0) == '!') {
                commands.SetUnderline(0);
                m_underline = false;
            } else {
                const int k = Number(b.beforeC);
                commands.SetUnderline(k == 0 ? 1 : k);
                m_underline = true;
            }
            break;
        case 'v':
            if (b.p >= 3 && b.At(b.p - 3) != 'r') {
                const long long k = std::max(0LL, static_cast<long long>(Number(b.beforeC)) - 1);
                commands.SetCharacterSize(static_cast<int>(k % 16));
                m_heightScaled = true;
            }
            break;
        default:
            break;
        }
        break;
    case 'F':
        if (b.c == 'l') {
            const int k = FeedLinesCount(b.beforeC, true);
            if (!FeedAccepted(k)) throw OposError(kInvalidFeed);
            InSteps(k, [&](int n) { commands.FeedLines(n); });
        } else if (b.c == 'u') {
            const int d = FeedUnitsDots(b.beforeC, true);
            if (!FeedAccepted(d)) throw OposError(kInvalidFeed);
            InSteps(d, [&](int n) { commands.FeedDots(n); });
        }
        break;
    case 'L':
        if (b.c == 't') g_logoRequest.top = true;
        else if (b.c == 'b') g_logoRequest.bottom = true;
        break;
    case 'N':
        commands.FeedDots(0);
        commands.SetCharacterSize(0);
        break;
    case 'P':
        if (IsDigit(b.c)) {
            if (Number(b.beforeLetter) == 100) commands.FullCut();
            else commands.PartialCut();
        } else if (b.c == 'f' || b.c == 's') {
            commands.FeedBlankLines(Number(b.beforeC));
            commands.FullCut();
        }
        break;
    case 'T':
        commands.SelectFont(Number(b.beforeC));
        break;
    default:
        break;
    }
    return 0;
}

int OposDataParser::CheckSequence(const char* body, int length) {
    if (body == nullptr || length <= 0 || length - 1 > kMaxBodyBeforeLetter) return OPOS_E_ILLEGAL;
    const Body b = Split(body, length);
    switch (b.letter) {
    case 'A':
        return OPOS_SUCCESS;
    case 'B':
        return StoredBitmap(b.beforeLetter).length > 0 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
    case 'C': {
        if (b.p == 1) return OPOS_SUCCESS;
        switch (b.c) {
        case '1': case '2': case '3': case '4':
            return b.p == 2 ? OPOS_SUCCESS : OPOS_E_FAILURE;
        case 'b':
            return b.At(0) == 't' || (b.At(0) == '!' && b.At(1) == 't') ? OPOS_E_FAILURE : OPOS_SUCCESS;
        case 'f': case 'i': case 'p': case 'r': case 's':
            return OPOS_E_FAILURE;
        case 'h':
            return Number(b.beforeC) - 1LL <= 7 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        case 'u': {
            if (b.At(0) == '!') return OPOS_SUCCESS;
            const int k = Number(b.beforeC);
            return (k == 0 ? 1 : k) <= 2 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        }
        case 'v':
            if (b.p < 3) return OPOS_SUCCESS;
            if (b.At(b.p - 3) == 'r') return OPOS_E_FAILURE;
            return Number(b.beforeC) - 1LL <= 7 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        default:
            return OPOS_SUCCESS;
        }
    }
    case 'F':
        if (b.p == 1) return OPOS_SUCCESS;
        if (b.c == 'l') return FeedAccepted(FeedLinesCount(b.beforeC, true)) ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        if (b.c == 'r') return OPOS_E_FAILURE;
        if (b.c == 'u') return FeedAccepted(FeedUnitsDots(b.beforeC, true)) ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        return OPOS_SUCCESS;
    case 'N':
        return OPOS_SUCCESS;
    case 'P':
        if (b.p == 1) return OPOS_E_FAILURE;
        if (IsDigit(b.c)) return Number(b.beforeLetter) <= 100 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        if (b.c == 'f' || b.c == 's') return Number(b.beforeC) <= 255 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
        return OPOS_SUCCESS;
    case 'T':
        return Number(b.beforeC) <= 1 ? OPOS_SUCCESS : OPOS_E_ILLEGAL;
    default:
        return OPOS_E_FAILURE;
    }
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
        if (i > runStart) {
            commands.Append(data.data() + runStart, static_cast<int>(i - runStart));
            total += static_cast<int>(i - runStart);
        }
        if (i + 1 >= n || data[i + 1] != '|') return 0;  // the rest is dropped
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
        commands.Append(data.data() + runStart, static_cast<int>(n - runStart));
        total += static_cast<int>(n - runStart);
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
        if (i + 1 >= n || data[i + 1] != '|') return OPOS_E_FAILURE;
        std::size_t end = i + 2;
        while (end < n && !IsSequenceLetter(data[end])) ++end;
        if (end >= n) return OPOS_SUCCESS;  // unfinished sequence at the end
        const int rc = CheckSequence(data.data() + i + 2, static_cast<int>(end - (i + 2) + 1));
        if (rc != OPOS_SUCCESS) return rc;
        i = end + 1;
    }
    return OPOS_SUCCESS;
}
