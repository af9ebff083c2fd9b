// Barcodes, bitmaps, sideways blocks and pages as an application prints them
// through a Control Object, compared byte for byte with what the virtual
// printer receives.
#include <winsock2.h>
#include <windows.h>
#include <cguid.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "svcobj/com/tests/com_test_support.h"
#include "svcobj/escpos/image_conversion.h"
#include "svcobj/printer/tests/bmp_builder.h"
#include "tests/support/standin_printer.h"
#include "tests/support/vprinter_control.h"

namespace {

using namespace standin;

const wchar_t kPrinter[] = L"ZVGraphicsTest";
const wchar_t kPrinter58[] = L"ZVGraphicsTest58";

// Control Object members the shared fixture does not name.
constexpr DISPID kAsyncMode = 50, kPrintBarCode = 165, kPrintBitmap = 166, kPrintNormal = 168, kRotatePrint = 170, kSetBitmap = 171, kSetLogo = 172,
                 kClearOutput = 34, kClearPrintArea = 177, kPageModePrint = 178, kPrintMemoryBitmap = 179,
                 kDrawRuledLine = 180, kPageModeHorizontalPosition = 199, kPageModeStation = 202,
                 kPageModeVerticalPosition = 203;

// Hex written with blanks for reading, compared without.
std::string H(const std::string& spaced) {
    std::string hex;
    for (char c : spaced)
        if (c != ' ') hex += c;
    return hex;
}

// What the printer received since the last clear, without the status polls
// (DLE EOT 1, 2 and 4) that arrive between the jobs.
std::string Printed() {
    const std::string hex = vprinter::Bytes();
    const std::string poll = "100401100402100404";
    std::string out;
    for (size_t i = 0; i < hex.size();) {
        if (hex.compare(i, poll.size(), poll) == 0) {
            i += poll.size();
        } else {
            out.append(hex, i, 2);
            i += 2;
        }
    }
    return out;
}

std::string TempPath(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring WriteTempFile(const char* name, const std::string& bytes) {
    const std::string path = TempPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return Wide(path);
}

// A picture as rows top first, and the same picture as a BMP file.
struct Picture {
    PixelView view;  // the pixels as GDI hands them over: 1 bit set = white, B G R
    std::vector<std::uint8_t> rows;
    std::string file;
};

// 16 × 4, one bit a pixel; in printer dots (1 = black) the rows are
// FF FF, FF 00, AA 55, 0F F0.
Picture MonoPicture() {
    Picture p;
    p.rows = {0x00, 0x00, 0x00, 0xFF, 0x55, 0xAA, 0xF0, 0x0F};
    p.view = {16, 4, 2, 1, nullptr};
    BmpLayout b;
    b.width = 16;
    b.height = 4;
    b.bitsPerPixel = 1;
    b.palette = MonoPalette();
    for (int y = 3; y >= 0; --y) {  // bottom row first, rows padded to 4 bytes
        b.rows.insert(b.rows.end(), {p.rows[2 * y], p.rows[2 * y + 1], 0, 0});
    }
    p.file = BuildBmp(b);
    return p;
}
const char kMonoDots[] = "FFFF FF00 AA55 0FF0 0000 0000 0000 0000";

// 8 × 3, 24 bits a pixel, in colours and greys.
Picture ColourPicture() {
    Picture p;
    const std::uint8_t bgr[3][8][3] = {
        {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 0, 0}, {0, 255, 0}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0}},
        {{255, 255, 255}, {0, 0, 0}, {200, 200, 200}, {0, 0, 0}, {30, 30, 30}, {255, 255, 255}, {0, 0, 128}, {9, 9, 9}},
        {{90, 90, 90}, {255, 255, 255}, {0, 0, 0}, {160, 160, 160}, {255, 255, 255}, {0, 0, 0}, {100, 0, 0}, {255, 255, 255}}};
    for (const auto& row : bgr)
        for (const auto& pixel : row) p.rows.insert(p.rows.end(), pixel, pixel + 3);
    p.view = {8, 3, 24, 24, nullptr};
    BmpLayout b;
    b.width = 8;
    b.height = 3;
    b.bitsPerPixel = 24;
    for (int y = 2; y >= 0; --y) b.rows.insert(b.rows.end(), p.rows.begin() + 24 * y, p.rows.begin() + 24 * (y + 1));
    p.file = BuildBmp(b);
    return p;
}

// GS v 0 of the picture at width dots, from the conversion the printer
// engine is tested with on its own.
std::string Raster(Picture p, int width) {
    p.view.bits = p.rows.data();
    RasterImage raster;
    EXPECT_TRUE(ConvertToRaster(p.view, width, false, raster));
    char header[32];
    std::snprintf(header, sizeof header, "1D763000%02X%02X%02X%02X", raster.bytesPerRow & 0xFF, raster.bytesPerRow >> 8,
                  raster.rows & 0xFF, raster.rows >> 8);
    return header + Hex(raster.bytes);
}

std::wstring Nibbles(const std::string& bytes) {
    std::wstring text;
    for (unsigned char c : bytes) {
        text += static_cast<wchar_t>(0x30 + (c >> 4));
        text += static_cast<wchar_t>(0x30 + (c & 0x0F));
    }
    return text;
}

// A barcode the sideways and page tests put in their blocks: Code 39 "AB",
// left, no text, 10 dots high, module 3.
const char kCode39AB[] = "1B 61 00 1D 48 00 1D 68 0A 1D 77 03 1D 6B 45 02 41 42 0A";
// The page frame of an empty PageModePrintArea and position 0, 0 (code page 437).
const char kDefaultPage[] = "1B 4C 1B 57 00 00 00 00 00 02 24 06 1B 54 00 1C 2E 1B 74 00 1B 24 00 00 1D 24 00 00";

void WriteDevices() {
    comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogVerbosity", L"5");
    comtest::WriteValue(HKEY_LOCAL_MACHINE, kShared, L"LogLocation", L"0");
    const std::wstring address = Widen(vprinter::Address());
    WriteDevice(kPrinter, {{L"Model", L"TM80"}, {L"CodePage", L"437"}, {L"PaperType", L"0"}, {L"IOType", L"ENet"},
                           {L"EthIPAddr", address}});
    WriteDevice(kPrinter58, {{L"Model", L"TM58"}, {L"CodePage", L"437"}, {L"PaperType", L"1"}, {L"IOType", L"ENet"},
                             {L"EthIPAddr", address}});
}

// One application, opened, claimed and enabled once for all tests of the
// suite (enabling a network printer takes 4 s).
class Graphics : public SuitePrinterTest {
protected:
    static void SetUpTestSuite() {
        WriteDevices();
        OpenSuite(kPrinter);
    }

    void SetUp() override {
        ASSERT_TRUE(printer->Ready()) << "open, claim and enable";
        ASSERT_EQ(vprinter::Control("refuse 0"), "OK");
        ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
        // No mode and nothing pending from the test before.
        app->Method(kRotatePrint, {2, 1});
        app->Method(kPageModePrint, {4});
        app->Method(kClearOutput);
        app->Put(dispid::MapMode, 1);
        app->Put(dispid::BinaryConversion, 0);
        app->Put(kAsyncMode, 0);
        app->Put(dispid::PageModePrintArea, Arg(L""));
        app->Put(dispid::PageModePrintDirection, 1);
        app->Put(kPageModeHorizontalPosition, 0);
        app->Put(kPageModeVerticalPosition, 0);
        app->Put(kPageModeStation, 2);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
    }

    static long BarCode(const std::wstring& data, long symbology, long height = 10, long width = 3,
                        long alignment = -1, long textPosition = -11, long station = 2) {
        return app->Method(kPrintBarCode, {station, data, symbology, height, width, alignment, textPosition});
    }
    static long Code39AB() { return BarCode(L"AB", 108); }
    static long Bitmap(const std::wstring& file, long width, long alignment = -1) {
        return app->Method(kPrintBitmap, {2, file, width, alignment});
    }
    // ResultCodeExtended of the call just made.
    static long Extended() { return app->Get(dispid::ResultCodeExtended); }
};

TEST_F(Graphics, EverySymbologyOfThePrinterGoesOutAtOnce) {
    struct Case {
        long symbology;
        const wchar_t* data;
        long height, width;
        const char* symbol;  // after justification (centre) and HRI position (below)
    } cases[] = {
        {101, L"12345678901", 10, 3, "1D 68 0A 1D 77 03 1D 6B 41 0B 3132333435363738393031 0A"},
        // Six characters: sent in the 11-digit form.
        {102, L"123456", 10, 3, "1D 68 0A 1D 77 03 1D 6B 42 0B 3031323334353030303036 0A"},
        {103, L"1234567", 10, 3, "1D 68 0A 1D 77 03 1D 6B 44 07 31323334353637 0A"},
        {104, L"123456789012", 10, 3, "1D 68 0A 1D 77 03 1D 6B 43 0C 313233343536373839303132 0A"},
        {106, L"123456", 10, 3, "1D 68 0A 1D 77 03 1D 6B 46 06 313233343536 0A"},
        {107, L"A12345B", 10, 3, "1D 68 0A 1D 77 03 1D 6B 47 07 41313233343542 0A"},
        {108, L"ABC123", 10, 3, "1D 68 0A 1D 77 03 1D 6B 45 06 414243313233 0A"},
        {109, L"ABC123", 10, 3, "1D 68 0A 1D 77 03 1D 6B 48 06 414243313233 0A"},
        // A code set that prints the data, unless the data chooses its own.
        {110, L"12345", 10, 3, "1D 68 0A 1D 77 03 1D 6B 49 07 7B423132333435 0A"},
        {110, L"1234", 10, 3, "1D 68 0A 1D 77 03 1D 6B 49 04 7B430C22 0A"},
        {110, L"Order 12b", 10, 3, "1D 68 0A 1D 77 03 1D 6B 49 0B 7B424F72646572203132 62 0A"},
        {110, L"{A123", 10, 3, "1D 68 0A 1D 77 03 1D 6B 49 05 7B41313233 0A"},
        // Module width 3, row height 10 out of range (the printer's 5).
        {201, L"PDF", 10, 3,
         "1D 68 0A 1D 77 03 1D 28 6B 03 00 30 43 03 1D 28 6B 03 00 30 44 05 1D 28 6B 06 00 30 50 30 504446"
         " 1D 28 6B 03 00 30 51 30 0A"},
        // UPOS: the whole width. 13 codewords fit one column of 3-dot
        // modules (258 dots) in 13 rows; 200 dots make each row 5 modules high.
        {201, L"PDF", 200, 288,
         "1D 68 C8 1D 77 03 1D 28 6B 03 00 30 41 01 1D 28 6B 03 00 30 43 03 1D 28 6B 03 00 30 44 05"
         " 1D 28 6B 06 00 30 50 30 504446 1D 28 6B 03 00 30 51 30 0A 1D 28 6B 03 00 30 41 00"},
        // No height or width command; a width up to 6 is the module size.
        {204, L"QR", 10, 6,
         "1D 28 6B 03 00 31 43 06 1D 28 6B 03 00 31 45 30 1D 28 6B 05 00 31 50 30 5152 1D 28 6B 03 00 31 51 30"},
        // The whole width over version 1's 21 modules: 13-dot modules.
        {204, L"QR", 10, 288,
         "1D 28 6B 03 00 31 43 0D 1D 28 6B 03 00 31 45 30 1D 28 6B 05 00 31 50 30 5152 1D 28 6B 03 00 31 51 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbology << " " << std::string(c.data, c.data + wcslen(c.data)));
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(BarCode(c.data, c.symbology, c.height, c.width, -2, -13), 0);
        EXPECT_EQ(Extended(), 201);
        EXPECT_EQ(Printed(), H(std::string("1B 61 01 1D 48 02 ") + c.symbol));
    }
}

TEST_F(Graphics, LengthsFollowTheMapModeAndAlignmentPicksTheJustification) {
    struct Case {
        long mapMode, height, width, alignment, textPosition;
        const char* head;
    } cases[] = {
        {4, 1000, 25, -1, -11, "1B 61 00 1D 48 00 1D 68 50 1D 77 02"},  // 0.01 mm: 10 mm is 80 dots
        {1, 300, 3, -3, -12, "1B 61 02 1D 48 01 1D 68 FF 1D 77 03"},    // 300 dots: the tallest bars
        // Code 39 "AB": 63 modules; a whole width of 252 dots gives 4-dot modules.
        {1, 10, 252, -1, -11, "1B 61 00 1D 48 00 1D 68 0A 1D 77 04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MapMode " << c.mapMode << " Height " << c.height);
        ASSERT_EQ(app->Put(dispid::MapMode, c.mapMode), 0);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(BarCode(L"AB", 108, c.height, c.width, c.alignment, c.textPosition), 0);
        EXPECT_EQ(Printed(), H(std::string(c.head) + " 1D 6B 45 02 41 42 0A"));
    }
    // A numeric alignment is the distance from the left edge: a left margin for the symbol alone.
    ASSERT_EQ(app->Put(dispid::MapMode, 1), 0);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(BarCode(L"AB", 108, 10, 3, 100, -13), 0);
    EXPECT_EQ(Printed(), H("1B 61 00 1D 4C 64 00 1D 48 02 1D 68 0A 1D 77 03 1D 6B 45 02 41 42 0A 1D 4C 00 00"));
}

TEST_F(Graphics, RefusedBarcodesLeaveOnlyTheirSettings) {
    struct Case {
        long station, symbology;
        const wchar_t* data;
        long rc;
        const char* logged;
    } cases[] = {
        {2, 105, L"12345", 106, "Error: PrintBarCode: Method PrintBarCode threw an exception."},
        {2, 999, L"12345", 106, "Error: PrintBarCode: Method PrintBarCode threw an exception."},
        {2, 101, L"12345ABCDEF", 106, "Error: PrintBarCode: Method PrintBarCode threw an exception."},
        {2, 107, L"123", 106, "Error: PrintBarCode: Method PrintBarCode threw an exception."},
        {2, 101, L"12345", 106, "Error: PrintBarCode: Method PrintBarCode threw an exception."},
        {1, 108, L"AB", 106, "Error: PrintBarCode: PrintBarCode: Invalid Station"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbology << " " << std::string(c.data, c.data + wcslen(c.data)));
        EXPECT_EQ(BarCode(c.data, c.symbology, 10, 3, -1, -11, c.station), c.rc);
        comtest::WaitForLog(c.logged);
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", c.logged}));
    }
    EXPECT_EQ(Printed(), "");
    // Each refusal but the station's left its alignment, HRI and size
    // commands, never a symbol; they go out in front of the next barcode.
    EXPECT_EQ(Code39AB(), 0);
    std::string settings;
    for (int i = 0; i < 5; ++i) settings += "1B 61 00 1D 48 00 1D 68 0A 1D 77 03 ";
    EXPECT_EQ(Printed(), H(settings + kCode39AB));
}

// The printer refuses while its cover is open or its paper out; what the
// refused call built waits for the next send.
TEST_F(Graphics, WithTheCoverOpenOrThePaperOutNothingIsSentAndTheCommandsWait) {
    const std::wstring file = WriteTempFile("zv_graphics_mono.bmp", MonoPicture().file);
    const std::string bitmap = std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A";
    const std::string xy = "1B 61 00 1D 48 00 1D 68 0A 1D 77 03 1D 6B 45 02 58 59 0A";

    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    EXPECT_EQ(Code39AB(), 114);
    EXPECT_EQ(Extended(), 201) << "cover open";
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 114);
    ASSERT_EQ(vprinter::Control("status cover=0 paper=end"), "OK");
    EXPECT_EQ(Bitmap(file, -11), 114);
    EXPECT_EQ(Extended(), 203) << "paper out";
    EXPECT_EQ(Printed(), "");
    for (const char* line : {"<<< PrintBarCode device disable", "<<< PrintZevere device disable",
                             "<<< PrintBitmap device disable"}) {
        comtest::WaitForLog(line);
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", line})) << line;
    }
    ASSERT_EQ(vprinter::Control("status paper=ok"), "OK");
    EXPECT_EQ(BarCode(L"XY", 108), 0);
    EXPECT_EQ(Printed(), H(std::string(kCode39AB) + " " + bitmap + " " + xy)) << "page mode never started";

    // A sideways block that cannot go out stays framed for the next send.
    EXPECT_EQ(app->Method(kRotatePrint, {2, 257}), 0);
    EXPECT_EQ(Code39AB(), 0);
    ASSERT_EQ(vprinter::Control("status cover=1"), "OK");
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kRotatePrint, {2, 1}), 114);
    comtest::WaitForLog("<<< RotatePrint device disable");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "<<< RotatePrint device disable"}));
    EXPECT_EQ(Printed(), "");
    ASSERT_EQ(vprinter::Control("status cover=0"), "OK");
    EXPECT_EQ(BarCode(L"XY", 108), 0);
    EXPECT_EQ(Printed(), H("1B 4C 1B 57 00 00 00 00 00 02 F8 01 1B 54 03 1C 2E 1B 74 00 1B 4A 15 " +
                           std::string(kCode39AB) + " 0C " + xy));
}

TEST_F(Graphics, BitmapFilesPrintAtTheirOwnWidthAndScaled) {
    const Picture mono = MonoPicture(), colour = ColourPicture();
    const std::wstring monoFile = WriteTempFile("zv_graphics_mono.bmp", mono.file);
    const std::wstring colourFile = WriteTempFile("zv_graphics_colour.bmp", colour.file);
    struct Case {
        const std::wstring& file;
        long width, alignment;
        std::string expected;
    } cases[] = {
        {monoFile, -11, -1, "1B 61 00 1D 76 30 00 02 00 08 00 " + std::string(kMonoDots) + " 0D 0A"},
        {monoFile, 40, -2, "1B 61 01 " + Raster(mono, 40) + " 0D 0A"},
        {colourFile, -11, -3, "1B 61 02 " + Raster(colour, 8) + " 0D 0A"},
        {colourFile, 20, -1, "1B 61 00 " + Raster(colour, 20) + " 0D 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.file.begin(), c.file.end()) << " width " << c.width);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(Bitmap(c.file, c.width, c.alignment), 0);
        EXPECT_EQ(Extended(), 201);
        EXPECT_EQ(Printed(), H(c.expected));
    }
    comtest::WaitForLog("zv_graphics_colour.bmp, Width:20, Align:-1, Station:2");
    EXPECT_TRUE(LogHasLine({">>> PrintBitmap FileName:", "zv_graphics_colour.bmp, Width:20, Align:-1, Station:2"}));
}

TEST_F(Graphics, FilesThatCannotBePrintedGetACodeAndALogLine) {
    BmpLayout truncated;
    truncated.width = 64;
    truncated.height = 64;
    truncated.bitsPerPixel = 24;
    truncated.rows.assign(64 * 64 * 3, 0);
    std::string cut = BuildBmp(truncated);
    cut.resize(cut.size() / 3);
    BmpLayout huge;
    huge.width = 100000;
    huge.height = 100000;
    huge.bitsPerPixel = 24;
    huge.rows.assign(300, 0);
    struct Case {
        std::wstring file;
        long rc;
        const char* logged;
    } cases[] = {
        {Wide(TempPath("zv_graphics_none.bmp")), 109, "Error: PrintBitmap: PrintBitmap:FileName not exist."},
        {WriteTempFile("zv_graphics_text.bmp", "no picture here"), 106, "Warning: PrintBitmap: not a readable bitmap"},
        {WriteTempFile("zv_graphics_cut.bmp", cut), 106, "Warning: PrintBitmap: not a readable bitmap"},
        {WriteTempFile("zv_graphics_huge.bmp", BuildBmp(huge)), 106, "Warning: PrintBitmap: not a readable bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        EXPECT_EQ(Bitmap(c.file, -11), c.rc);
        comtest::WaitForLog(c.logged);
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", c.logged})) << c.logged;
    }
    EXPECT_EQ(Printed(), "");
}

TEST_F(Graphics, APictureTooLargeToConvertLeavesThePendingBytesAsTheyWere) {
    const std::wstring small = WriteTempFile("zv_graphics_mono.bmp", MonoPicture().file);
    // 2 × 3000 scaled to 44 dots is 66000 rows: more than the raster
    // command's two-byte height holds.
    BmpLayout tall;
    tall.width = 2;
    tall.height = 3000;
    tall.bitsPerPixel = 1;
    tall.palette = MonoPalette();
    tall.rows.assign(4 * 3000, 0x00);
    const std::wstring tallFile = WriteTempFile("zv_graphics_tall.bmp", BuildBmp(tall));

    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(Bitmap(small, -11), 0);
    EXPECT_EQ(Bitmap(tallFile, 44), 111);
    comtest::WaitForLog("Error: PrintBitmap: the picture is too large to convert");
    EXPECT_TRUE(LogHasLine({"Error: PrintBitmap: the picture is too large to convert", "zv_graphics_tall.bmp"}));
    EXPECT_EQ(app->Method(kPageModePrint, {3}), 0);
    EXPECT_EQ(Printed(), H(std::string(kDefaultPage) + " 1B 61 00 1D 76 30 00 02 00 08 00 " + kMonoDots + " 0D 0A 0C"));
}

TEST_F(Graphics, SetBitmapStoresTheCommandsWithoutPrinting) {
    const std::wstring file = WriteTempFile("zv_graphics_mono.bmp", MonoPicture().file);
    EXPECT_EQ(app->Method(kSetBitmap, {20, 2, file, -11, -2}), 0);
    EXPECT_EQ(Extended(), 207);
    EXPECT_EQ(Printed(), "");

    struct Case {
        long number;
        std::wstring file;
        long alignment;
        long rc;
        const char* logged;
    } refusals[] = {
        {21, file, -1, 106, "Error: SetBitmap: SetBitmap:Invalid BitmapNumber"},
        {0, file, -1, 106, "Error: SetBitmap: SetBitmap:Invalid BitmapNumber"},
        {5, file, -4, 106, "Error: SetBitmap: SetBitmap:Invalid Alignment"},
        {5, Wide(TempPath("zv_graphics_none.bmp")), -1, 109, "Error: SetBitmap: PrintBitmap:FileName not exist."},
        {5, WriteTempFile("zv_graphics_text.bmp", "no picture here"), -1, 109,
         "Warning: SetBitmap: not a readable bitmap"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(app->Method(kSetBitmap, {c.number, 2, c.file, -11, c.alignment}), c.rc);
        comtest::WaitForLog(c.logged);
        EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", c.logged}));
    }
    // What is stored shows in what the escape sequences insert: 20 as it was
    // stored, 5 nothing.
    EXPECT_EQ(app->Method(kPrintNormal, {2, L"\x1b|20B\x1b|5B"}), 0);
    const std::string printed = Printed();
    const std::string stored = H(std::string("1B 61 01 1D 76 30 00 02 00 08 00 ") + kMonoDots);
    const size_t at = printed.find(stored);
    ASSERT_NE(at, std::string::npos) << "a refused store keeps the entry: " << printed;
    EXPECT_EQ(printed.find("1D7630", at + stored.size()), std::string::npos) << "entry 5 stays empty: " << printed;
}

TEST_F(Graphics, AStoredBitmapPrintsThroughItsEscapeSequence) {
    const std::wstring file = WriteTempFile("zv_graphics_mono.bmp", MonoPicture().file);
    ASSERT_EQ(app->Method(kSetBitmap, {7, 2, file, -11, -2}), 0);
    const std::string stored = H(std::string("1B 61 01 1D 76 30 00 02 00 08 00 ") + kMonoDots);
    EXPECT_EQ(app->Method(kPrintNormal, {2, L"\x1b|7B"}), 0);
    std::string printed = Printed();
    const size_t at = printed.find(stored);
    EXPECT_NE(at, std::string::npos) << printed;
    EXPECT_EQ(printed.find(stored, at + 1), std::string::npos) << "inserted once";
    // An entry never stored inserts nothing; the text around it prints.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kPrintNormal, {2, L"\x1b|8BX\n"}), 0);
    printed = Printed();
    EXPECT_EQ(printed.find("1D7630"), std::string::npos) << printed;
    EXPECT_NE(printed.find("580A"), std::string::npos) << printed;
}

TEST_F(Graphics, AMemoryBitmapInNibblesPrintsLikeItsFile) {
    ASSERT_EQ(app->Put(dispid::BinaryConversion, 1), 0);
    const std::wstring data = Nibbles(MonoPicture().file);
    EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, data, 2, -11, -1}), 106) << "Type 2";
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, data, 1, -11, -1}), 0);
    EXPECT_EQ(Printed(), H(std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A"));
    EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, Nibbles("BM not a picture"), 1, -11, -1}), 106);
    EXPECT_EQ(Printed(), H(std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A"));
}

// The same picture as a 16-bit and an RLE8 bitmap, which our decoder does
// not read: the system's decoder prints them as the 1-bit one prints.
TEST_F(Graphics, MemoryBitmapsOurDecoderRefusesGoToTheSystemDecoder) {
    ASSERT_EQ(app->Put(dispid::BinaryConversion, 1), 0);
    const Picture mono = MonoPicture();
    auto white = [&](int x, int y) { return (mono.rows[2 * y + x / 8] >> (7 - x % 8)) & 1; };
    BmpLayout highColour;
    highColour.width = 16;
    highColour.height = 4;
    highColour.bitsPerPixel = 16;  // 5-5-5
    BmpLayout rle8 = highColour;
    rle8.bitsPerPixel = 8;
    rle8.compression = 1;  // BI_RLE8
    rle8.palette = MonoPalette();
    rle8.palette.resize(256 * 4, 0);  // a full table: the header gives no count
    for (int y = 3; y >= 0; --y) {     // bottom row first
        for (int x = 0; x < 16; ++x) {
            const std::uint16_t pixel = white(x, y) ? 0x7FFF : 0x0000;
            highColour.rows.push_back(static_cast<std::uint8_t>(pixel & 0xFF));
            highColour.rows.push_back(static_cast<std::uint8_t>(pixel >> 8));
            rle8.rows.insert(rle8.rows.end(), {1, static_cast<std::uint8_t>(white(x, y))});
        }
        rle8.rows.insert(rle8.rows.end(), {0, 0});  // end of line
    }
    rle8.rows.insert(rle8.rows.end(), {0, 1});  // end of bitmap
    for (const BmpLayout& layout : {highColour, rle8}) {
        SCOPED_TRACE(layout.bitsPerPixel);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, Nibbles(BuildBmp(layout)), 1, -11, -1}), 0);
        EXPECT_EQ(Printed(), H(std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A"));
    }
}

TEST_F(Graphics, ASidewaysBlockIsFramedWhenTheRotationChanges) {
    const std::wstring file = WriteTempFile("zv_graphics_mono.bmp", MonoPicture().file);
    const std::string bitmap = std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A";
    EXPECT_EQ(app->Method(kRotatePrint, {2, 258}), 0);
    EXPECT_EQ(Extended(), 201);
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(Printed(), "") << "held while sideways";
    // The barcode flag with right 90: the left block is printed now.
    EXPECT_EQ(app->Method(kRotatePrint, {2, 4353}), 0);
    const std::string frame = "1B 4C 1B 57 00 00 00 00 00 02 F8 01 1B 54 ";
    EXPECT_EQ(Printed(), H(frame + "01 1C 2E 1B 74 00 1B 4A 15 " + kCode39AB + " 0C"));
    comtest::WaitForLog(">>> RotatePrint: PTR_RP_BARCODE&Rotation");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", ">>> RotatePrint: PTR_RP_BARCODE&Rotation"}));

    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Bitmap(file, -11), 0);
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(app->Method(kRotatePrint, {2, 4353}), 0);
    EXPECT_EQ(Printed(), "") << "the same rotation again flushes nothing";
    EXPECT_EQ(app->Method(kRotatePrint, {2, 1}), 0);
    EXPECT_EQ(Printed(), H(frame + "03 1C 2E 1B 74 00 1B 4A 15 " + bitmap + " " + kCode39AB + " 0C"));
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(Printed(), H(kCode39AB)) << "printed at once after the rotation ended";

    // A barcode longer than the block's usual 504 dots makes room for
    // itself: Code 128 of 20 characters, 255 modules of 2 dots and a quiet
    // 32, take 23 cells of 24 dots and one more.
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kRotatePrint, {2, 258}), 0);
    EXPECT_EQ(BarCode(L"ABCDEFGHIJKLMNOPQRST", 110, 50, 2), 0);
    EXPECT_EQ(app->Method(kRotatePrint, {2, 1}), 0);
    EXPECT_EQ(Printed().rfind(H("1B 4C 1B 57 00 00 00 00 00 02 40 02 1B 54 01"), 0), 0u) << Printed();
}

TEST_F(Graphics, APageIsFramedWithThePrintAreaAndPosition) {
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(Printed(), "") << "held in page mode";
    EXPECT_EQ(app->Method(kPageModePrint, {3}), 0);
    EXPECT_EQ(Printed(), H(std::string(kDefaultPage) + " " + kCode39AB + " 0C"));
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kPageModePrint, {3}), 0);
    EXPECT_EQ(Printed(), "") << "the page mode had ended already";

    ASSERT_EQ(app->Put(dispid::PageModePrintArea, Arg(L"10,20,300,400")), 0);
    ASSERT_EQ(app->Put(dispid::PageModePrintDirection, 2), 0);
    ASSERT_EQ(app->Put(kPageModeHorizontalPosition, 8), 0);
    ASSERT_EQ(app->Put(kPageModeVerticalPosition, 300), 0);
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(app->Method(kPageModePrint, {3}), 0);
    EXPECT_EQ(Printed(), H(std::string("1B 4C 1B 57 0A 00 14 00 2C 01 90 01 1B 54 01 1C 2E 1B 74 00 1B 24 08 00 "
                                       "1D 24 2C 01 ") +
                           kCode39AB + " 0C"));
}

TEST_F(Graphics, PrintSaveSendsThePageAgainAndCancelDropsIt) {
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(Code39AB(), 0);
    const std::string page = H(std::string(kDefaultPage) + " " + kCode39AB + " 0C");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app->Method(kPageModePrint, {2}), 0);
        EXPECT_EQ(Printed(), page);
    }
    comtest::WaitForLog(">>> PageModePrint PTR_PM_PRINT_SAVE");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", ">>> PageModePrint PTR_PM_PRINT_SAVE"}));

    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(Code39AB(), 0);
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kPageModePrint, {4}), 0);
    EXPECT_EQ(Printed(), "1B53") << "only the return to standard mode";
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(Printed(), H(kCode39AB)) << "the page is gone and page mode has ended";
}

TEST_F(Graphics, ClearPrintAreaDropsThePageAndStaysInPageMode) {
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 0);
    EXPECT_EQ(BarCode(L"XY", 108), 0);
    EXPECT_EQ(app->Method(kClearPrintArea), 0);
    EXPECT_EQ(Extended(), 201);
    EXPECT_EQ(Printed(), "1B53");
    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(Code39AB(), 0);
    EXPECT_EQ(Printed(), "") << "still in page mode";
    EXPECT_EQ(app->Method(kPageModePrint, {3}), 0);
    EXPECT_EQ(Printed(), H(std::string(kDefaultPage) + " " + kCode39AB + " 0C"));

    ASSERT_EQ(app->Put(kPageModeStation, 0), 0);
    EXPECT_EQ(app->Method(kClearPrintArea), 106);
    comtest::WaitForLog("Error: ClearPrintArea: PageMode Station Error");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "Error: ClearPrintArea: PageMode Station Error"}));
}

TEST_F(Graphics, NoRuledLinesButLogos) {
    EXPECT_EQ(app->Method(kDrawRuledLine, {2, L"0,576", 1, 1, 1, 1}), 106);
    EXPECT_EQ(app->Get(dispid::ResultCode), 106);
    EXPECT_EQ(app->Method(kDrawRuledLine, {1, L"0,576", 1, 1, 1, 1}), 106);
    EXPECT_EQ(app->Method(kSetLogo, {3, L"x"}), 106);
    comtest::WaitForLog("Error: SetLogo: SetLogo location error");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "Error: SetLogo: SetLogo location error"}));
    EXPECT_EQ(Printed(), "") << "storing prints nothing";

    // The top and bottom logos print where the data asks for them.
    EXPECT_EQ(app->Method(kSetLogo, {1, L"\x1b|cATOP\n"}), 0);
    EXPECT_EQ(app->Method(kSetLogo, {2, L"END\n"}), 0);
    EXPECT_EQ(Printed(), "");
    EXPECT_EQ(app->Method(kPrintNormal, {2, L"\x1b|tLitem\n\x1b|bL"}), 0);
    const std::string printed = Printed();
    const std::string top = H("1B 47 00 1B 2D 00 1B 61 01 54 4F 50 0A 1B 47 00 1B 2D 00 1B 61 00");
    const std::string rest = H("69 74 65 6D 0A 1B 47 00 1B 2D 00 45 4E 44 0A 1B 47 00 1B 2D 00");
    EXPECT_NE(printed.find(top + rest), std::string::npos) << printed;
    constexpr DISPID kValidateDataMethod = 174;
    EXPECT_EQ(app->Method(kValidateDataMethod, {2, L"\x1b|tL\x1b|bL"}), 0);
}

// Synchronously: asynchronous output reports these through ErrorEvent
// (async_output_wine_test).
TEST_F(Graphics, ASendThatFailsIsReported) {
    ASSERT_EQ(app->Put(dispid::BinaryConversion, 1), 0);
    const std::wstring picture = Nibbles(MonoPicture().file);
    // A printer that closes every new connection: the status query fails first.
    ASSERT_EQ(vprinter::Control("refuse 1"), "OK");
    EXPECT_EQ(Code39AB(), 112);
    ASSERT_EQ(vprinter::Control("refuse 0"), "OK");
    app->Method(kClearOutput);

    // The printer answers the status (9 bytes on their own connection) and
    // resets the job's connection after its first byte: the send fails.
    ASSERT_EQ(vprinter::Control("close-after 10"), "OK");
    EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, picture, 1, -11, -1}), 111);
    comtest::WaitForLog("Error: PrintMemoryBitmap: send failed, transport code");
    EXPECT_TRUE(LogHasLine({"ZevereCOposPrinter", "Error: PrintMemoryBitmap: send failed, transport code"}));
    ASSERT_EQ(vprinter::Control("refuse 1"), "OK");
    EXPECT_EQ(app->Method(kPageModePrint, {1}), 112) << "its status query gets no answer";
    ASSERT_EQ(vprinter::Control("refuse 0"), "OK");

    ASSERT_EQ(vprinter::Control("clear"), "OK");
    EXPECT_EQ(app->Method(kPrintMemoryBitmap, {2, picture, 1, -11, -1}), 0);
    EXPECT_EQ(Printed(), H(std::string("1B 61 00 1D 76 30 00 02 00 08 00 ") + kMonoDots + " 0D 0A"))
        << "the failed picture is not sent again";
}

// Before the claim and before the enable the methods refuse; 58 mm paper
// limits a printed picture, not a stored one; a new session starts without
// the page mode of the one before. The installation is fresh: the
// configuration tool writes LogLocation only once its log dialog is
// confirmed, and the code table and paper width must not depend on it.
TEST(GraphicsSession, ClaimEnablePaperWidthAndReopen) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    WriteDevices();
    HKEY shared = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShared.c_str(), 0, KEY_SET_VALUE, &shared), ERROR_SUCCESS);
    RegDeleteValueW(shared, L"LogLocation");
    RegCloseKey(shared);
    ASSERT_EQ(vprinter::Control("status cover=0 paper=ok drawer=0 online=1 error=0"), "OK");
    BmpLayout black;
    black.width = 8;
    black.height = 8;
    black.bitsPerPixel = 1;
    black.palette = MonoPalette();
    black.rows.assign(4 * 8, 0x00);
    const std::wstring file = WriteTempFile("zv_graphics_black.bmp", BuildBmp(black));
    {
        PrinterApp app;
        ASSERT_EQ(app.Open(kPrinter58), 0);
        // The other printer tests, which take turns with this one, find the shared key whole again.
        WriteDevices();
        EXPECT_EQ(app.Get(dispid::CharacterSet), 437);
        // PrintBarCode, like CutPaper, tests neither: its status query decides.
        auto all = [&](long expected) {
            EXPECT_EQ(app.Method(kPrintBitmap, {2, file, -11, -1}), expected) << "PrintBitmap";
            EXPECT_EQ(app.Method(kSetBitmap, {1, 2, file, -11, -1}), expected) << "SetBitmap";
            EXPECT_EQ(app.Method(kPrintMemoryBitmap, {2, L"", 1, -11, -1}), expected) << "PrintMemoryBitmap";
            EXPECT_EQ(app.Method(kRotatePrint, {2, 257}), expected) << "RotatePrint";
            EXPECT_EQ(app.Method(kPageModePrint, {1}), expected) << "PageModePrint";
            EXPECT_EQ(app.Method(kClearPrintArea), expected) << "ClearPrintArea";
            EXPECT_EQ(app.Method(kDrawRuledLine, {2, L"0,576", 1, 1, 1, 1}), expected) << "DrawRuledLine";
        };
        {
            SCOPED_TRACE("not claimed");
            all(103);
        }
        ASSERT_EQ(app.Claim(1000), 0);
        {
            SCOPED_TRACE("not enabled");
            all(105);
        }
        ASSERT_EQ(app.Put(dispid::DeviceEnabled, 1), 0);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app.Method(kPrintBitmap, {2, file, 1000, -1}), 0);
        const std::string printed = Printed();
        // 384 dots (48 bytes) wide and as many rows.
        EXPECT_EQ(printed.substr(0, 22), H("1B 61 00 1D 76 30 00 30 00 80 01"));
        EXPECT_EQ(printed.size(), 2u * (3 + 8 + 48 * 384 + 2));
        EXPECT_EQ(app.Method(kSetBitmap, {1, 2, file, 1000, -1}), 0);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        ASSERT_EQ(app.Method(kPrintNormal, {2, L"\x1b|1B"}), 0);
        std::string stored = Printed();
        const size_t at = stored.find(H("1B 61 00 1D 76 30 00 7D 00 E8 03"));
        ASSERT_NE(at, std::string::npos) << stored.substr(0, 64);
        EXPECT_GE(stored.size() - at, 2u * (3 + 8 + 125 * 1000));

        EXPECT_EQ(app.Method(kPageModePrint, {1}), 0);
        EXPECT_EQ(app.Method(kRotatePrint, {2, 259}), 0);
        EXPECT_EQ(app.Method(dispid::Close), 0);

        ASSERT_EQ(app.Open(kPrinter58), 0);
        ASSERT_EQ(app.Claim(1000), 0);
        ASSERT_EQ(app.Put(dispid::DeviceEnabled, 1), 0);
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app.Method(kPrintNormal, {2, L"\x1b|1B"}), 0);
        EXPECT_EQ(Printed().find("1D7630"), std::string::npos) << "closing empties the stored bitmaps";
        ASSERT_EQ(vprinter::Control("clear"), "OK");
        EXPECT_EQ(app.Method(kPageModePrint, {3}), 0);
        EXPECT_EQ(Printed(), "") << "no page mode left from the session before";
        EXPECT_EQ(app.Method(kPrintBarCode, {2, L"AB", 108, 10, 3, -1, -11}), 0);
        EXPECT_EQ(Printed(), H(kCode39AB));
        EXPECT_EQ(app.Put(dispid::DeviceEnabled, 0), 0);
        EXPECT_EQ(app.Method(dispid::Close), 0);
    }
    CoUninitialize();
}

}  // namespace
