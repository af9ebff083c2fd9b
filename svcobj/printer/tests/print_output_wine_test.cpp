// Printing text and moving paper as an application does it through a
// Control Object, in front of the virtual printer: the exact bytes of a
// receipt, what a transaction collects and sends, the cutter and the feed,
// raw bytes, output-complete events, the checks of ValidateData, and a
// printer connection that fails while a job goes out.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/printer/config_packet.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;

const wchar_t kPrinter[] = L"ZVPrintOutputNet";
// Nothing listens on this address (it belongs to these tests).
const wchar_t kUnreachablePrinter[] = L"ZVPrintOutputGone";
const wchar_t kUnreachableAddress[] = L"127.0.0.71";
// The printer's PC437 table, by its own number, as cfgtool configures it.
constexpr long kCharacterSet = 0;

constexpr DISPID kPrintNormal = 168, kPrintImmediate = 167, kTransactionPrint = 173, kValidateData = 174,
                 kCutPaper = 162, kMarkFeed = 176;
constexpr long kReceipt = 2;
const std::string ESC = "\x1b";

// Expected bytes, built with the command set's operations by name.
std::string Ops(const std::function<void(EscCmd&)>& build) {
    EscCmd commands;
    build(commands);
    return Hex(std::vector<std::uint8_t>(commands.Data(), commands.Data() + commands.Length()));
}
std::string Text(const std::string& text) { return Hex(std::vector<std::uint8_t>(text.begin(), text.end())); }

// What every print puts in front of its text; the peripheral selection only
// when the text goes out at once.
std::string Prefix(bool sendNow) {
    return Ops([&](EscCmd& c) {
        if (sendNow) c.SelectPeripheral(1);
        c.SetJustification(0);
        c.SetLeftMargin(0, 0);
        c.SetUpsideDown(0);
        c.SelectCharacterMode(kCharacterSet);
        c.SelectCodeTable(kCharacterSet);
        c.SetCharacterSize(0);
        c.SetLineSpacing(30);
    });
}
// The attribute reset each parse starts with (bold and underline off).
std::string Reset() {
    return Ops([](EscCmd& c) {
        c.SetDoubleStrike(0);
        c.SetUnderline(0);
    });
}

// The printer's bytes since the last clear, without the status requests
// (DLE EOT 1, 2 and 4) of the polls and of each print.
std::string Printed() {
    const std::string hex = vprinter::Bytes();
    const std::string poll = "100401100402100404";
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex.compare(i, poll.size(), poll) == 0) {
            i += poll.size();
            continue;
        }
        out.append(hex, i, 2);
        i += 2;
    }
    return out;
}

void WritePrinter(const wchar_t* name, const std::wstring& address) {
    WriteDevice(name, {{L"Model", L"TM80"},
                       {L"CodePage", std::to_wstring(kCharacterSet)},
                       {L"PaperType", L"80"},
                       {L"IOType", L"ENet"},
                       {L"EthIPAddr", address}});
}

// One application holds the printer, claimed and enabled, for the whole suite:
// enabling a network printer takes four seconds.
class PrintOutput : public SuitePrinterTest {
protected:
    static void SetUpTestSuite() {
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
        comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
        WritePrinter(kPrinter, Widen(vprinter::Address()));
        OpenSuite(kPrinter);
    }

    static long PrintNormal(const std::string& bytes) { return app->Method(kPrintNormal, {Arg(kReceipt), Arg::Bytes(bytes)}); }
    static long Transaction(long control) { return app->Method(kTransactionPrint, {Arg(kReceipt), Arg(control)}); }
    // DirectIO with by-reference data and text, as a Control Object passes
    // them; reports what came back in them.
    static long DirectIO(long command, const std::string& bytes, long* data = nullptr, std::wstring* text = nullptr) {
        long value = 7;
        std::wstring wide;
        for (unsigned char c : bytes) wide += static_cast<wchar_t>(c);
        BSTR string = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        VARIANT args[3];
        V_VT(&args[0]) = VT_BYREF | VT_BSTR;
        V_BSTRREF(&args[0]) = &string;
        V_VT(&args[1]) = VT_BYREF | VT_I4;
        V_I4REF(&args[1]) = &value;
        args[2] = PrinterApp::Long(command);
        DISPPARAMS params{args, nullptr, 3, 0};
        VARIANT answer;
        VariantInit(&answer);
        EXPECT_EQ(app->co->Invoke(dispid::DirectIO, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &answer,
                                  nullptr, nullptr),
                  S_OK);
        if (data != nullptr) *data = value;
        if (text != nullptr) *text = std::wstring(string, SysStringLen(string));
        SysFreeString(string);
        return V_VT(&answer) == VT_I4 ? V_I4(&answer) : -12345;
    }
};

TEST_F(PrintOutput, AReceiptWithAttributesPrintsExactly) {
    const std::string receipt = ESC + "|cA" + ESC + "|bC" + ESC + "|2CZEVERE MART" + ESC + "|1C\n" + ESC + "|lA" +
                                ESC + "|uCTea" + ESC + "|!uC      1.50\n" + ESC + "|4CTOTAL 1.50\n" + ESC + "|3lF" +
                                ESC + "|100P";
    EXPECT_EQ(PrintNormal(receipt), 0);
    const std::string expected = Prefix(true) + Reset() + Ops([](EscCmd& c) {
        c.SetJustification(1);
        c.SetDoubleStrike(1);
        c.SetCharacterSize(0x10);
    }) + Text("ZEVERE MART") + Ops([](EscCmd& c) { c.SetCharacterSize(0); }) + Text("\n") +
                                 Ops([](EscCmd& c) {
                                     c.SetJustification(0);
                                     c.SetUnderline(1);
                                 }) +
                                 Text("Tea") + Ops([](EscCmd& c) { c.SetUnderline(0); }) + Text("      1.50\n") +
                                 Ops([](EscCmd& c) { c.SetCharacterSize(0x11); }) + Text("TOTAL 1.50\n") +
                                 Ops([](EscCmd& c) {
                                     c.FeedLines(3);
                                     c.FullCut();
                                 });
    EXPECT_EQ(Printed(), expected);
    EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 201);
}

TEST_F(PrintOutput, TheEmptyDataLineAndTextsThatDecodeToNothingPrintNothing) {
    const std::string blanks40(40, ' '), blanks41(41, ' ');
    struct Case {
        const char* what;
        std::string text;
        long binaryConversion;
        std::string printed;  // empty: nothing at all
    } cases[] = {
        {"bold and 41 blanks", ESC + "|bC" + blanks41 + "\n", 0, ""},
        {"the same in capitals", ESC + "|BC" + blanks41 + "\n", 0, ""},
        {"bold and 40 blanks", ESC + "|bC" + blanks40 + "\n", 0,
         Prefix(true) + Reset() + Ops([](EscCmd& c) { c.SetDoubleStrike(1); }) + Text(blanks40 + "\n")},
        {"odd length under nibble conversion", "123", 1, ""},
        {"nibble pairs", "4142", 1, Prefix(true) + Reset() + Text("AB") + Ops([](EscCmd& c) { c.NewLine(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Put(dispid::BinaryConversion, c.binaryConversion), 0);
        EXPECT_EQ(PrintNormal(c.text), 0);
        EXPECT_EQ(Printed(), c.printed);
    }
    EXPECT_EQ(app->Put(dispid::BinaryConversion, 0), 0);
}

TEST_F(PrintOutput, ATransactionSendsEverythingInOneBufferWhenItEnds) {
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(PrintNormal(ESC + "|bCfirst\n"), 0);
    EXPECT_EQ(PrintNormal("second\n"), 0);
    EXPECT_EQ(Printed(), "") << "collected, not sent";
    EXPECT_EQ(Transaction(12), 0);
    // Each call put its prefix in front of everything collected before it.
    EXPECT_EQ(Printed(), Prefix(false) + Prefix(false) + Reset() + Ops([](EscCmd& c) { c.SetDoubleStrike(1); }) +
                             Text("first\n") + Reset() + Text("second\n") + Ops([](EscCmd& c) {
                                 c.SetEmphasized(0);
                                 c.SetUnderline(0);
                             }));
    EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 201);

    // Ended: the next line goes out at once.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(PrintNormal("third\n"), 0);
    EXPECT_EQ(Printed(), Prefix(true) + Reset() + Text("third\n"));
}

// An application writes each line with its own LF, as UPOS asks; a text
// without one is finished with CR LF, as this driver's callers expect.
TEST_F(PrintOutput, LinesEndOnceWhateverTheDataEndsWith) {
    struct Case {
        const char* what;
        std::string data;
        std::string printed;  // after the prefix and the reset
    } cases[] = {
        {"a line with its LF", ESC + "|cA" + ESC + "|bCSTORE 42\n",
         Ops([](EscCmd& c) {
             c.SetJustification(1);
             c.SetDoubleStrike(1);
         }) + Text("STORE 42\n")},
        {"a line with CR LF", "Bread 1.20\r\n", Text("Bread 1.20\r\n")},
        {"an LF and then a sequence", "Total\n" + ESC + "|1C", Text("Total\n") + Ops([](EscCmd& c) { c.SetCharacterSize(0); })},
        {"a text without a line end", "Item one", Text("Item one") + Ops([](EscCmd& c) { c.NewLine(); })},
        {"two lines, the second open", "a\nb", Text("a\nb") + Ops([](EscCmd& c) { c.NewLine(); })},
        {"a feed alone", ESC + "|2lF", Ops([](EscCmd& c) { c.FeedLines(2); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(PrintNormal(c.data), 0);
        EXPECT_EQ(Printed(), Prefix(true) + Reset() + c.printed);
    }
    // PrintImmediate adds no line end of its own.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kPrintImmediate, {Arg(kReceipt), Arg(L"now")}), 0);
    EXPECT_EQ(Printed(), Prefix(true) + Reset() + Text("now"));
}

TEST_F(PrintOutput, ABadArgumentIsIllegalAndSendsNothing) {
    struct Case {
        const char* what;
        std::function<long()> call;
        const char* logLine;  // the "Error: " line, or null
    } cases[] = {
        {"TransactionPrint(2, 13)", [] { return Transaction(13); }, "TransactionPrint Bad 'Control' parameter."},
        {"TransactionPrint on the journal", [] { return app->Method(kTransactionPrint, {Arg(1), Arg(11)}); },
         "TransactionPrint invalid station"},
        {"PrintNormal on the slip", [] { return app->Method(kPrintNormal, {Arg(4), Arg(L"x")}); },
         "PrintZevere:Invalid Station"},
        {"MarkFeed to the take-up reel", [] { return app->Method(kMarkFeed, {Arg(1)}); },
         "MarkFeed type not supported by printer"},
        {"a negative feed", [] { return PrintNormal("text" + ESC + "|-2lF"); }, "FreeCmd"},
        {"PrintTwoNormal", [] { return app->Call(L"PrintTwoNormal", {Arg(3), Arg(L"a"), Arg(L"b")}); }, nullptr},
        {"BeginInsertion", [] { return app->Call(L"BeginInsertion", {Arg(0)}); }, nullptr},
        {"EndInsertion", [] { return app->Call(L"EndInsertion"); }, nullptr},
        {"BeginRemoval", [] { return app->Call(L"BeginRemoval", {Arg(0)}); }, nullptr},
        {"EndRemoval", [] { return app->Call(L"EndRemoval"); }, nullptr},
        {"ChangePrintSide", [] { return app->Call(L"ChangePrintSide", {Arg(1)}); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 106);
        if (c.logLine != nullptr) {
            comtest::WaitForLog(c.logLine);
            EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter Error: ", c.logLine}));
        }
    }
    EXPECT_EQ(Printed(), "");
}

// A receipt given up with ClearOutput must not come out glued to the next one.
TEST_F(PrintOutput, ClearOutputEndsATransactionAndDropsItsLines) {
    constexpr DISPID kClearOutput = 34;
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(PrintNormal("held\n"), 0);
    EXPECT_EQ(app->Method(kClearOutput), 0);
    EXPECT_EQ(PrintNormal("alone\n"), 0);
    const std::string printed = Printed();
    EXPECT_NE(printed.find(Text("alone\n")), std::string::npos) << "printed at once";
    EXPECT_EQ(printed.find(Text("held")), std::string::npos) << "dropped";
}

TEST_F(PrintOutput, FlagWhenIdleIsToldOnceAndThenResets) {
    const auto idles = [] {
        const auto& seen = app->events.statusUpdates;
        return std::count(seen.begin(), seen.end(), 1001L);
    };
    app->events.statusUpdates.clear();
    EXPECT_EQ(app->Put(dispid::FlagWhenIdle, 1), 0);
    EXPECT_TRUE(Pump(3000, [&] { return idles() >= 1; })) << "idle already: at once";
    EXPECT_EQ(app->Get(dispid::FlagWhenIdle), 0);
    EXPECT_EQ(PrintNormal("more\n"), 0);
    Pump(300);
    EXPECT_EQ(idles(), 1);
}

TEST_F(PrintOutput, ANegativeFeedInATransactionLeavesTheCollectedDataAsItWas) {
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(PrintNormal("kept\n"), 0);
    EXPECT_EQ(PrintNormal("dropped" + ESC + "|-1lF"), 106);
    EXPECT_EQ(Transaction(12), 0);
    EXPECT_EQ(Printed(), Prefix(false) + Reset() + Text("kept\n") + Ops([](EscCmd& c) {
                             c.SetEmphasized(0);
                             c.SetUnderline(0);
                         }));
}

// The cutter is stopped too: a cut refused now must not cut a later receipt.
TEST_F(PrintOutput, AnOpenCoverStopsTextAndTheCutter) {
    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    EXPECT_EQ(PrintNormal("lost?\n"), 114);
    EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 201) << "cover open";
    EXPECT_EQ(app->Method(kPrintImmediate, {Arg(kReceipt), Arg(L"now")}), 114);
    comtest::WaitForLog("<<< PrintZevere device disable");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "<<< PrintZevere device disable"}));
    EXPECT_EQ(app->Method(kCutPaper, {Arg(100)}), 114);
    EXPECT_EQ(Printed(), "") << "nothing but the status requests";
    ASSERT_EQ(vprinter::Control("status cover=0 paper=end"), "OK");
    EXPECT_EQ(PrintNormal("lost?\n"), 114) << "paper end";
    EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 203) << "paper end";
    ASSERT_EQ(vprinter::Control("status paper=ok"), "OK");
    EXPECT_EQ(app->Method(kCutPaper, {Arg(100)}), 0);
    EXPECT_EQ(Printed(), Ops([](EscCmd& c) { c.FullCut(); }));
}

TEST_F(PrintOutput, CutterAndFeed) {
    struct Case {
        long percentage;
        std::string bytes;
    } cuts[] = {{50, Ops([](EscCmd& c) { c.PartialCut(); })},
                {70, Ops([](EscCmd& c) { c.PartialCut(); })},
                {90, Ops([](EscCmd& c) { c.PartialCut(); })},
                {1, Ops([](EscCmd& c) { c.PartialCut(); })},
                {100, Ops([](EscCmd& c) { c.FullCut(); })}};
    for (const Case& c : cuts) {
        SCOPED_TRACE(c.percentage);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Method(kCutPaper, {Arg(c.percentage)}), 0);
        EXPECT_EQ(Printed(), c.bytes);
        EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 201);
    }
    for (long percentage : {0L, -1L, 101L}) {
        SCOPED_TRACE(percentage);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Method(kCutPaper, {Arg(percentage)}), 106);
        EXPECT_EQ(Printed(), "") << "no cut";
    }
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kMarkFeed, {Arg(2)}), 0);
    EXPECT_EQ(Printed(), Ops([](EscCmd& c) { c.FeedBlankLines(4); }));

    // In a transaction both wait for its end.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(app->Method(kMarkFeed, {Arg(2)}), 0);
    EXPECT_EQ(app->Method(kCutPaper, {Arg(50)}), 0);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(Transaction(12), 0);
    EXPECT_EQ(Printed(), Ops([](EscCmd& c) {
                  c.FeedBlankLines(4);
                  c.PartialCut();
                  c.SetEmphasized(0);
                  c.SetUnderline(0);
              }));
}

// An application prints its totals bold only when the printer says it can.
TEST_F(PrintOutput, BoldTotalsAfterReadingCapRecBold) {
    constexpr DISPID kCapRecBold = 69, kCapRecUnderline = 82;
    ASSERT_NE(app->Get(kCapRecBold), 0);
    ASSERT_NE(app->Get(kCapRecUnderline), 0);
    EXPECT_EQ(PrintNormal(ESC + "|bCTOTAL       9.99\n"), 0);
    EXPECT_EQ(Printed(), Prefix(true) + Reset() + Ops([](EscCmd& c) { c.SetDoubleStrike(1); }) + Text("TOTAL       9.99\n"));
}

// An application's Unicode text reaches the paper in the code page of the
// printer table in use: out of the box the configured PC437 table, after
// CharacterSet the table that value selects. A character the table lacks
// prints as the replacement '?', never as another character.
TEST_F(PrintOutput, TextIsConvertedToTheCodePageOfTheTableInUse) {
    constexpr DISPID kCharacterSetList = 101;
    const std::wstring text = L"Caf\u00E9 cr\u00E8me \u00FC \u00F1 \u20AC\n";
    struct Case {
        long characterSet;  // 0: as configured
        int table;
        std::string bytes;
    } cases[] = {
        {0, 0, "Caf\x82 cr\x8Ame \x81 \xA4 ?\n"},
        {437, 0, "Caf\x82 cr\x8Ame \x81 \xA4 ?\n"},
        {850, 2, "Caf\x82 cr\x8Ame \x81 \xA4 ?\n"},
        {858, 19, "Caf\x82 cr\x8Ame \x81 \xA4 \xD5\n"},
        {1252, 16, "Caf\xE9 cr\xE8me \xFC \xF1 \x80\n"},
        {998, 0, "Caf? cr?me ? ? ?\n"},
    };
    const std::string list = app->GetText(kCharacterSetList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characterSet);
        if (c.characterSet != 0 && ("," + list + ",").find("," + std::to_string(c.characterSet) + ",") == std::string::npos) {
            ADD_FAILURE() << "not in CharacterSetList " << list;
            continue;
        }
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        if (c.characterSet != 0) {
            EXPECT_EQ(app->Put(dispid::CharacterSet, c.characterSet), 0);
            EXPECT_EQ(app->Get(dispid::CharacterSet), c.characterSet);
            // The settings frame carries the printer's table number.
            Pump(300);
            EXPECT_NE(vprinter::Bytes().find(Hex(BuildCharacterSetPacket(0, c.table))), std::string::npos);
            ASSERT_EQ(vprinter::Control("clear"), "OK");
        }
        EXPECT_EQ(app->Method(kPrintNormal, {Arg(kReceipt), Arg(text)}), 0);
        const std::string printed = Printed();
        const std::string table = Ops([&](EscCmd& cmd) { cmd.SelectCodeTable(c.table); });
        EXPECT_NE(printed.find(table), std::string::npos) << printed;
        EXPECT_NE(printed.find(Text(c.bytes)), std::string::npos) << printed;
    }
    // A value that selects no table is refused and changes nothing.
    EXPECT_EQ(app->Put(dispid::CharacterSet, 500), 106);
    EXPECT_EQ(app->Get(dispid::CharacterSet), 998);
    EXPECT_EQ(app->Put(dispid::CharacterSet, kCharacterSet), 0);
}

// The end of a receipt as UPOS applications write it: the number of
// ESC|#fP is the cut's percentage, and the paper goes only as far as the
// cutter, not a hundred lines.
TEST_F(PrintOutput, FeedAndCutSequencesBringTheLastLineToTheCutter) {
    struct Case {
        const char* sequence;
        std::string bytes;
    } cases[] = {
        {"|100fP", Ops([](EscCmd& c) { c.FeedToCutterAndCut(false); })},
        {"|fP", Ops([](EscCmd& c) { c.FeedToCutterAndCut(false); })},
        {"|90fP", Ops([](EscCmd& c) { c.FeedToCutterAndCut(true); })},
        {"|sP", Ops([](EscCmd& c) { c.FeedToCutterAndCut(false); })},
        {"|P", Ops([](EscCmd& c) { c.FullCut(); })},
        {"|90P", Ops([](EscCmd& c) { c.PartialCut(); })},
        {"|3lF", Ops([](EscCmd& c) { c.FeedLines(3); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(PrintNormal("Total 9.99\n" + ESC + c.sequence), 0);
        EXPECT_EQ(Printed(), Prefix(true) + Reset() + Text("Total 9.99\n") + c.bytes);
    }
}

TEST_F(PrintOutput, AnotherApplicationsObjectIsRefusedUntilClaimedAndEnabled) {
    PrinterApp other;
    ASSERT_EQ(other.Open(kPrinter), 0);
    EXPECT_EQ(other.Method(kMarkFeed, {Arg(2)}), 103);
    EXPECT_EQ(other.Method(kPrintNormal, {Arg(kReceipt), Arg(L"x")}), 103);
    EXPECT_EQ(other.Call(L"PrintTwoNormal", {Arg(3), Arg(L"a"), Arg(L"b")}), 103);
    // The claim mutex belongs to this thread already, so the claim succeeds.
    ASSERT_EQ(other.Claim(0), 0);
    EXPECT_EQ(other.Method(kMarkFeed, {Arg(2)}), 105);
    EXPECT_EQ(other.Method(kPrintNormal, {Arg(kReceipt), Arg(L"x")}), 105);
    EXPECT_EQ(other.Call(L"PrintTwoNormal", {Arg(3), Arg(L"a"), Arg(L"b")}), 105);
    EXPECT_EQ(other.Method(dispid::Release), 0);
    EXPECT_EQ(other.Method(dispid::Close), 0);
    EXPECT_EQ(Printed(), "");
}

TEST_F(PrintOutput, DirectIOPassesBytesThroughAndLeavesItsArguments) {
    long data = 0;
    std::wstring text;
    EXPECT_EQ(DirectIO(5, ESC + "@", &data, &text), 0);
    EXPECT_EQ(Printed(), "1B40");
    EXPECT_EQ(data, 7);
    EXPECT_EQ(text, L"\x1b@");

    // A successful call leaves the previous outcome in ResultCode.
    EXPECT_EQ(app->Method(kMarkFeed, {Arg(1)}), 106);
    EXPECT_EQ(DirectIO(0, ESC + "@"), 0);
    EXPECT_EQ(app->Get(dispid::ResultCode), 106);

    // Also in a transaction, and whatever it collected goes out in front.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(DirectIO(0, ESC + "@"), 0);
    EXPECT_EQ(Printed(), "1B40");
    EXPECT_EQ(app->Method(kCutPaper, {Arg(100)}), 0);
    EXPECT_EQ(DirectIO(0, ESC + "@"), 0);
    EXPECT_EQ(Printed(), "1B40" + Ops([](EscCmd& c) { c.FullCut(); }) + "1B40");
    EXPECT_EQ(Transaction(12), 0);
}

TEST_F(PrintOutput, OutputCompleteEventsInAsyncModeOnly) {
    EXPECT_EQ(app->Put(dispid::AsyncMode, 1), 0);
    const long before = app->Get(dispid::OutputID);
    EXPECT_EQ(PrintNormal("async\n"), 0);
    EXPECT_EQ(app->Get(dispid::OutputID), before + 1);
    EXPECT_TRUE(Pump(3000, [&] { return !app->events.outputCompletes.empty(); }));
    ASSERT_FALSE(app->events.outputCompletes.empty());
    EXPECT_EQ(app->events.outputCompletes.back(), before + 1);

    // Collected in a transaction: no output yet, so no event.
    EXPECT_EQ(Transaction(11), 0);
    EXPECT_EQ(PrintNormal("held\n"), 0);
    EXPECT_EQ(app->Get(dispid::OutputID), before + 1);
    EXPECT_EQ(Transaction(12), 0);
    EXPECT_EQ(app->Get(dispid::OutputID), before + 2);
    EXPECT_TRUE(Pump(3000, [&] { return app->events.outputCompletes.size() >= 2; }));
    EXPECT_EQ(app->events.outputCompletes.back(), before + 2);

    EXPECT_EQ(app->Put(dispid::AsyncMode, 0), 0);
    const size_t events = app->events.outputCompletes.size();
    EXPECT_EQ(PrintNormal("sync\n"), 0);
    EXPECT_EQ(app->Get(dispid::OutputID), before + 2);
    Pump(600);
    EXPECT_EQ(app->events.outputCompletes.size(), events);
}

// A FreezeEvents cycle with AsyncMode off recomputes the delivered types
// without output-complete events; AsyncMode set afterwards must bring them
// back, or an application waits for its OutputCompleteEvent forever.
TEST_F(PrintOutput, AsyncModeSetAfterAFreezeCycleDeliversOutputComplete) {
    ASSERT_EQ(app->Put(dispid::AsyncMode, 0), 0);
    EXPECT_EQ(app->Put(dispid::FreezeEvents, 1), 0);
    EXPECT_EQ(app->Put(dispid::FreezeEvents, 0), 0);
    EXPECT_EQ(app->Put(dispid::AsyncMode, 1), 0);
    const size_t events = app->events.outputCompletes.size();
    EXPECT_EQ(PrintNormal("after the thaw\n"), 0);
    const long id = app->Get(dispid::OutputID);
    EXPECT_TRUE(Pump(3000, [&] { return app->events.outputCompletes.size() > events; }));
    EXPECT_EQ(app->events.outputCompletes.size(), events + 1);
    if (app->events.outputCompletes.size() > events) {
        EXPECT_EQ(app->events.outputCompletes.back(), id);
    }
    EXPECT_EQ(app->Put(dispid::AsyncMode, 0), 0);
}

TEST_F(PrintOutput, ValidateDataChecksEverySequenceAndPrintsNothing) {
    struct Case {
        std::string data;
        long rc;
    } cases[] = {
        {"plain text", 0},
        {ESC + "|cA" + ESC + "|1C" + ESC + "|bC" + ESC + "|2uC" + ESC + "|100P" + ESC + "|3lF", 0},
        {ESC + "|tL", 111},
        {ESC + "|3R", 111},
        {ESC + "|P" + ESC + "|fP" + ESC + "|90P", 0},
        {ESC + "|0P", 106},
        {"a" + ESC + "x", 0},
        {"a" + ESC, 111},
        {ESC + "|9hC", 106},
        {ESC + "|3uC", 106},
        {ESC + "|101P", 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.data));
        EXPECT_EQ(app->Method(kValidateData, {Arg(kReceipt), Arg::Bytes(c.data)}), c.rc);
    }
    EXPECT_EQ(app->Method(kValidateData, {Arg(1), Arg(L"x")}), 106) << "journal";
    EXPECT_EQ(Printed(), "");
}

// A unit feed is judged in the MapMode of the call, not in the one the last
// print left with the parser: 100000 units are 8000 dots in 0.01 mm and
// beyond the printer's longest feed in dots.
TEST_F(PrintOutput, ValidateDataJudgesAUnitFeedInTheCurrentMapMode) {
    const std::string feed = ESC + "|100000uF";
    struct Step {
        long mapModeOfLastPrint;
        long mapMode;
        long rc;
    } steps[] = {{1, 4, 0}, {4, 1, 106}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mapMode);
        ASSERT_EQ(app->Put(dispid::MapMode, s.mapModeOfLastPrint), 0);
        ASSERT_EQ(PrintNormal("x\n"), 0);
        ASSERT_EQ(app->Put(dispid::MapMode, s.mapMode), 0);
        EXPECT_EQ(app->Method(kValidateData, {Arg(kReceipt), Arg::Bytes(feed)}), s.rc);
    }
    EXPECT_EQ(app->Put(dispid::MapMode, 1), 0);
}

TEST_F(PrintOutput, PrintImmediateSendsWithoutALineEnd) {
    EXPECT_EQ(app->Method(kPrintImmediate, {Arg(kReceipt), Arg::Bytes(ESC + "|bCNOW")}), 0);
    EXPECT_EQ(Printed(), Prefix(true) + Reset() + Ops([](EscCmd& c) { c.SetDoubleStrike(1); }) + Text("NOW"));
    EXPECT_EQ(app->Get(dispid::ResultCodeExtended), 201);
    EXPECT_EQ(app->Method(kPrintImmediate, {Arg(1), Arg(L"x")}), 106) << "journal";
}

// A printer whose address does not answer: every send fails. (Over TCP a
// printer that closes a live connection is not noticed by a small send, so
// the connection itself fails here.) Its own objects, after the suite above
// has let its printer go.
TEST(PrintOutputUnreachable, AFailedSendIsReportedAndARetryPrintsOnce) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        WritePrinter(kUnreachablePrinter, kUnreachableAddress);
        PrinterApp gone;
        ASSERT_EQ(gone.Open(kUnreachablePrinter), 0);
        EXPECT_EQ(gone.Claim(0), 0) << "the claim is the application's, whether the printer answers or not";
        // The cut asks the printer first and finds nobody; DirectIO sends
        // without asking, and its send fails.
        EXPECT_EQ(gone.Method(kCutPaper, {Arg(100)}), 107);
        EXPECT_EQ(gone.Get(dispid::ResultCode), 107);
        EXPECT_EQ(gone.Call(L"DirectIO", {Arg(0), Arg(0), Arg::Bytes(ESC + "@")}), 111);
        comtest::WaitForLog("Error: DirectIO: send failed, transport code ");
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter Error: DirectIO: send failed, transport code "}));
        EXPECT_EQ(gone.Get(dispid::ResultCode), 111) << "DirectIO reports a failure in ResultCode too";

        // Each printer has its own channel: another object that reaches its
        // printer does not carry the gone printer's cut there.
        PrinterApp other;
        ASSERT_EQ(other.Open(kPrinter), 0);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        ASSERT_EQ(other.Claim(0), 0);
        EXPECT_EQ(gone.Method(kCutPaper, {Arg(100)}), 107);
        EXPECT_EQ(other.Method(kCutPaper, {Arg(100)}), 0);
        EXPECT_EQ(Printed(), Ops([](EscCmd& c) { c.FullCut(); })) << "the other printer's cut, once";
        EXPECT_EQ(other.Method(dispid::Close), 0);
        EXPECT_EQ(gone.Method(dispid::Close), 0);
    }
    CoUninitialize();
}

}  // namespace
