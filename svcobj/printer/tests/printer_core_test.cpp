// The printer service's platform-free rules: the settings frame and its
// checksum, BinaryConversion of property texts, and status decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/printer/character_sets.h"
#include "svcobj/printer/config_packet.h"
#include "svcobj/printer/line_metrics.h"
#include "svcobj/escpos/printer_status.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/print_fault.h"
#include "svcobj/transport/channel_codes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ConfigPacket, ChecksumIsCrc16Modbus) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x4B37);
}

TEST(ConfigPacket, FramesOfTheConfigurationToolAndTheServiceObject) {
    // Code page CP437 over USB, and the 58 mm print mode over COM.
    EXPECT_EQ(BuildConfigPacket(1, 0x02, {0x00, 0x00}),
              (Bytes{0x1B, 0x1B, 0x45, 0x02, 0x01, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00, 0x36, 0x22, 0x00, 0x00}));
    EXPECT_EQ(BuildConfigPacket(2, 0x1A, {0x55}),
              (Bytes{0x1B, 0x1B, 0x45, 0x02, 0x02, 0x02, 0x1A, 0x01, 0x00, 0x00, 0x00, 0x7B, 0xAC, 0x55}));
    // CharacterSet 255 on a serial printer (interface index 3).
    const Bytes frame = BuildCharacterSetPacket(3, 255);
    ASSERT_EQ(frame.size(), 15u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 11),
              (Bytes{0x1B, 0x1B, 0x45, 0x02, 0x02, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(frame[13], 0xFF);
    EXPECT_EQ(frame[14], 0x00);
    Bytes zeroed = frame;
    zeroed[11] = zeroed[12] = 0;
    EXPECT_EQ(frame[11] | (frame[12] << 8), Crc16Modbus(zeroed.data(), zeroed.size()));
    // Interface codes: Ethernet 3, USB 1, parallel 7, serial 2.
    const int codes[] = {3, 1, 7, 2};
    for (int index = 0; index < 4; ++index) EXPECT_EQ(BuildCharacterSetPacket(index, 19)[4], codes[index]);
    EXPECT_EQ(BuildCharacterSetPacket(0, 19)[13], 19);
}

// A CharacterSet value chooses the printer table (ESC t, settings frame) and
// the code page the text is converted to.
TEST(CharacterSets, UposValuesAndThePrintersOwnTableNumbers) {
    constexpr int kAnsi = 1252;
    const struct {
        long value;
        int table, codePage;
    } cases[] = {
        {437, 0, 437},     {850, 2, 850},     {858, 19, 858},    {866, 7, 866},     {852, 18, 852},
        {1252, 16, 1252},  {1251, 6, 1251},   {936, 255, 936},   {28605, 44, 28605},
        {PTR_CS_UNICODE, 253, 65001},         {PTR_CS_ASCII, 0, 20127},             {PTR_CS_ANSI, 16, 1252},
        // The printer's own numbers, as the registry's CodePage and cfgtool write them.
        {0, 0, 437},       {16, 16, 1252},    {19, 19, 858},     {255, 255, 936},
        {1, 1, 0},         {8, 8, 0},         {250, 250, 0},  // tables without a known code page
    };
    for (const auto& c : cases) {
        const auto choice = ResolveCharacterSet(c.value, kAnsi);
        ASSERT_TRUE(choice.has_value()) << c.value;
        EXPECT_EQ(choice->table, c.table) << c.value;
        EXPECT_EQ(choice->codePage, c.codePage) << c.value;
    }
    // No table: a code page the printer does not hold, UPOS's printer-own
    // range and what lies between, and Unicode asked for by its code page.
    for (long value : {-1L, 256L, 300L, 500L, 1200L, 65001L})
        EXPECT_FALSE(ResolveCharacterSet(value, kAnsi).has_value()) << value;
    // ANSI is refused where the system's code page has no table.
    EXPECT_FALSE(ResolveCharacterSet(PTR_CS_ANSI, 1200).has_value());
}

TEST(CharacterSets, TheListHoldsWhatTheSystemCanConvert) {
    const std::string all = CharacterSetListText(1252, [](int) { return true; });
    EXPECT_EQ(all.substr(0, 12), "437,720,737,");
    for (const char* value : {",850,", ",858,", ",936,", ",997,998,999,", ",1252,"})
        EXPECT_NE(all.find(value), std::string::npos) << value;
    EXPECT_EQ(all.find("65001"), std::string::npos) << "Unicode is listed as 997";
    EXPECT_EQ(CharacterSetListText(1252, [](int codePage) { return codePage == 437 || codePage == 20127; }), "437,998");
    EXPECT_EQ(CharacterSetListText(1200, [](int codePage) { return codePage == 1252; }), "1252") << "no 999";
}

TEST(LineMetrics, ThePaperAndTheFontGiveTheLine) {
    EXPECT_EQ(PaperWidthDots(1), 384);
    EXPECT_EQ(PaperWidthDots(0), 576);
    EXPECT_EQ(LineCharsListText(576), "48,64");
    EXPECT_EQ(LineCharsListText(384), "32,42");
    const LineMetrics a = DefaultLineMetrics(384);
    EXPECT_EQ(a.font, 0);
    EXPECT_EQ(a.lineChars, 32);
    EXPECT_EQ(a.lineWidth, 384);
    EXPECT_EQ(a.lineHeight, 24);
    EXPECT_EQ(a.lineSpacing, 30);
    const struct {
        int paper;
        long chars;
        int font, width;
    } cases[] = {{576, 48, 0, 576}, {576, 42, 0, 504}, {576, 49, 1, 441}, {576, 64, 1, 576}, {384, 33, 1, 297}, {384, 1, 0, 12}};
    for (const auto& c : cases) {
        const auto m = MetricsForLineChars(c.paper, c.chars);
        ASSERT_TRUE(m.has_value()) << c.chars;
        EXPECT_EQ(m->font, c.font) << c.chars;
        EXPECT_EQ(m->lineWidth, c.width) << c.chars;
    }
    for (long chars : {0L, -1L, 65L}) EXPECT_FALSE(MetricsForLineChars(576, chars).has_value()) << chars;
    EXPECT_FALSE(MetricsForLineChars(384, 43).has_value());
    EXPECT_EQ(LinesToPaperCut(30), 5);
    EXPECT_EQ(LinesToPaperCut(24), 7);
    EXPECT_EQ(LinesToPaperCut(0), 150) << "a spacing of 0 counts as one dot";
}

TEST(BinaryConversion, PropertyTextsOnTheWayOut) {
    EXPECT_EQ(EncodeBinaryConversion("48,64", BC_NONE), "48,64");
    EXPECT_EQ(EncodeBinaryConversion("48,64", BC_NIBBLE), "34382<3634");
    EXPECT_EQ(EncodeBinaryConversion("48,64", BC_DECIMAL), "052056044054052");
    EXPECT_EQ(EncodeBinaryConversion(std::string("\xFF\x00", 2), BC_DECIMAL), "255000");
}

TEST(BinaryConversion, MethodTextsOnTheWayIn) {
    struct Case {
        std::string text;
        int mode;
        std::string bytes;
    } cases[] = {
        {"34382<3634", BC_NIBBLE, "48,64"},
        {"052056044054052", BC_DECIMAL, "48,64"},
        {"255000", BC_DECIMAL, std::string("\xFF\x00", 2)},
        {"999", BC_DECIMAL, std::string(1, static_cast<char>(999 & 0xFF))},
        {"343", BC_NIBBLE, ""},   // odd length
        {"3", BC_NIBBLE, ""},
        {"0520", BC_DECIMAL, ""}, // not whole triples
        {"05", BC_DECIMAL, ""},
        {"abc", BC_NONE, "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeBinaryConversion(c.text, c.mode), c.bytes) << c.text;
}

TEST(BinaryConversion, ControlCharactersAreNamedInTheTrace) {
    EXPECT_EQ(NameControlCharacters(std::string("a\x00\x1B|\x07\x19\x7F", 7)), "a<NUL><ESC>|<BEl><EN><DEL>");
}

// Decodes one answer and compares the changes it brings, field by field.
void ExpectChanges(PrinterStatusDecoder& decoder, const std::string& answer, const std::vector<StatusChange>& expected) {
    const auto changes = decoder.Decode(answer);
    ASSERT_EQ(changes.size(), expected.size()) << testing::PrintToString(answer);
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].kind, expected[i].kind);
        EXPECT_EQ(changes[i].value, expected[i].value);
        EXPECT_EQ(changes[i].statusUpdate, expected[i].statusUpdate);
        EXPECT_EQ(changes[i].nearEnd, expected[i].nearEnd);
    }
}

// One answer after another, each with the changes it must bring.
TEST(StatusDecoding, EachChangeOnceAndTheFirstAnswerReportsTheState) {
    using K = StatusChange::Kind;
    struct Step {
        std::string answer;
        std::vector<StatusChange> expected;
    } steps[] = {
        {"\x12\x12", {{K::Cover, 0, 12}, {K::Paper, 0, 26}, {K::Drawer, 1, 0}}},
        {"\x12\x12", {}},
        {"\x12\x16", {{K::Cover, 1, 11}}},
        {"\x12\x16", {}},
        {"\x12\x36", {{K::Paper, 1, 24}}},  // cover stays open, paper ends
        {"\x16\x12", {{K::Cover, 0, 12}, {K::Paper, 0, 26}, {K::Drawer, 0, 0}}},
        {"\x12", {}},                        // short answer: ignored
        {"\x12\x12", {{K::Drawer, 1, 0}}},   // and the previous one still counts
    };
    PrinterStatusDecoder decoder;
    for (const Step& step : steps) ExpectChanges(decoder, step.answer, step.expected);
    EXPECT_EQ(decoder.Previous()[0], 0x12);
    EXPECT_EQ(decoder.Previous()[3], 0x12);
}

TEST(StatusDecoding, FirstAnswerWithCoverOpenAndPaperEndAndDrawerClosed) {
    PrinterStatusDecoder decoder;
    const auto changes = decoder.Decode("\x16\x36");
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].statusUpdate, PTR_SUE_COVER_OPEN);
    EXPECT_EQ(changes[1].statusUpdate, PTR_SUE_REC_EMPTY);
    EXPECT_EQ(changes[2].kind, StatusChange::Drawer);
    EXPECT_EQ(changes[2].value, 0) << "the first answer always sets the drawer state";
}

// The roll's near-end sensor (third byte, DLE EOT 4): "paper low" once,
// out, near again after a partial reload, then ok; and a first answer that
// finds the roll low says so.
TEST(StatusDecoding, NearEndIsOnePaperStateOfThree) {
    using K = StatusChange::Kind;
    const std::string ok = "\x12\x12\x12", low = "\x12\x12\x1e", out = "\x12\x32\x7e";
    struct Step {
        std::string answer;
        std::vector<StatusChange> expected;
    } steps[] = {
        {ok, {{K::Cover, 0, 12}, {K::Paper, 0, 26}, {K::Drawer, 1, 0}}},
        {low, {{K::Paper, 0, 25, 1}}},
        {low, {}},
        {out, {{K::Paper, 1, 24}}},
        {low, {{K::Paper, 0, 25, 1}}},
        {ok, {{K::Paper, 0, 26}}},
        {"\x12\x12", {}},  // no sensor byte: not near, as before
    };
    PrinterStatusDecoder decoder;
    for (const Step& step : steps) ExpectChanges(decoder, step.answer, step.expected);
    PrinterStatusDecoder fresh;
    const auto first = fresh.Decode(low);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].statusUpdate, PTR_SUE_REC_NEAREMPTY);
}

// An application must tell a cover to close from paper to load from a
// printer to switch on: each cause has its own code.
TEST(PrintFaults, EachCauseItsOwnCode) {
    constexpr int kIdle = 0x16, kOffline = 0x16 | STATUS_OFFLINE_BIT;
    const struct {
        const char* what;
        int status;
        bool cover, paper;
        long code, extended;
    } cases[] = {
        {"ready", kIdle, false, false, OPOS_SUCCESS, 0},
        // The printer goes off-line with an open cover or an empty roll too.
        {"cover open", kOffline, true, false, OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN},
        {"paper out", kOffline, false, true, OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY},
        {"cover open and paper out", kOffline, true, true, OPOS_E_EXTENDED, OPOS_EPTR_COVER_OPEN},
        {"off-line, no cause", kOffline, false, false, OPOS_E_OFFLINE, 0},
    };
    for (const auto& c : cases) {
        const PrintFault fault = FaultFromStatus(c.status, c.cover, c.paper);
        EXPECT_EQ(fault.resultCode, c.code) << c.what;
        EXPECT_EQ(fault.extended, c.extended) << c.what;
    }
    EXPECT_STREQ(FaultName({OPOS_E_EXTENDED, OPOS_EPTR_REC_EMPTY}), "Paper Empty");
    EXPECT_STREQ(FaultName({OPOS_E_TIMEOUT, 0}), "Not Responding");
    const struct {
        int channel;
        long code;
    } queries[] = {
        {NET_CONNECT_FAILED, OPOS_E_NOHARDWARE}, {SERIAL_OPEN_FAILED, OPOS_E_NOHARDWARE},
        {CHANNEL_NOT_CONNECTED, OPOS_E_NOHARDWARE}, {NET_RECEIVE_FAILED, OPOS_E_TIMEOUT},
        {SERIAL_READ_TIMEOUT, OPOS_E_TIMEOUT}, {USB_READ_TIMEOUT, OPOS_E_TIMEOUT},
        {NET_SEND_FAILED, OPOS_E_FAILURE}, {SPOOLER_WRITE_FAILED, OPOS_E_FAILURE},
    };
    for (const auto& q : queries) EXPECT_EQ(FaultFromChannel(q.channel), q.code) << q.channel;
}

}  // namespace
