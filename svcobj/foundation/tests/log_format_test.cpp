/*
 * Checks the text formats of the foundation helpers: the fixed-column log line, the drive chosen
 * for the log file, hex dumps of command bytes and UTF-16 data, decimal text for integers, and the
 * error class hierarchy. Each test feeds fixed inputs, mostly built from literals, and compares
 * whole output strings, so any change in a column width or separator shows up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"

namespace {

// Fields run year, month, day, hour, minute, second, millisecond, as the expected text 05/13/2025
// 19:06:02.045 shows.
const LogTime kDrawerTime{2025, 5, 13, 19, 6, 2, 45};

// Layout: date and time with milliseconds, two blanks, the level left-aligned in 4 columns, the
// source padded to 16, then the message; CCashDrawer has 11 characters and gets 5 blanks.
TEST(LogLine, DrawerEntryLineHasTheDocumentedLayout) {
    EXPECT_EQ(FormatLogLine({4, ">>> OpenDrawer", "CCashDrawer"}, kDrawerTime),
              "05/13/2025 19:06:02.045  4   CCashDrawer     >>> OpenDrawer");
}

TEST(LogLine, PaddingAndLongSources) {
    // A record is {level, message, source}.
    struct Case { LogRecord record; LogTime time; const char* expected; };
    const Case cases[] = {
        // An 18-character source is written whole, then one blank.
        {{5, "    | pRC: 0", "ZevereCOposPrinter"}, {2026, 1, 2, 3, 4, 5, 6},
         "01/02/2026 03:04:05.006  5   ZevereCOposPrinter     | pRC: 0"},
        // A two-digit level fills its field; embedded newlines stay as they are.
        {{12, "a\nb", "x"}, {1999, 12, 31, 23, 59, 59, 999},
         "12/31/1999 23:59:59.999  12  x               a\nb"},
        {{1, "", ""}, {2000, 1, 1, 0, 0, 0, 0}, "01/01/2000 00:00:00.000  1                   "},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatLogLine(c.record, c.time), c.expected);
}

TEST(LogFile, LocationsMapToDrivesAndUnknownOnesToC) {
    const std::pair<int, const char*> cases[] = {
        {0, "C:\\TALVERO_Opos_Driver.log"}, {1, "D:\\TALVERO_Opos_Driver.log"},
        {6, "I:\\TALVERO_Opos_Driver.log"}, {7, "C:\\TALVERO_Opos_Driver.log"},
        {9, "C:\\TALVERO_Opos_Driver.log"}, {-1, "C:\\TALVERO_Opos_Driver.log"},
    };
    // Locations 0 to 6 pick drives C to I; 7, 9 and -1 fall back to C.
    for (auto [location, path] : cases) EXPECT_EQ(LogFilePath(location), path) << location;
}

TEST(Dumps, CommandDumpBreaksAfterEvery16Bytes) {
    std::vector<std::uint8_t> bytes(20);
    // i*13 makes bytes 16 to 19 equal 208, 221, 234 and 247, which give the second line below.
    for (int i = 0; i < 20; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13);
    std::string expected = "SendCmd:len=20=================\n";
    for (int i = 0; i < 16; ++i) {
        char item[8];
        std::snprintf(item, sizeof item, "0x%02X,", bytes[i]);
        expected += item;
    }
    expected += "\n0xD0,0xDD,0xEA,0xF7,";
    EXPECT_EQ(FormatCmdDump(bytes.data(), bytes.size()), expected);
    // Exactly 16 bytes end with the group's newline; none gives the header only.
    EXPECT_EQ(FormatCmdDump(bytes.data(), 16).back(), '\n');
    EXPECT_EQ(FormatCmdDump(nullptr, 0), "SendCmd:len=0=================\n");
}

TEST(Dumps, DataDumpListsEveryUnitOnceWithoutTheTerminator) {
    // Each UTF-16 unit is written as 0x and four hex digits followed by a comma.
    EXPECT_EQ(FormatDataDump(u"A\u4e2d\uffff"),
              "dumpData:len=3=================\n0x0041,0x4E2D,0xFFFF,");
    const std::u16string seventeen(17, u'z');
    const std::string dump = FormatDataDump(seventeen);
    EXPECT_NE(dump.find("0x007A,\n0x007A,"), std::string::npos);
    // The header holds no 'x', so 17 of them mean each unit appears exactly once.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), 'x'), 17);
}

TEST(NumToString, IntegersOfEveryWidthAreDecimal) {
    EXPECT_EQ(NumToString(0), "0");
    EXPECT_EQ(NumToString(-42), "-42");
    EXPECT_EQ(NumToString(static_cast<std::uint8_t>(200)), "200");
    // Byte-sized types come out as numbers, not as characters.
    EXPECT_EQ(NumToString(static_cast<std::int8_t>(-5)), "-5");
    EXPECT_EQ(NumToString(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(NumToString(std::numeric_limits<long long>::min()), "-9223372036854775808");
}

TEST(Errors, HierarchyAndTextsAreKept) {
    try {
        throw OposRegistryError("Error retrieving SOFTWARE\\\\OLEforRetail\\Model");
    } catch (const ZVError& e) {
        EXPECT_STREQ(e.what(), "Error retrieving SOFTWARE\\\\OLEforRetail\\Model");
    }
    // StringError is not a ZVError: the registry steps must not swallow it.
    EXPECT_FALSE((std::is_base_of_v<ZVError, StringError>));
    EXPECT_TRUE((std::is_base_of_v<OposError, OposQueueError>));
    EXPECT_TRUE((std::is_base_of_v<OposError, OposEventError>));
}

}  // namespace
