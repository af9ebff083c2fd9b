// The text rules of port and device discovery, as an installer meets them:
// device paths, friendly names, serial replies and the small text helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "svcobj/transport/port_text.h"

namespace {

TEST(UsbModelTable, HasTwentyEightWellFormedPairs) {
    // The table must hold exactly 28 entries.
    ASSERT_EQ(kUsbModelCount, 28u);
    for (std::size_t i = 0; i < kUsbModelCount; ++i) {
        unsigned vid = 0, pid = 0;
        char rest = 0;
        // sscanf returns 1 only when %4X matched and %c found nothing after it: a bad prefix gives
        // 0 and a trailing character gives 2. With the length check of 8 this pins each entry to
        // "VID_" or "PID_" plus four hex digits.
        EXPECT_EQ(std::sscanf(kUsbModelTable[i].vid, "VID_%4X%c", &vid, &rest), 1) << kUsbModelTable[i].vid;
        EXPECT_EQ(std::sscanf(kUsbModelTable[i].pid, "PID_%4X%c", &pid, &rest), 1) << kUsbModelTable[i].pid;
        EXPECT_EQ(std::strlen(kUsbModelTable[i].vid), 8u);
        EXPECT_EQ(std::strlen(kUsbModelTable[i].pid), 8u);
    }
}

TEST(UsbModelTable, MatchesDevicePathsWhateverTheirCase) {
    // Skipping four characters drops the "VID_" or "PID_" prefix, leaving the four hex digits.
    const std::string vid = kUsbModelTable[0].vid + 4;  // hex digits only
    const std::string pid = kUsbModelTable[0].pid + 4;
    std::string lowerPid = pid;
    // Lowercasing the product digits shows that matching ignores the case of the path.
    for (char& c : lowerPid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string path;
        int matches;
    } cases[] = {
        {"\\\\?\\usb#vid_" + vid + "&pid_" + lowerPid + "#5&1a2b3c&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 1},
        {"\\\\?\\USB#VID_" + vid + "&PID_" + pid + "#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", 1},
        // Vendor of one pair with the product of none.
        {"\\\\?\\usb#vid_" + vid + "&pid_ffff#0001", 0},
        {"\\\\?\\usb#vid_04b8&pid_0202#0001", 0},
        {"", 0},
    };
    // A path matches only when the vendor and product of one table pair both appear; a table
    // vendor with product ffff, an unknown pair and an empty path all give 0.
    for (const Case& c : cases) EXPECT_EQ(isZorvikUsbDev(c.path.c_str()), c.matches) << c.path;
    EXPECT_EQ(isZorvikUsbDev(nullptr), 0);
}

TEST(UsbIds, FindAPathByProductAndVendor) {
    char upper[128];
    // Every ASCII letter is raised, including those after the ids.
    UpperAsciiCopy("\\\\?\\usb#vid_0a5f&pid_00a2#xyz", upper, sizeof upper);
    EXPECT_STREQ(upper, "\\\\?\\USB#VID_0A5F&PID_00A2#XYZ");
    // Product comes first and vendor second: swapping them, or changing the product by one, gives
    // no match.
    EXPECT_TRUE(UsbPathHasIds(upper, 0x00A2, 0x0A5F));
    EXPECT_FALSE(UsbPathHasIds(upper, 0x0A5F, 0x00A2));
    EXPECT_FALSE(UsbPathHasIds(upper, 0x00A3, 0x0A5F));
}

TEST(FriendlyName, GivesThePortName) {
    struct Case {
        const char* friendly;
        bool last;
        const char* port;
    } cases[] = {
        {"USB Serial Port (COM12)", false, "COM12"},
        {"Communications Port (COM1)", false, "COM1"},
        {"COM bridge (COM7)", false, "COM"},
        {"COM bridge (COM7)", true, "COM7"},
        {"virtual com port (com3)", false, "com"},
        {"virtual com port (com3)", true, "com3"},
        {"Printer port (LPT1)", false, ""},
    };
    for (const Case& c : cases) {
        char port[16];
        // The cases show the rule: the first "COM" found, in any case, starts the name unless last
        // is set, when the last one does; so "COM bridge (COM7)" gives only "COM" by default, and
        // text with no "COM" at all gives an empty name.
        PortNameFromFriendlyName(c.friendly, c.last, port, sizeof port);
        EXPECT_STREQ(port, c.port) << c.friendly;
    }
}

TEST(SerialReply, LosesItsFlowControlBytes) {
    const unsigned char reply[] = {0x11, 'A', 0x13, 'B', 0x12, 0x11, 0x13};
    unsigned char kept[sizeof reply];
    // Of the seven bytes, 0x11 and 0x13 are dropped wherever they stand and 0x12 is kept, leaving
    // A, B, 0x12: a count of 3.
    ASSERT_EQ(StripFlowControlBytes(reply, sizeof reply, kept), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(kept), 3), std::string("AB\x12"));
}

TEST(PackedList, NamesFollowEachOtherWithOneZeroEach) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    char* cursor = buffer;
    // Each call writes the name and one zero and moves the cursor past both: "COM1:" takes 5 + 1
    // and "COM12:" 6 + 1, 13 bytes in all; the 'x' fill would show a missing zero.
    PackName(cursor, "COM1:");
    PackName(cursor, "COM12:");
    EXPECT_EQ(cursor - buffer, 13);
    EXPECT_EQ(std::memcmp(buffer, "COM1:\0COM12:\0", 13), 0);
}

TEST(TextHelpers, AnswerAsTheToolsExpect) {
    struct Case {
        const char* text;
        int visible, digit, realDigit;
    } cases[] = {
        {"", 1, 1, 1},        {"123", 1, 1, 1},   {"-123", 1, 0, 1}, {"-", 1, 0, 0},
        {"12a", 1, 0, 0},     {"1-2", 1, 0, 0},   {"a\tb", 0, 0, 0}, {"x\x7fy", 0, 0, 0},
        {"COM1:", 1, 0, 0},
    };
    // The empty string counts as visible and as both kinds of number; a leading minus is accepted
    // only by strIsRealDigit and only with digits after it; a tab or 0x7f makes text not visible.
    for (const Case& c : cases) {
        EXPECT_EQ(strIsVisible(c.text), c.visible) << c.text;
        EXPECT_EQ(strIsDigit(c.text), c.digit) << c.text;
        EXPECT_EQ(strIsRealDigit(c.text), c.realDigit) << c.text;
    }
    // A null pointer gives 0 from all three, unlike the empty string.
    EXPECT_EQ(strIsVisible(nullptr), 0);
    EXPECT_EQ(strIsDigit(nullptr), 0);
    EXPECT_EQ(strIsRealDigit(nullptr), 0);
}

TEST(TextHelpers, HexDigitsBothWays) {
    struct Case {
        wchar_t ch;
        unsigned char value;
        int isDigit;
    } cases[] = {{L'0', 0, 1}, {L'9', 9, 1}, {L'a', 10, 0}, {L'F', 15, 0}, {L'g', 0, 0}, {L' ', 0, 0}};
    for (const Case& c : cases) {
        // wchar2UnsigedChar maps hex digits of either case to their value and anything else to 0,
        // while wcharIsDigit accepts only 0 to 9.
        EXPECT_EQ(wchar2UnsigedChar(c.ch), c.value);
        EXPECT_EQ(wcharIsDigit(c.ch), c.isDigit);
    }
    wchar_t text[16] = L"x";
    // Both calls append two lowercase hex digits to the existing text: "x" + "0a" + "bf" gives
    // "x0abf".
    unsignedChar2WCHAR(0x0A, text);
    unsignedChar2WCHAR_10(0xBF, text);
    EXPECT_EQ(std::wstring(text), L"x0abf");
}

TEST(TextHelpers, MacAddresses) {
    const unsigned char mac[6] = {0x00, 0x1A, 0x2b, 0xC3, 0x04, 0xff};
    wchar_t text[32] = L"";
    // Each of the six bytes becomes two lowercase hex digits, joined by '-', 17 characters in all.
    exchangeMAC(mac, text);
    EXPECT_EQ(std::wstring(text), L"00-1a-2b-c3-04-ff");
    EXPECT_EQ(IsMacAddrAllZero(L"000000000000"), 1);
    EXPECT_EQ(IsMacAddrAllZero(L"000000000001"), 0);
    EXPECT_EQ(IsMacAddrAllZero(L"00000000000"), 0);  // too short: the end is not "0"
    EXPECT_EQ(IsMacAddrAllZero(nullptr), 0);
}

TEST(TextHelpers, CopiesAndRandomText) {
    char dst[8] = "abcdefg";
    // All four bytes are copied, including the one after the embedded zero, and the call returns
    // dst; the bytes past the count stay as they were.
    EXPECT_EQ(myStrncpy(dst, "XY\0Z", 4), dst);
    EXPECT_EQ(std::memcmp(dst, "XY\0Zefg", 8), 0);

    char random[401];
    std::memset(random, 0, sizeof random);
    // The buffer is zeroed first, so strlen stopping at exactly 400 shows the call wrote 400
    // nonzero characters.
    GenRandString(random, 400);
    EXPECT_EQ(std::strlen(random), 400u);  // no terminator of its own, none inside
    for (char c : std::string(random)) {
        // Allowed characters are digits, the listed punctuation and letters other than i, j and k
        // in either case.
        EXPECT_TRUE(std::strchr(",=+-_!@#$%", c) || std::isdigit(static_cast<unsigned char>(c)) ||
                    (std::isalpha(static_cast<unsigned char>(c)) && !std::strchr("ijkIJK", c)))
            << c;
    }
}

TEST(TextHelpers, FileLengthAndEnvironment) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("0123456789", file);
    std::fseek(file, 3, SEEK_SET);
    // The whole size is reported from a position of 3, and the next check shows the position is
    // restored afterwards.
    EXPECT_EQ(GetFileLen(file), 10);
    EXPECT_EQ(std::ftell(file), 3);
    std::fclose(file);
    // A null file gives -1.
    EXPECT_EQ(GetFileLen(nullptr), -1);
    EXPECT_STREQ(getEnvironment(1), "Windows x64");
    EXPECT_STREQ(getEnvironment(0), "Windows NT x86");
}

}  // namespace
