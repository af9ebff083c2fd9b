// sotest driven through its own dialogs as an installer would use it, under
// Wine on a private X display, with the stand-in Control Objects, our
// service objects and the virtual printer: what the page shows and what the
// printer receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "sotest/tests/sotest_program.h"
#include "tests/support/vprinter_control.h"

namespace {

const std::wstring kOpos = L"SOFTWARE\\OLEforRetail\\ServiceOPOS\\";
using namespace std::string_literals;

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string Hex(const std::string& bytes) {
    std::string hex;
    char item[3];
    for (unsigned char b : bytes) {
        std::snprintf(item, sizeof item, "%02X", b);
        hex += item;
    }
    return hex;
}

bool Received(const std::string& bytes) { return vprinter::Bytes().find(Hex(bytes)) != std::string::npos; }

void WriteEntry(const std::wstring& path, std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
    for (const auto& [name, text] : values) comtest::WriteValue(HKEY_LOCAL_MACHINE, path, name, text);
}

std::wstring ProgramPath() { return comtest::ProgramDir() + L"..\\dist\\sotest.exe"; }

using driver::Checked;
using driver::Enabled;
using driver::Eventually;

class Sotest : public driver::Sotest {
public:
    Sotest() : driver::Sotest(ProgramPath()) {}
};

// A 16x16 1-bit picture with a black square.
std::string SquareBmp() {
    std::string bmp(62 + 16 * 4, '\0');
    auto put32 = [&](std::size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<unsigned>(bmp.size()));
    put32(10, 62);
    put32(14, 40);
    put32(18, 16);
    put32(22, 16);
    bmp[26] = 1;
    bmp[28] = 1;
    put32(46, 2);
    put32(58, 0x00FFFFFF);  // colour 1 white, colour 0 black
    for (int row = 0; row < 16; ++row)
        bmp[62 + row * 4] = bmp[62 + row * 4 + 1] = static_cast<char>((row >= 4 && row < 12) ? 0xF0 : 0xFF);
    return bmp;
}

// A file beside the test program; its path.
std::wstring WriteTestFile(const std::wstring& name, const std::string& bytes) {
    const std::wstring path = comtest::ProgramDir() + name;
    if (FILE* out = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    return path;
}

class SotestDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"svcobj.dll"), 0);
        ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"standin_co.dll"), 0);
        const std::wstring address = Widen(vprinter::Address());
        WriteEntry(kOpos + L"POSPrinter\\SoNet", {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"ENet"},
                                                  {L"Model", L"80"}, {L"EthIPAddr", address},
                                                  {L"PaperType", L"0"}, {L"CodePage", L"0"}});
        // Ours, but its service cannot open it (no Model).
        WriteEntry(kOpos + L"POSPrinter\\SoNoModel", {{nullptr, L"TALVERO.Opos.Printer"}, {L"IOType", L"ENet"},
                                                     {L"EthIPAddr", address}});
        // Listed only when the service object is ours, spelled exactly.
        WriteEntry(kOpos + L"POSPrinter\\SoOtherVendor", {{nullptr, L"Other.Opos.Printer"}});
        WriteEntry(kOpos + L"POSPrinter\\SoCaseDiffers", {{nullptr, L"TALVERO.OPOS.Printer"}});
        WriteEntry(kOpos + L"CashDrawer\\SoDrawer", {{nullptr, L"TALVERO.OPOS.CashDrawer"}, {L"Uses", L"SoNet"},
                                                     {L"ConnectPin", L"5"}, {L"PulseOffTime", L"300"},
                                                     {L"PulseOnTime", L"30"}});
        WriteEntry(kOpos + L"CashDrawer\\SoDrawerOfNoPrinter",
                   {{nullptr, L"TALVERO.OPOS.CashDrawer"}, {L"Uses", L"SoNoSuchPrinter"}, {L"ConnectPin", L"5"}});
    }
    void SetUp() override {
        vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0");
        vprinter::Control("clear");
    }
};

}  // namespace

TEST_F(SotestDialogs, PageStartsClosedWithOurPrintersOnly) {
    Sotest program;
    ASSERT_TRUE(program.Started());
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(driver::Items(page, IDC_PRN_LDN), (std::vector<std::wstring>{L"SoNet", L"SoNoModel"}));
    EXPECT_EQ(driver::Selected(page, IDC_PRN_CODE_PAGE), L"CP437 [U.S.A., Standard Europe]");
    EXPECT_EQ(driver::Items(page, IDC_PRN_CODE_PAGE).size(), 50u);
    EXPECT_EQ(driver::Selected(page, IDC_PRN_SYMBOLOGY), L"UPCA");
    EXPECT_EQ(driver::Selected(page, IDC_PRN_ROTATION), L"");
    EXPECT_TRUE(Enabled(page, IDC_PRN_OPEN));
    for (int id : {IDC_PRN_CLAIM, IDC_PRN_CLOSE, IDC_PRN_RELEASE, IDC_PRN_DEVICE_ENABLE, IDC_PRN_PROPERTIES,
                   IDC_PRN_PRINT_NORMAL, IDC_PRN_PRINT_RECEIPT, IDC_PRN_END_TRANSACTION})
        EXPECT_FALSE(Enabled(page, id)) << id;
    // Enter never presses a button or closes the window.
    SendMessageW(program.Main(), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(GetDlgItem(page, IDC_PRN_OPEN), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(driver::NoMessageBox(program.Id()));
    EXPECT_TRUE(IsWindowVisible(program.Main()));

    // A failed Open shows Open's own result (the service's 403, a broken
    // entry), not the control's ResultCode 101, and the page stays closed.
    ASSERT_TRUE(driver::Select(page, IDC_PRN_LDN, L"SoNoModel"));
    EXPECT_EQ(program.Run(IDC_PRN_OPEN), L"ErrorCode(403)");
    EXPECT_TRUE(Enabled(page, IDC_PRN_OPEN));
    EXPECT_FALSE(Enabled(page, IDC_PRN_CLAIM));
}

TEST_F(SotestDialogs, OpenClaimEnableThenEachPrintButtonReachesThePrinter) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    EXPECT_FALSE(Enabled(page, IDC_PRN_OPEN));
    EXPECT_TRUE(Enabled(page, IDC_PRN_RELEASE));
    EXPECT_TRUE(Checked(page, IDC_PRN_DEVICE_ENABLE));
    EXPECT_FALSE(Enabled(page, IDC_PRN_END_TRANSACTION));

    // Plain text: bold and underline off, left, normal size, font A.
    vprinter::Control("clear");
    driver::Type(page, IDC_PRN_TEXT, L"abc");
    EXPECT_EQ(program.Run(IDC_PRN_PRINT_NORMAL), L"PrintZevere:Success");
    EXPECT_TRUE(Received("\x1BG\0\x1B-\0\x1B" "a\0\x1D!\0\x1BM\0" "abc\n"s));

    // Bold, double high and wide, centred, font B.
    vprinter::Control("clear");
    driver::Click(page, IDC_PRN_BOLD);
    ASSERT_TRUE(driver::Select(page, IDC_PRN_CHAR_SIZE, L"DoubleHighAndWide"));
    ASSERT_TRUE(driver::Select(page, IDC_PRN_ALIGNMENT, L"Center"));
    ASSERT_TRUE(driver::Select(page, IDC_PRN_FONT, L"Font B"));
    EXPECT_EQ(program.Run(IDC_PRN_PRINT_IMMEDIATE), L"PrintImmediate:Success");
    EXPECT_TRUE(Received("\x1BG\x01\x1B-\0\x1B" "a\x01\x1D!\x11\x1BM\x01" "abc\n"s));
    driver::Click(page, IDC_PRN_BOLD);
    driver::Select(page, IDC_PRN_CHAR_SIZE, L"SignalHighAndWide");
    driver::Select(page, IDC_PRN_ALIGNMENT, L"Left");
    driver::Select(page, IDC_PRN_FONT, L"Font A");

    // An empty text is refused before any call.
    driver::Type(page, IDC_PRN_TEXT, L"");
    auto empty = program.Press(page, IDC_PRN_PRINT_NORMAL);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, L"The input text cann't be empty");
    EXPECT_EQ(empty->caption, L"Info");

    // A UPC-A barcode, text below.
    vprinter::Control("clear");
    driver::Type(page, IDC_PRN_TEXT, L"123456789012");
    driver::Type(page, IDC_PRN_BARCODE_HEIGHT, L"80");
    driver::Type(page, IDC_PRN_BARCODE_WIDTH, L"300");
    driver::Select(page, IDC_PRN_BARCODE_TEXT_POSITION, L"Below");
    EXPECT_EQ(program.Run(IDC_PRN_PRINT_BARCODE), L"PrintBarCode:Success");
    EXPECT_TRUE(Received("\x1Dk\x41\x0C" "123456789012"));  // GS k, UPC-A, 12 digits

    // Sideways printing takes the receipt and DirectIO away until Zevere.
    driver::Select(page, IDC_PRN_ROTATION, L"Left90");
    EXPECT_EQ(program.Run(IDC_PRN_ROTATE_PRINT), L"Rotate Left90:Success");
    EXPECT_FALSE(Enabled(page, IDC_PRN_PRINT_RECEIPT));
    EXPECT_FALSE(Enabled(page, IDC_PRN_PAGE_MODE_PRINT));
    driver::Select(page, IDC_PRN_ROTATION, L"Zevere");
    EXPECT_EQ(program.Run(IDC_PRN_ROTATE_PRINT), L"Rotate Zevere:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_PRINT_RECEIPT));

    // Page mode in and out.
    vprinter::Control("clear");
    auto noMode = program.Press(page, IDC_PRN_PAGE_MODE_PRINT);
    ASSERT_TRUE(noMode);
    EXPECT_EQ(noMode->text, L"Please Select Page Mode Type");
    driver::Select(page, IDC_PRN_PAGE_MODE, L"PM_PAGE_MODE");
    EXPECT_EQ(program.Run(IDC_PRN_PAGE_MODE_PRINT), L"Enter PageMode:Success");
    EXPECT_FALSE(Enabled(page, IDC_PRN_ROTATE_PRINT));
    driver::Select(page, IDC_PRN_PAGE_MODE, L"PM_ZEVERE");
    EXPECT_EQ(program.Run(IDC_PRN_PAGE_MODE_PRINT), L"Page Mode Print And Exit:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_ROTATE_PRINT));

    // A transaction swaps Begin and End and holds back what cannot join it.
    EXPECT_EQ(program.Run(IDC_PRN_BEGIN_TRANSACTION), L"BeginTransation:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_END_TRANSACTION));
    EXPECT_FALSE(Enabled(page, IDC_PRN_DIRECT_IO));
    EXPECT_EQ(program.Run(IDC_PRN_END_TRANSACTION), L"EndTransation:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_DIRECT_IO));

    // DirectIO's command reaches the printer unchanged, then its centred line.
    vprinter::Control("clear");
    EXPECT_EQ(program.Run(IDC_PRN_DIRECT_IO), L"Direct IO:Success");
    EXPECT_TRUE(Received("\x1B" "a\x01"));
    EXPECT_TRUE(Received("DirectIO Test"));

    // CheckHealth shows the service's own text and prints it.
    const std::wstring health = program.Run(IDC_PRN_CHECK_HEALTH);
    EXPECT_FALSE(health.empty());
    EXPECT_EQ(health.find(L"ErrorCode("), std::wstring::npos) << health;

    EXPECT_EQ(program.Run(IDC_PRN_MARK_FEED).empty(), false);
    EXPECT_EQ(program.Run(IDC_PRN_CUT_PAPER), L"CutPaper:Success");

    // Disabled, the timer takes the print controls away; released, a print
    // fails with the result text.
    EXPECT_EQ(program.Run(IDC_PRN_DEVICE_ENABLE), L"Device Enable:Success");
    EXPECT_FALSE(Checked(page, IDC_PRN_DEVICE_ENABLE));
    EXPECT_TRUE(Eventually([&] { return !Enabled(page, IDC_PRN_PRINT_NORMAL); }));
    EXPECT_EQ(program.Run(IDC_PRN_RELEASE), L"Release:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_CLAIM));
    driver::Type(page, IDC_PRN_TEXT, L"not claimed");
    EnableWindow(GetDlgItem(page, IDC_PRN_PRINT_NORMAL), TRUE);  // as a person could not, to see the failure
    const std::wstring failed = program.Run(IDC_PRN_PRINT_NORMAL);
    EXPECT_EQ(failed.rfind(L"ErrorCode(", 0), 0u) << failed;
    // Guarded buttons do nothing at all while the device is disabled.
    EnableWindow(GetDlgItem(page, IDC_PRN_CUT_PAPER), TRUE);
    EXPECT_EQ(program.Run(IDC_PRN_CUT_PAPER), L"");

    EXPECT_EQ(program.Run(IDC_PRN_CLOSE), L"Close:Success");
    EXPECT_TRUE(Enabled(page, IDC_PRN_OPEN));
    EXPECT_FALSE(Enabled(page, IDC_PRN_CLOSE));
    EXPECT_FALSE(Enabled(page, IDC_PRN_PRINT_NORMAL));
}

TEST_F(SotestDialogs, CodePageSetWritesCharacterSetAndConvertsLaterText) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    struct Case {
        const wchar_t* name;
        std::string characterSet;  // ESC t n
        std::string expected;      // the bytes of "é" on the paper
    };
    const Case cases[] = {
        {L"CP1252 [Latin I]", "\x1Bt\x10", "\xE9"},
        {L"CP850 [Multilingual]", "\x1Bt\x02", "\x82"},
        {L"a name not in the list", "\x1Bt\0"s, "\x82"},  // code 0: CP437, where é is 0x82 as well
    };
    for (const Case& c : cases) {
        vprinter::Control("clear");
        driver::Type(page, IDC_PRN_CODE_PAGE, c.name);
        EXPECT_EQ(program.Run(IDC_PRN_SET_CODE_PAGE), L"SetCodePage: Success") << c.name;
        driver::Type(page, IDC_PRN_TEXT, L"caf\u00E9");
        EXPECT_EQ(program.Run(IDC_PRN_PRINT_NORMAL), L"PrintZevere:Success");
        EXPECT_TRUE(Received(c.characterSet)) << c.name;
        EXPECT_TRUE(Received("caf" + c.expected + "\n")) << c.name;
    }
    // A text far longer than 259 bytes is printed whole.
    vprinter::Control("clear");
    const std::wstring longText(600, L'x');
    driver::Type(page, IDC_PRN_TEXT, longText + L"END");
    EXPECT_EQ(program.Run(IDC_PRN_PRINT_NORMAL), L"PrintZevere:Success");
    EXPECT_TRUE(Received("xxxxEND\n"));
}

TEST_F(SotestDialogs, StatusEventsCheckTheBoxesWhichOnlyDisplay) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    vprinter::Control("status cover=1");
    EXPECT_TRUE(Eventually([&] { return Checked(page, IDC_PRN_COVER_OPEN); }));
    driver::Click(page, IDC_PRN_COVER_OPEN);
    EXPECT_TRUE(Checked(page, IDC_PRN_COVER_OPEN));
    vprinter::Control("status cover=0");
    EXPECT_TRUE(Eventually([&] { return !Checked(page, IDC_PRN_COVER_OPEN); }));
    vprinter::Control("status paper=end");
    EXPECT_TRUE(Eventually([&] { return Checked(page, IDC_PRN_PAPER_OUT); }));
    EXPECT_FALSE(Checked(page, IDC_PRN_PAPER_NEAR_EMPTY));
    vprinter::Control("status paper=ok");
    EXPECT_TRUE(Eventually([&] { return !Checked(page, IDC_PRN_PAPER_OUT); }));
}

TEST_F(SotestDialogs, SampleReceiptIsPrintedInOneTransaction) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    vprinter::Control("clear");
    EXPECT_EQ(program.PrintReceipt(), nullptr);
    EXPECT_EQ(program.Output(), L"Print Receipt:Success");
    const std::string hex = vprinter::Bytes();
    EXPECT_NE(hex.find(Hex("Receipt")), std::string::npos);
    EXPECT_NE(hex.find(Hex("$41.80")), std::string::npos);
    EXPECT_NE(hex.find(Hex("123456789012")), std::string::npos);
    // Kept for the picture: the tier renders what the printer received.
    if (const char* shots = std::getenv("ZV_SHOTS")) {
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const std::string path = std::string("Z:") + shots + "\\sample_receipt.escpos";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}

// How often a text reached the printer.
std::size_t TimesReceived(const std::string& bytes) {
    const std::string hex = vprinter::Bytes();
    const std::string wanted = Hex(bytes);
    std::size_t times = 0;
    for (std::size_t at = hex.find(wanted); at != std::string::npos; at = hex.find(wanted, at + wanted.size()))
        if (at % 2 == 0) ++times;
    return times;
}

// When the receipt's barcode is refused the page asks Abort, Retry or
// Ignore. Our service only collects the barcode inside the receipt's
// transaction, so no printer fault reaches that call: the stand-in Control
// Object plays a service that refuses it (offline) as often as asked.
TEST_F(SotestDialogs, RefusedSampleReceiptAsksAbortRetryIgnore) {
    struct Case {
        const wchar_t* refusals;
        std::vector<int> answers;
        std::size_t receipts;  // times the receipt's heading reached the paper
        bool barcode;
        bool cut;
    };
    const Case cases[] = {
        // Each Retry throws the pass away and prints it again, the date line included.
        {L"PrintBarCode 2", {IDRETRY, IDRETRY}, 1, true, true},
        // Ignore keeps what the pass collected; the refused barcode is missing.
        {L"PrintBarCode 1", {IDIGNORE}, 1, false, true},
        // Abort throws everything away: nothing is printed, not even the cut.
        {L"PrintBarCode 1", {IDABORT}, 0, false, false},
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableW(L"ZV_STANDIN_REFUSE", c.refusals);
        Sotest program;
        SetEnvironmentVariableW(L"ZV_STANDIN_REFUSE", nullptr);
        ASSERT_NE(program.Main(), nullptr);
        ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
        vprinter::Control("clear");
        HWND box = program.PrintReceipt();
        for (int answer : c.answers) {
            ASSERT_NE(box, nullptr) << c.refusals << " " << answer << ": " << program.Output();
            EXPECT_EQ(driver::TextOf(GetDlgItem(box, 0xFFFF)), L"Fails to output to a printer.\n\nRetry?");
            EXPECT_EQ(driver::TextOf(box), L"Info");
            driver::PostClick(box, answer);
            Eventually([&] { return !IsWindow(box); });
            box = program.ReceiptGoesOn();
        }
        EXPECT_EQ(box, nullptr) << c.refusals;
        EXPECT_TRUE(Eventually([&] { return !program.Output().empty(); }, 30000)) << c.refusals;
        // (Ignore and Abort end with it too: the page reports the call that ends the transaction.)
        EXPECT_EQ(program.Output(), L"Print Receipt:Success") << c.refusals;
        EXPECT_EQ(TimesReceived("Receipt"), c.receipts) << c.refusals;
        EXPECT_EQ(Received("123456789012"), c.barcode) << c.refusals;
        EXPECT_EQ(Received("\x1Bi"), c.cut) << c.refusals;
    }
}

// The wait for the printer to go idle after the receipt is bounded: a
// printer that stays busy ends the receipt with a warning instead of a
// frozen program, and the transaction is still ended.
TEST_F(SotestDialogs, SampleReceiptEndsWithAWarningWhenThePrinterStaysBusy) {
    SetEnvironmentVariableW(L"ZV_STANDIN_STATE", L"3");  // OPOS_S_BUSY
    Sotest program;
    SetEnvironmentVariableW(L"ZV_STANDIN_STATE", nullptr);
    ASSERT_NE(program.Main(), nullptr);
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    vprinter::Control("clear");
    HWND box = program.PrintReceipt(120000);
    ASSERT_NE(box, nullptr) << program.Output();
    EXPECT_EQ(driver::TextOf(GetDlgItem(box, 0xFFFF)), L"The printer stayed busy: the receipt may not be complete.");
    EXPECT_EQ(driver::TextOf(box), L"Info");
    driver::PostClick(box, IDOK);
    Eventually([&] { return !IsWindow(box); });
    EXPECT_EQ(program.ReceiptGoesOn(), nullptr);
    EXPECT_EQ(program.Output(), L"Print Receipt:Success");
    EXPECT_EQ(TimesReceived("Receipt"), 1u);
    EXPECT_TRUE(Received("\x1Bi"));
}

// Open with no LDN chosen asks for one, in the system's language (the
// sotest_dialogs_zh run is a Simplified Chinese system, by LANG).
TEST_F(SotestDialogs, OpenWithNoDeviceSelectedAsksForOne) {
    const char* lang = std::getenv("LANG");
    const bool chinese = lang != nullptr && std::string(lang).rfind("zh_CN", 0) == 0;
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    struct Case {
        int tab;
        int ldn;
        int open;
        const wchar_t* english;
        const wchar_t* chinese;
    };
    const Case cases[] = {
        {0, IDC_PRN_LDN, IDC_PRN_OPEN, L"Please Select Printer!", L"请选择打印机"},
        {1, IDC_DRW_LDN, IDC_DRW_OPEN, L"Please Select Cash Drawer!", L"请选择钱箱"},
    };
    for (const Case& c : cases) {
        program.ShowTab(c.tab);
        HWND page = c.tab == 0 ? program.PrinterPage() : program.DrawerPage();
        SendMessageW(GetDlgItem(page, c.ldn), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        auto box = program.Press(page, c.open);
        ASSERT_TRUE(box) << c.english;
        EXPECT_EQ(box->text, chinese ? c.chinese : c.english);
        EXPECT_EQ(box->caption, L"sotest");
        EXPECT_TRUE(Enabled(page, c.open)) << c.english;
    }
}

TEST_F(SotestDialogs, DrawerPageOpensTheDrawerAndFollowsItsSensor) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    program.ShowTab(1);
    HWND page = program.DrawerPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(driver::Items(page, IDC_DRW_LDN), (std::vector<std::wstring>{L"SoDrawer", L"SoDrawerOfNoPrinter"}));
    EXPECT_FALSE(Enabled(page, IDC_DRW_CLAIM));

    // An entry whose service cannot work: Open's own result, in hexadecimal.
    ASSERT_TRUE(driver::Select(page, IDC_DRW_LDN, L"SoDrawerOfNoPrinter"));
    auto failed = program.Press(page, IDC_DRW_OPEN);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->text.rfind(L"This device has not been registered, or can't use.0x", 0), 0u) << failed->text;
    EXPECT_NE(failed->text, L"This device has not been registered, or can't use.0x65");  // not "closed"
    EXPECT_EQ(failed->caption, L"sotest");
    EXPECT_TRUE(Enabled(page, IDC_DRW_OPEN));

    ASSERT_TRUE(driver::Select(page, IDC_DRW_LDN, L"SoDrawer"));
    driver::Click(page, IDC_DRW_OPEN);
    EXPECT_TRUE(driver::NoMessageBox(program.Id()));
    ASSERT_TRUE(Enabled(page, IDC_DRW_CLAIM));
    driver::Click(page, IDC_DRW_CLAIM);
    EXPECT_TRUE(Enabled(page, IDC_DRW_RELEASE));
    driver::Click(page, IDC_DRW_DEVICE_ENABLE);
    EXPECT_TRUE(Checked(page, IDC_DRW_DEVICE_ENABLE));
    ASSERT_TRUE(Eventually([&] { return Enabled(page, IDC_DRW_OPEN_DRAWER); }));

    vprinter::Control("clear");
    driver::Click(page, IDC_DRW_OPEN_DRAWER);
    EXPECT_TRUE(driver::NoMessageBox(program.Id()));
    EXPECT_TRUE(Received("\x1Bp"));  // the kick
    vprinter::Control("status drawer=1");
    EXPECT_TRUE(Eventually([&] { return Checked(page, IDC_DRW_DRAWER_OPEN); }));
    driver::Click(page, IDC_DRW_DRAWER_OPEN);
    EXPECT_TRUE(Checked(page, IDC_DRW_DRAWER_OPEN));
    vprinter::Control("status drawer=0");
    EXPECT_TRUE(Eventually([&] { return !Checked(page, IDC_DRW_DRAWER_OPEN); }));

    // Disabled again: the next tick takes Open Drawer away.
    driver::Click(page, IDC_DRW_DEVICE_ENABLE);
    EXPECT_FALSE(Checked(page, IDC_DRW_DEVICE_ENABLE));
    EXPECT_TRUE(Eventually([&] { return !Enabled(page, IDC_DRW_OPEN_DRAWER); }));
    driver::Click(page, IDC_DRW_CLOSE);
    EXPECT_TRUE(Enabled(page, IDC_DRW_OPEN));
}

TEST_F(SotestDialogs, PropertyDialogsReadAndWriteTheControl) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));

    driver::PostClick(page, IDC_PRN_PROPERTIES);
    HWND properties = program.Dialog(L"Properties");
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(driver::Text(properties, 1094), L"True");  // CapRecPresent
    EXPECT_EQ(driver::Text(properties, 1089), L"True");  // CapRecLeft90
    driver::Click(properties, IDCANCEL);

    driver::PostClick(page, IDC_PRN_PAGE_MODE_PROPERTIES);
    HWND pageMode = program.Dialog(L"PageModeProperties");
    ASSERT_NE(pageMode, nullptr);
    driver::Type(pageMode, IDC_PM_X, L"0");
    driver::Type(pageMode, IDC_PM_Y, L"0");
    driver::Type(pageMode, IDC_PM_WIDTH, L"400");
    driver::Type(pageMode, IDC_PM_HEIGHT, L"300");
    driver::Select(pageMode, IDC_PM_DIRECTION, L"LeftToRight");
    auto set = program.Press(pageMode, IDC_PM_SETTING);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->text, L"Set Success.");
    EXPECT_EQ(set->caption, L"Info");
    ASSERT_TRUE(Eventually([&] { return !IsWindow(pageMode); }));
    // Read back when the dialog opens again.
    driver::PostClick(page, IDC_PRN_PAGE_MODE_PROPERTIES);
    pageMode = program.Dialog(L"PageModeProperties");
    ASSERT_NE(pageMode, nullptr);
    EXPECT_EQ(driver::Text(pageMode, IDC_PM_WIDTH), L"400");
    EXPECT_EQ(driver::Text(pageMode, IDC_PM_HEIGHT), L"300");
    PostMessageW(pageMode, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(pageMode); }));
}

TEST_F(SotestDialogs, BitmapDialogStoresPrintsAndSendsABmpFile) {
    const std::wstring file = WriteTestFile(L"sotest_square.bmp", SquareBmp());
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    driver::PostClick(page, IDC_PRN_BITMAP_PROCESS);
    HWND dialog = program.Dialog(L"Bitmap Process");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(driver::Selected(dialog, IDC_BMP_INDEX), L"1");
    EXPECT_EQ(driver::Selected(dialog, IDC_BMP_ALIGNMENT), L"BM_LEFT");
    EXPECT_EQ(driver::Text(dialog, IDC_BMP_WIDTH), L"192");  // a third of 576 dots

    auto noFile = program.Press(dialog, IDC_BMP_SET_BITMAP);
    ASSERT_TRUE(noFile);
    EXPECT_EQ(noFile->text, L"Please Select File,The file name can't be empty");

    driver::Type(dialog, IDC_BMP_FILE_NAME, file);
    driver::Type(dialog, IDC_BMP_WIDTH, L"64");
    driver::Select(dialog, IDC_BMP_INDEX, L"3");
    driver::PostClick(dialog, IDC_BMP_SET_BITMAP);
    EXPECT_TRUE(driver::NoMessageBox(program.Id(), 1000));
    vprinter::Control("clear");
    driver::PostClick(dialog, IDC_BMP_PRINT_SET_BITMAP);
    EXPECT_TRUE(driver::NoMessageBox(program.Id(), 1000));
    EXPECT_TRUE(Received("Call Set Bitmap Index num 3\n"));
    EXPECT_TRUE(Eventually([] { return vprinter::Bytes().size() > 2 * 40; }));

    for (int button : {IDC_BMP_PRINT_BITMAP, IDC_BMP_PRINT_MEMORY_BITMAP}) {
        vprinter::Control("clear");
        driver::PostClick(dialog, button);
        EXPECT_TRUE(driver::NoMessageBox(program.Id(), 1000)) << button;
        EXPECT_TRUE(Eventually([] { return vprinter::Bytes().size() > 2 * 40; })) << button;
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

// Print Memery Bitmap sends the file as nibble text; BinaryConversion is
// none again afterwards, whether the picture printed or was refused, so the
// page's next text prints as typed.
TEST_F(SotestDialogs, BinaryConversionIsNoneAgainAfterPrintMemoryBitmap) {
    const std::wstring square = WriteTestFile(L"sotest_square.bmp", SquareBmp());
    const std::wstring broken = WriteTestFile(L"sotest_broken.bmp", "BM not a picture");
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    for (const std::wstring& file : {square, broken}) {
        const bool refused = file == broken;
        driver::PostClick(page, IDC_PRN_BITMAP_PROCESS);
        HWND dialog = program.Dialog(L"Bitmap Process");
        ASSERT_NE(dialog, nullptr);
        driver::Type(dialog, IDC_BMP_FILE_NAME, file);
        driver::PostClick(dialog, IDC_BMP_PRINT_MEMORY_BITMAP);
        const auto box = program.NextBox(refused ? 10000 : 1500);
        EXPECT_EQ(box.has_value(), refused) << (box ? box->text : L"no box");
        if (refused && box) {
            EXPECT_EQ(box->text.rfind(L"Cannot use a POS Printer\nResultCode = ", 0), 0u) << box->text;
        }
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(Eventually([&] { return !IsWindow(dialog); }));

        vprinter::Control("clear");
        driver::Type(page, IDC_PRN_TEXT, L"abc");
        EXPECT_EQ(program.Run(IDC_PRN_PRINT_NORMAL), L"PrintZevere:Success");
        EXPECT_TRUE(Received("abc\n")) << (refused ? "after a refused picture" : "after a printed picture");
    }
}

TEST_F(SotestDialogs, Screenshots) {
    Sotest program;
    ASSERT_NE(program.Main(), nullptr);
    HWND page = program.PrinterPage();
    ASSERT_TRUE(program.OpenPrinter(L"SoNet"));
    driver::Type(page, IDC_PRN_TEXT, L"Hello from sotest");
    program.Run(IDC_PRN_PRINT_NORMAL);
    driver::Shot(program.Main(), L"printer_page");

    driver::PostClick(page, IDC_PRN_PROPERTIES);
    HWND properties = program.Dialog(L"Properties");
    driver::Shot(properties, L"properties");
    PostMessageW(properties, WM_COMMAND, IDCANCEL, 0);
    Eventually([&] { return !IsWindow(properties); });

    driver::PostClick(page, IDC_PRN_PAGE_MODE_PROPERTIES);
    HWND pageMode = program.Dialog(L"PageModeProperties");
    driver::Shot(pageMode, L"page_mode_properties");
    PostMessageW(pageMode, WM_COMMAND, IDCANCEL, 0);
    Eventually([&] { return !IsWindow(pageMode); });

    driver::PostClick(page, IDC_PRN_BITMAP_PROCESS);
    HWND bitmap = program.Dialog(L"Bitmap Process");
    driver::Shot(bitmap, L"bitmap_process");
    PostMessageW(bitmap, WM_COMMAND, IDCANCEL, 0);
    Eventually([&] { return !IsWindow(bitmap); });

    PostMessageW(program.Main(), WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = program.Dialog(L"About sotest");
    driver::Shot(about, L"about");
    PostMessageW(about, WM_COMMAND, IDOK, 0);
    Eventually([&] { return !IsWindow(about); });

    program.ShowTab(1);
    driver::Shot(program.Main(), L"drawer_page");
}
