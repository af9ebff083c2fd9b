// The text rules of the registry layout, as the configuration tool writes
// values and the service objects read them.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/registry_values.h"

namespace {

// A device key is the ServiceOPOS root, then the class and the device name; an empty class or name
// yields an empty path.
TEST(RegistryValues, KeyPathsEndInABackslash) {
    EXPECT_EQ(DeviceKeyPath("POSPrinter", "P1"), "SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\P1\\");
    EXPECT_EQ(DeviceKeyPath("CashDrawer", "Drawer 2"), "SOFTWARE\\OLEforRetail\\ServiceOPOS\\CashDrawer\\Drawer 2\\");
    EXPECT_EQ(DeviceKeyPath("", "P1"), "");
    EXPECT_EQ(DeviceKeyPath("POSPrinter", ""), "");
    EXPECT_EQ(SharedKeyPath(), "SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO\\");
}

// Leading blanks and tabs and one sign are accepted, and reading stops at the first non-digit, so
// 80mm gives 80; the empty text alone gives 0.
TEST(RegistryValues, NumberTexts) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"9600", 9600},   {" 9600", 9600},     {"\t 19200", 19200}, {"", 0},
        {"+5", 5},        {"-1", -1},          {"007", 7},          {"80mm", 80},
        {"2 ", 2},        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(RegistryNumber(c.text), c.value) << '"' << c.text << '"';
}

// Throws when no digit follows the optional blanks and sign, or when the value leaves int range; "
// - 5" fails because a blank follows the sign.
TEST(RegistryValues, TextsWithoutANumberThrowStringToNum) {
    const char* bad[] = {"abc", " ", "-", "+", " - 5", "x9600", "2147483648", "-2147483649",
                         "99999999999999999999999"};
    for (const char* text : bad) {
        try {
            StringToNum(text);
            ADD_FAILURE() << '"' << text << "\" was taken as a number";
        } catch (const StringError& e) {
            EXPECT_STREQ(e.what(), "StringToNum");
        }
    }
    EXPECT_THROW(RegistryNumber("  "), StringError) << "only the empty text is 0";
}

// The data length bounds the text even without a terminating zero, and a null pointer gives an
// empty text.
TEST(RegistryValues, ValueTextStopsAtTheFirstZeroOrTheEndOfTheData) {
    const char withZero[] = {'C', 'O', 'M', '3', '\0', 'x', 'y'};
    EXPECT_EQ(RegistryValueText(withZero, sizeof withZero), "COM3");
    const char unterminated[] = {'L', 'P', 'T', '1'};
    EXPECT_EQ(RegistryValueText(unterminated, sizeof unterminated), "LPT1");
    EXPECT_EQ(RegistryValueText(unterminated, 0), "");
    EXPECT_EQ(RegistryValueText(nullptr, 4), "");
}

// ENet, USB, LPT and COM map to 0 to 3, matched case-sensitively anywhere in the text; with no
// match the previous index is kept, and when two match, the higher index wins.
TEST(RegistryValues, IOTypeSubstringsLaterEntryWins) {
    struct Case {
        const char* text;
        int previous;
        int index;
    } cases[] = {
        {"ENet", 3, 0},      {"USB001", 3, 1},   {"LPT1", 3, 2},     {"COM3", 3, 3},
        {"Bluetooth", 3, 3}, {"Bluetooth", 1, 1}, {"", 0, 0},        {"ENet COM", 3, 3},
        {"USB on LPT", 3, 2}, {"usb", 3, 3},     {"enet", 2, 2},     {"xENetx", 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IOTypeIndex(c.text, c.previous), c.index) << '"' << c.text << '"';
}

}  // namespace
