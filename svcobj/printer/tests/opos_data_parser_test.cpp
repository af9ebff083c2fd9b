// OPOS print data with escape sequences becomes the printer commands an
// application expects; ValidateData's check agrees with what is supported.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/opos_data_parser.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/to_dots.h"
#include "svcobj/escpos/tests/test_bytes.h"

namespace {

// Renders a command buffer as spaced hex, the form every expectation in this file uses.
std::string Hex(const Cmd& c) { return HexOf(c); }

const std::string kReset = "1B 47 00 1B 2D 00";  // double strike off, underline off

// Each parse emits the double strike and underline reset first, so an empty expectation means the
// reset alone.
std::string Bytes(const std::string& hexAfterReset) {
    return hexAfterReset.empty() ? kReset : kReset + " " + hexAfterReset;
}

struct ParseCase {
    const char* name;
    std::string data;
    long mapMode;
    std::string bytes;  // after the attribute reset
    // Going by the cases, this counts the data bytes passed through, not the bytes of sequences.
    // For example, "abc\x1b|bCdef" returns 6.
    int returned;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, TurnsTextAndSequencesIntoCommands) {
    const ParseCase& c = GetParam();
    OposDataParser parser;
    // Setup fixes the map mode that the unit feeds (uF) are converted with.
    parser.Setup(c.mapMode);
    EscCmd cmd;
    EXPECT_EQ(parser.OposCmdAndDataParing(c.data, cmd), c.returned);
    EXPECT_EQ(Hex(cmd), Bytes(c.bytes));
}

// Width n gives (n-1) << 4 and height n gives n-1 in GS ! (3h gives 0x20). A line feed of 600
// splits into 254, 254 and 92 (0x5C). 1000 hundredths of a millimetre is 80 dots (0x50), and 1440
// twips or 1000 thousandths of an inch is 203 (0xCB). The longest carried-out case is 29 zeros
// plus "2uC", 32 characters; one more zero makes the parser skip it whole.
const ParseCase kParses[] = {
    {"PlainTextWithControlBytes", "ab\r\n", PTR_MM_DOTS, "61 62 0D 0A", 4},
    {"EmptyData", "", PTR_MM_DOTS, "", 0},
    {"BoldBetweenText", "abc\x1b|bCdef", PTR_MM_DOTS, "61 62 63 1B 47 01 64 65 66", 6},
    {"BoldOff", "\x1b|!bC", PTR_MM_DOTS, "1B 47 00", 0},
    {"BoldTOrNotTIgnored", "\x1b|tbC\x1b|!tbC", PTR_MM_DOTS, "", 0},
    {"UnderlineTwo", "\x1b|2uC", PTR_MM_DOTS, "1B 2D 02", 0},
    {"UnderlineDefault", "\x1b|uC", PTR_MM_DOTS, "1B 2D 01", 0},
    {"UnderlineOff", "\x1b|!uC", PTR_MM_DOTS, "1B 2D 00", 0},
    {"WidthThree", "\x1b|3hC", PTR_MM_DOTS, "1D 21 20", 0},
    {"WidthZeroStaysNormal", "\x1b|0hC", PTR_MM_DOTS, "1D 21 00", 0},
    {"HeightTwo", "\x1b|2vC", PTR_MM_DOTS, "1D 21 01", 0},
    {"HeightWithoutNumber", "\x1b|vC", PTR_MM_DOTS, "", 0},
    {"ReverseVideoIgnored", "\x1b|rvC", PTR_MM_DOTS, "", 0},
    {"SizeNormal", "\x1b|1C", PTR_MM_DOTS, "1D 21 00", 0},
    {"SizeDoubleWide", "\x1b|2C", PTR_MM_DOTS, "1D 21 10", 0},
    {"SizeDoubleHigh", "\x1b|3C", PTR_MM_DOTS, "1D 21 01", 0},
    {"SizeDoubleBoth", "\x1b|4C", PTR_MM_DOTS, "1D 21 11", 0},
    {"ItalicAppendsNothing", "\x1b|iC", PTR_MM_DOTS, "", 0},
    {"Centre", "\x1b|cAx", PTR_MM_DOTS, "1B 61 01 78", 1},
    {"Right", "\x1b|rA", PTR_MM_DOTS, "1B 61 02", 0},
    {"Left", "\x1b|lA", PTR_MM_DOTS, "1B 61 00", 0},
    {"FeedLinesSplitIn254s", "\x1b|600lF", PTR_MM_DOTS, "1B 64 FE 1B 64 FE 1B 64 5C", 0},
    {"FeedLinesExactMultiple", "\x1b|254lF", PTR_MM_DOTS, "1B 64 FE", 0},
    {"FeedZeroLinesFeedsOne", "\x1b|0lF", PTR_MM_DOTS, "1B 64 01", 0},
    {"FeedLinesWithoutNumber", "\x1b|lF", PTR_MM_DOTS, "1B 64 01", 0},
    {"FeedDots", "\x1b|300uF", PTR_MM_DOTS, "1B 4A FE 1B 4A 2E", 0},
    {"FeedHundredthsOfMillimetre", "\x1b|1000uF", PTR_MM_METRIC, "1B 4A 50", 0},
    {"FeedTwips", "\x1b|1440uF", PTR_MM_TWIPS, "1B 4A CB", 0},
    {"FeedThousandthsOfInch", "\x1b|1000uF", PTR_MM_ENGLISH, "1B 4A CB", 0},
    {"FeedZeroUnits", "\x1b|0uF", PTR_MM_DOTS, "", 0},
    {"ReverseFeedIgnored", "\x1b|rF", PTR_MM_DOTS, "", 0},
    {"FullCutAt100", "\x1b|100P", PTR_MM_DOTS, "1B 69", 0},
    {"PartialCutBelow100", "\x1b|50P", PTR_MM_DOTS, "1B 6D", 0},
    {"PartialCutAt90", "\x1b|90P", PTR_MM_DOTS, "1B 6D", 0},
    {"BarePIsAFullCut", "\x1b|P", PTR_MM_DOTS, "1B 69", 0},
    {"ZeroPercentCutsNothing", "\x1b|0P", PTR_MM_DOTS, "", 0},
    {"FeedToCutterAndCut", "\x1b|fP", PTR_MM_DOTS, "1D 56 41 00", 0},
    {"HundredIsAPercentageNotLines", "\x1b|100fP", PTR_MM_DOTS, "1D 56 41 00", 0},
    {"FeedToCutterAndPartialCut", "\x1b|75fP", PTR_MM_DOTS, "1D 56 42 00", 0},
    {"StampCutWithoutStamp", "\x1b|sP", PTR_MM_DOTS, "1D 56 41 00", 0},
    {"Font", "\x1b|2fT", PTR_MM_DOTS, "1B 4D 02", 0},
    {"NormalResetsEveryLineAttribute", "a\x1b|bC\x1b|cA\x1b|NB", PTR_MM_DOTS,
     "61 1B 47 01 1B 61 01 1B 47 00 1B 2D 00 1D 21 00 1B 61 00 42", 2},
    {"WidthAndHeightCombine", "\x1b|2hC\x1b|3vC", PTR_MM_DOTS, "1D 21 10 1D 21 12", 0},
    {"HeightKeepsDoubleWidth", "\x1b|4C\x1b|3vC", PTR_MM_DOTS, "1D 21 11 1D 21 12", 0},
    {"NormalSizeClearsBothScales", "\x1b|2hC\x1b|1C\x1b|2vC", PTR_MM_DOTS, "1D 21 10 1D 21 00 1D 21 01", 0},
    {"UnsupportedLettersConsumed", "a\x1b|3Db\x1b|2E\x1b|R\x1b|S\x1b|U\x1b|V", PTR_MM_DOTS, "61 62", 2},
    {"EscWithoutBarGoesToThePrinterWithTheRest", "abc\x1b" "a\x01" "def\x1b|bC", PTR_MM_DOTS,
     "61 62 63 1B 61 01 64 65 66 1B 47 01", 9},
    {"LoneEscAtTheEndDropped", "abc\x1b", PTR_MM_DOTS, "61 62 63", 3},
    {"UnfinishedSequenceDropped", "abc\x1b|2u", PTR_MM_DOTS, "61 62 63", 3},
    {"LowerCaseNeverEndsASequence", "ab\x1b|xyz", PTR_MM_DOTS, "61 62", 2},
    {"LongestCarriedOutBody", "\x1b|" + std::string(29, '0') + "2uC", PTR_MM_DOTS, "1B 2D 02", 0},
    {"OverlongBodySkipped", "a\x1b|" + std::string(30, '0') + "2uCb", PTR_MM_DOTS, "61 62", 2},
    {"HugeScaleHeldToTheLargest", "\x1b|99999999999999999999hC", PTR_MM_DOTS, "1D 21 70", 0},
};

// Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(EscapeSequences, Parse, ::testing::ValuesIn(kParses),
                         [](const auto& info) { return std::string(info.param.name); });

struct CheckCase {
    const char* name;
    std::string data;
    int result;
};

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, ReportsWhetherEverySequenceIsSupported) {
    OposDataParser parser;
    EXPECT_EQ(parser.CheckEscapeSequences(GetParam().data), GetParam().result);
}

// Check returns the first failing sequence's code and never runs one. A sequence unfinished at the
// end passes, while a lone ESC fails. A line feed is accepted up to 65535.
const CheckCase kChecks[] = {
    {"PlainText", "hello\n", OPOS_SUCCESS},
    {"Centre", "\x1b|cA", OPOS_SUCCESS},
    {"SizeNormal", "\x1b|1C", OPOS_SUCCESS},
    {"SizeWithExtraDigit", "\x1b|12C", OPOS_E_FAILURE},
    {"TopLogo", "\x1b|tL", OPOS_E_FAILURE},
    {"RuledLine", "\x1b|3R", OPOS_E_FAILURE},
    {"WidthTooLarge", "\x1b|9hC", OPOS_E_ILLEGAL},
    {"WidthEight", "\x1b|8hC", OPOS_SUCCESS},
    {"UnderlineTooThick", "\x1b|3uC", OPOS_E_ILLEGAL},
    {"UnderlineTwo", "\x1b|2uC", OPOS_SUCCESS},
    {"UnderlineOff", "\x1b|!uC", OPOS_SUCCESS},
    {"BoldAllowedButNotT", "\x1b|bC\x1b|tbC", OPOS_E_FAILURE},
    {"NotTBold", "\x1b|!tbC", OPOS_E_FAILURE},
    {"FontAndItalicEtc", "\x1b|iC", OPOS_E_FAILURE},
    {"ReverseVideo", "\x1b|rvC", OPOS_E_FAILURE},
    {"HeightTwo", "\x1b|2vC", OPOS_SUCCESS},
    {"NegativeLineFeed", "\x1b|-2lF", OPOS_E_ILLEGAL},
    {"NegativeUnitFeed", "\x1b|-8uF", OPOS_E_ILLEGAL},
    {"LongestLineFeed", "\x1b|65535lF", OPOS_SUCCESS},
    {"LineFeedBeyondAnyRoll", "\x1b|65536lF", OPOS_E_ILLEGAL},
    {"UnitFeedBeyondAnyRoll", "\x1b|2147483647uF", OPOS_E_ILLEGAL},
    {"ReverseFeed", "\x1b|rF", OPOS_E_FAILURE},
    {"BareP", "\x1b|P", OPOS_SUCCESS},
    {"Cut100", "\x1b|100P", OPOS_SUCCESS},
    {"Cut101", "\x1b|101P", OPOS_E_ILLEGAL},
    {"Cut0", "\x1b|0P", OPOS_E_ILLEGAL},
    {"FeedCut", "\x1b|fP", OPOS_SUCCESS},
    {"FeedCut100", "\x1b|100fP", OPOS_SUCCESS},
    {"FeedCut101", "\x1b|101fP", OPOS_E_ILLEGAL},
    {"StampCut256", "\x1b|256sP", OPOS_E_ILLEGAL},
    {"FontOne", "\x1b|1fT", OPOS_SUCCESS},
    {"FontTwo", "\x1b|2fT", OPOS_E_ILLEGAL},
    {"MissingBitmap", "\x1b|7B", OPOS_E_ILLEGAL},
    {"EscWithoutBarGoesToThePrinter", "abc\x1bx\x1b|cA", OPOS_SUCCESS},
    {"EscWithoutBarThenABadSequence", "\x1b" "a\x01\x1b|9hC", OPOS_E_ILLEGAL},
    {"LoneEscAtTheEnd", "abc\x1b", OPOS_E_FAILURE},
    {"UnfinishedAtEnd", "abc\x1b|3", OPOS_SUCCESS},
    {"FirstFailureWins", "\x1b|9hC\x1b|tL", OPOS_E_ILLEGAL},
    {"OverlongBody", "\x1b|" + std::string(40, '0') + "1C", OPOS_E_ILLEGAL},
};

INSTANTIATE_TEST_SUITE_P(EscapeSequences, Check, ::testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Parser, NegativeFeedRaisesAndKeepsWhatCameBefore) {
    OposDataParser parser;
    EscCmd cmd;
    try {
        // The error is thrown at the negative feed, after "ab" has already gone into cmd, and "cd"
        // is never parsed.
        parser.OposCmdAndDataParing("ab\x1b|-3lFcd", cmd);
        FAIL() << "no error";
    } catch (const OposError& e) {
        EXPECT_STREQ(e.what(), "FreeCmd\xA3\xBAInvalid Data");
    }
    EXPECT_EQ(Hex(cmd), Bytes("61 62"));
    // SetMapMode switches to twips without Setup's flag clearing; a negative unit feed is still
    // refused.
    parser.SetMapMode(PTR_MM_TWIPS);
    EXPECT_THROW(parser.OposCmdAndDataParing("\x1b|-1440uF", cmd), OposError);
    // A stray huge number is refused the same way instead of building
    // megabytes of feed commands; 65535 lines is the longest feed carried out.
    parser.SetMapMode(PTR_MM_DOTS);
    EXPECT_THROW(parser.OposCmdAndDataParing("\x1b|999999999lF", cmd), OposError);
    // In dots, 65536 units is refused like 65536 lines.
    EXPECT_THROW(parser.OposCmdAndDataParing("\x1b|65536uF", cmd), OposError);
    EscCmd longest;
    parser.OposCmdAndDataParing("\x1b|65535lF", longest);
    std::string feeds;
    // 65535 / 254 = 258 full feeds of 254, which is 65532 lines; the 3 left over become the last
    // command.
    for (int i = 0; i < 65535 / 254; ++i) feeds += "1B 64 FE ";
    EXPECT_EQ(Hex(longest), Bytes(feeds + "1B 64 03"));
}

TEST(Parser, AttributesSurviveUntilTheNextParseResetsThem) {
    OposDataParser parser;
    EscCmd cmd;
    parser.OposCmdAndDataParing("\x1b|cA\x1b|2C\x1b|bC", cmd);
    EXPECT_TRUE(parser.AlignmentChanged());
    EXPECT_TRUE(parser.SizeChanged());
    EXPECT_TRUE(parser.Bold());
    EXPECT_EQ(parser.Alignment(), 1);
    cmd.Clear();
    // Size and alignment had changed, so this reset adds GS ! 0 and ESC a 0 to the usual two
    // commands.
    parser.OposCmdAndDataParing("x", cmd);
    // Reset: double strike, underline, size back to normal, left justified.
    EXPECT_EQ(Hex(cmd), "1B 47 00 1B 2D 00 1D 21 00 1B 61 00 78");
    EXPECT_FALSE(parser.AlignmentChanged());
    EXPECT_FALSE(parser.SizeChanged());

    // Setup clears the flags without commands; alignment keeps its value.
    parser.OposCmdAndDataParing("\x1b|rA\x1b|2hC", cmd);
    // Alignment was right (2) from the parse just before.
    parser.Setup(PTR_MM_METRIC);
    EXPECT_FALSE(parser.AlignmentChanged());
    EXPECT_FALSE(parser.WidthScaled());
    EXPECT_EQ(parser.Alignment(), 2);
    EXPECT_EQ(parser.MapMode(), PTR_MM_METRIC);
}

TEST(Parser, TellsWhetherTheTextLeftALineOpen) {
    const struct {
        const char* data;
        bool open;
    } cases[] = {
        {"line\n", false}, {"line\r\n", false}, {"line\n\x1b|1C", false}, {"\x1b|100fP", false},
        {"", false},        {"Total", true},       {"a\nb", true},          {"x\x1b|bC", true},
    };
    for (const auto& c : cases) {
        OposDataParser parser;
        EscCmd cmd;
        parser.OposCmdAndDataParing(c.data, cmd);
        EXPECT_EQ(parser.LineOpen(), c.open) << c.data;
    }
}

TEST(Parser, LogoSequencesRaiseTheProcessWideRequests) {
    // The request is process-wide, so it is cleared before and after to keep other tests clean.
    // This parser has no stored-bitmap lookup.
    g_logoRequest = {};
    OposDataParser parser;
    EscCmd cmd;
    parser.OposCmdAndDataParing("\x1b|tL", cmd);
    EXPECT_TRUE(g_logoRequest.top);
    EXPECT_FALSE(g_logoRequest.bottom);
    parser.OposCmdAndDataParing("\x1b|bL", cmd);
    EXPECT_TRUE(g_logoRequest.bottom);
    g_logoRequest = {};
}

TEST(Parser, StoredBitmapIsCopiedByNumber) {
    const std::vector<std::uint8_t> seven = {0x1B, 0x61, 0x01, 0x1D, 0x76};
    std::vector<int> asked;
    // The lookup is asked for each number in range; an empty view inserts nothing.
    OposDataParser parser(PTR_MM_DOTS, [&](int number) {
        asked.push_back(number);
        return number == 7 ? StoredBitmapView{seven.data(), static_cast<int>(seven.size())} : StoredBitmapView{};
    });
    EscCmd cmd;
    parser.OposCmdAndDataParing("\x1b|7B\x1b|8B\x1b|0B\x1b|21B", cmd);
    EXPECT_EQ(Hex(cmd), Bytes("1B 61 01 1D 76"));
    // Numbers outside 1 to 20 are never looked up.
    EXPECT_EQ(asked, (std::vector<int>{7, 8}));  // 0 and 21 are no numbers of the table
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|7B"), OPOS_SUCCESS);
    // Check asks the same lookup, so an entry with nothing stored is illegal.
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|8B"), OPOS_E_ILLEGAL);
}

TEST(Parser, LogoSequencesInsertTheStoredLogos) {
    const std::vector<std::uint8_t> top = {0x1B, 0x61, 0x01, 0x54};
    OposDataParser parser(PTR_MM_DOTS, [&](int number) {
        // Only the top logo entry returns bytes, so the bottom logo inserts nothing and Check
        // reports failure for it.
        return number == kTopLogoEntry ? StoredBitmapView{top.data(), static_cast<int>(top.size())} : StoredBitmapView{};
    });
    EscCmd cmd;
    parser.OposCmdAndDataParing("\x1b|tLx\x1b|bL", cmd);
    EXPECT_EQ(Hex(cmd), Bytes("1B 61 01 54 78"));
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|tL"), OPOS_SUCCESS);
    EXPECT_EQ(parser.CheckEscapeSequences("\x1b|bL"), OPOS_E_FAILURE) << "no bottom logo";
}

TEST(Parser, EmptySequenceBodyIsRefused) {
    OposDataParser parser;
    EscCmd cmd;
    // Both entry points reject a zero-length body: ExecuteSequence throws and CheckSequence
    // returns illegal.
    EXPECT_THROW(parser.ExecuteSequence("", 0, cmd), OposError);
    EXPECT_EQ(parser.CheckSequence("", 0), OPOS_E_ILLEGAL);
}

struct DotsCase {
    int mapMode, value, dots;
};

TEST(ToDots, ConvertsEachMapModeAtEightDotsPerMillimetre) {
    // The results truncate toward zero at 8 dots a millimetre. 1440 twips is 25.4 mm, or 203.2
    // dots, giving 203; 100 twips gives 14; 5 thousandths of an inch gives 1; 12 hundredths of a
    // millimetre (0.96 dots) gives 0. The unknown mode 99 converts like metric: 250 gives 20.
    const DotsCase cases[] = {
        {PTR_MM_DOTS, 123, 123},     {PTR_MM_DOTS, -5, -5},          {PTR_MM_TWIPS, 1440, 203},
        {PTR_MM_TWIPS, 100, 14},     {PTR_MM_ENGLISH, 1000, 203},    {PTR_MM_ENGLISH, 5, 1},
        {PTR_MM_METRIC, 1000, 80},   {PTR_MM_METRIC, 7200, 576},     {99, 250, 20},
        {PTR_MM_METRIC, -1000, -80}, {PTR_MM_METRIC, 12, 0},
    };
    for (const DotsCase& c : cases) EXPECT_EQ(ToDots(c.mapMode, c.value), c.dots) << c.mapMode << " " << c.value;
}

}  // namespace
