// A barcode sized as UPOS applications size it, by its whole width (and for
// PDF417 its whole height), comes out on the virtual printer's paper no
// larger than asked and not much smaller: the module and layout estimates
// hold against a real encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/barcode.h"
#include "tools/vprinter/render.h"
#include "tools/vprinter/tests/ink.h"

namespace {

using vptest::Box;
using vptest::Ink;

// Cycles through the 18-byte pattern, so n = 100 gives five whole copies plus 10 bytes. The
// pattern holds one non-ASCII byte, so the symbols also carry data outside ASCII.
std::string Mixed(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back("Order 42, item x-\xE9"[i % 18]);
    return s;
}

TEST(BarCodePicture, WholeSizeSymbolsFitWhatWasAsked) {
    const std::string url = "https://receipts.example/0013/0031", hundred = Mixed(100), many = Mixed(300);
    const struct {
        const char* name;
        long symbology;
        std::string_view data;
        int widthDots, heightDots;  // height 0: not a limit (bars, QR Code)
        int paperMm;
    } kCases[] = {
        {"QR half an 80 mm line", PTR_BCS_QRCODE, url, 288, 0, 80},
        {"QR of 300 bytes", PTR_BCS_QRCODE, many, 400, 0, 80},
        {"QR on 58 mm", PTR_BCS_QRCODE, many, 384, 0, 58},
        {"PDF417 short", PTR_BCS_PDF417, "hello", 288, 100, 80},
        {"PDF417 of 100 bytes", PTR_BCS_PDF417, hundred, 280, 200, 80},
        {"PDF417 of 300 bytes, the whole line", PTR_BCS_PDF417, many, 576, 300, 80},
        {"PDF417 on 58 mm", PTR_BCS_PDF417, many, 384, 400, 58},
        {"EAN-13 half the line", PTR_BCS_JAN13, "400638133393", 288, 0, 80},
        {"Code 128 lower case", PTR_BCS_Code128, "Order 12b", 300, 0, 80},
    };
    // Each case encodes a symbol at the asked whole size, renders the bytes on paper of the case's
    // width, and measures the inked box.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The paper's printable width in dots serves both as the request's line width and as the
        // bound on the right edge.
        const int lineDots = vp::PaperDots(c.paperMm);
        // Cases whose heightDots is 0 pass 80 in its place, and their inked height is then not
        // checked.
        BarCodeRequest r{PTR_S_RECEIPT, c.data, c.symbology, c.heightDots > 0 ? c.heightDots : 80, c.widthDots,
                         PTR_BC_LEFT, PTR_BC_TEXT_NONE, lineDots};
        EscCmd bytes;
        ASSERT_EQ(AppendBarCode(bytes, PTR_MM_DOTS, r), OPOS_SUCCESS);
        const vp::Image paper = vp::Render(vp::Bytes(bytes.Data(), bytes.Data() + bytes.Length()), c.paperMm);
        // Any note the renderer records about the bytes fails the case, but measuring still goes
        // on.
        for (const vp::Note& n : paper.notes) ADD_FAILURE() << "the printer noted: " << n.text;
        const Box ink = Ink(paper);
        // Per the assertion, a negative x1 means no ink was found on the paper.
        ASSERT_GE(ink.x1, 0) << "nothing printed";
        const int width = ink.x1 - ink.x0 + 1, height = ink.y1 - ink.y0 + 1;
        EXPECT_LE(width, c.widthDots);
        // Together with the line above, this accepts a width from two thirds of the request up to
        // the request itself. For example, 288 asked accepts 192 to 288 dots.
        EXPECT_GE(width, c.widthDots * 2 / 3);
        EXPECT_LT(ink.x1, lineDots);
        if (c.heightDots > 0) EXPECT_LE(height, c.heightDots);
    }
}

// Turned by RotateSpecial: sideways the symbol runs down the paper, as long
// as it is wide upright; upside down it keeps its size.
TEST(BarCodePicture, TurnedSymbolsKeepTheirSize) {
    const std::string url = "https://receipts.example/0013/0031";
    const struct {
        long symbology;
        std::string_view data;
        long height, width;
    } kSymbols[] = {
        {PTR_BCS_UPCA, "12345678901", 100, 3},
        {PTR_BCS_QRCODE, url, 0, 6},
        {PTR_BCS_PDF417, "hello", 100, 288},
    };
    // The rotation list starts with PTR_RP_NORMAL, so upright is measured before any turned copy
    // is compared against it.
    for (const auto& symbol : kSymbols) {
        SCOPED_TRACE(symbol.data);
        Box upright;
        for (long rotation : {PTR_RP_NORMAL, PTR_RP_RIGHT90, PTR_RP_LEFT90, PTR_RP_ROTATE180}) {
            SCOPED_TRACE(rotation);
            BarCodeRequest r{PTR_S_RECEIPT, symbol.data, symbol.symbology, symbol.height, symbol.width,
                             PTR_BC_CENTER, PTR_BC_TEXT_NONE, 576, rotation};
            EscCmd bytes;
            ASSERT_EQ(AppendBarCode(bytes, PTR_MM_DOTS, r), OPOS_SUCCESS);
            const vp::Image paper = vp::Render(vp::Bytes(bytes.Data(), bytes.Data() + bytes.Length()), 80);
            for (const vp::Note& n : paper.notes) ADD_FAILURE() << "the printer noted: " << n.text;
            const Box ink = Ink(paper);
            ASSERT_GE(ink.x1, 0) << "nothing printed";
            const int across = ink.x1 - ink.x0 + 1, down = ink.y1 - ink.y0 + 1;
            if (rotation == PTR_RP_NORMAL) {
                upright = ink;
                continue;
            }
            const int wide = upright.x1 - upright.x0 + 1, deep = upright.y1 - upright.y0 + 1;
            const bool sideways = rotation != PTR_RP_ROTATE180;
            // Sideways swaps the two sizes. An upright symbol 288 wide and 100 deep must ink 288
            // dots down and 100 across. Upside down it keeps both sizes.
            EXPECT_EQ(down, sideways ? wide : deep);
            EXPECT_EQ(across, sideways ? deep : wide);
        }
    }
}

}  // namespace
