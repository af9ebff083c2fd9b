// The printer service's platform-free rules: the settings frame and its
// checksum, BinaryConversion of property texts, and status decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "svcobj/escpos/binary_conversion.h"
#include "svcobj/printer/config_packet.h"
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
    // Interface codes: Ethernet 3, USB 1, parallel 7, serial 2; 0x3A8 keeps its low byte.
    const int codes[] = {3, 1, 7, 2};
    for (int index = 0; index < 4; ++index) EXPECT_EQ(BuildCharacterSetPacket(index, 936)[4], codes[index]);
    EXPECT_EQ(BuildCharacterSetPacket(0, 936)[13], 936 & 0xFF);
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
    for (const Step& step : steps) {
        const auto changes = decoder.Decode(step.answer);
        ASSERT_EQ(changes.size(), step.expected.size()) << testing::PrintToString(step.answer);
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].kind, step.expected[i].kind);
            EXPECT_EQ(changes[i].value, step.expected[i].value);
            EXPECT_EQ(changes[i].statusUpdate, step.expected[i].statusUpdate);
        }
    }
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
    for (const Step& step : steps) {
        const auto changes = decoder.Decode(step.answer);
        ASSERT_EQ(changes.size(), step.expected.size()) << testing::PrintToString(step.answer);
        for (size_t i = 0; i < changes.size(); ++i) {
            EXPECT_EQ(changes[i].kind, step.expected[i].kind);
            EXPECT_EQ(changes[i].value, step.expected[i].value);
            EXPECT_EQ(changes[i].statusUpdate, step.expected[i].statusUpdate);
            EXPECT_EQ(changes[i].nearEnd, step.expected[i].nearEnd);
        }
    }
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
