/*
 * Builds the ESC/POS byte sequences behind each EscCmd operation. Most operations append a fixed
 * prefix plus their arguments, each cut to one byte, through a single Put, so a failed append
 * leaves the buffer as it was and marks it failed. Bar codes are checked and framed by
 * OneDimensional, which throws OposError on refused data before appending anything. PDF417 and QR
 * go through TwoDimensional as one store-and-print append. Pictures are converted by
 * ConvertToRaster and framed with a size header that is rolled back if the image bytes cannot
 * follow.
 */
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/escpos/cmd.h"
#include "svcobj/escpos/image_conversion.h"

namespace {

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D, FS = 0x1C, DLE = 0x10, DC4 = 0x14, EOT = 0x04;
constexpr std::uint8_t LF = 0x0A, CR = 0x0D, FF = 0x0C;

const char* const kBarCodeRefused =
    "Method PrintBarCode threw an exception.  Attempt was made to perform an illegal or unsupported "
    "operation with the device, or an invalid parameter value was used.";

// These split values into the two-byte nL/nH fields, low byte first: 600 gives Low 88 and High 2.
// Byte keeps only the low eight bits, so 300 becomes 44.
inline std::uint8_t Low(int v) { return static_cast<std::uint8_t>(v % 256); }
inline std::uint8_t High(int v) { return static_cast<std::uint8_t>(v / 256); }
inline std::uint8_t Byte(int v) { return static_cast<std::uint8_t>(v); }

// The whole sequence goes in one Append, so a command is either added entirely or not at all.
int Put(Cmd& cmd, std::initializer_list<std::uint8_t> bytes) {
    return cmd.Append(bytes.begin(), static_cast<int>(bytes.size()));
}

bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCodabarStartStop(char c) { return c >= 'A' && c <= 'D'; }

// This is used only when a caller asks for a data check, and any symbology byte not listed is
// refused outright.
bool BarCodeDataAccepted(std::string_view d, int m) {
    const std::size_t n = d.size();
    switch (m) {
    case 0x41:  // UPC-A
        return (n == 11 || n == 12) && AllDigits(d);
    case 0x42:  // UPC-E: full form, or six characters ending in a digit
        // The six-character form checks only its last character, which selects the expansion in
        // ExpandUpcE.
        return ((n == 11 || n == 12) && d[0] == '0' && AllDigits(d)) || (n == 6 && IsDigit(d[5]));
    case 0x43:  // EAN-13
        return (n == 12 || n == 13) && AllDigits(d);
    case 0x44:  // EAN-8
        return (n == 7 || n == 8) && AllDigits(d);
    case 0x47:  // Codabar: start and stop characters only at the ends
        // The upper bound matches the one-byte length field written by OneDimensional.
        if (n < 2 || n > 255) return false;
        if (!IsCodabarStartStop(d.front()) || !IsCodabarStartStop(d.back())) return false;
        // Example: "A123B" passes, while "AB12C" fails because B sits inside. Characters other
        // than A..D are not checked.
        return std::none_of(d.begin() + 1, d.end() - 1, IsCodabarStartStop);
    default:
        return false;
    }
}

// UPC-E given as six characters goes to the printer in its 11-character form.
std::string ExpandUpcE(std::string_view d) {
    // The data needs at least six characters, and the last one chooses where the zeros go. For
    // example "123453" ends in 3 and becomes "01230000045".
    const char d1 = d[0], d2 = d[1], d3 = d[2], d4 = d[3], d5 = d[4], d6 = d[5];
    switch (d6) {
    case '0': case '1': case '2':
        return {'0', d1, d2, d6, '0', '0', '0', '0', d3, d4, d5};
    case '3':
        return {'0', d1, d2, d3, '0', '0', '0', '0', '0', d4, d5};
    case '4':
        return {'0', d1, d2, d3, d4, '0', '0', '0', '0', '0', d5};
    default:
        return {'0', d1, d2, d3, d4, d5, '0', '0', '0', '0', d6};
    }
}

// Two-dimensional symbol: store the data (function 80), then print it (81).
int TwoDimensional(Cmd& cmd, std::string_view data, std::uint8_t symbol, bool trailingFeed) {
    // The stored length counts the three bytes after pL pH (symbol, 0x50, 0x30) as well as the
    // data, so 100 data bytes give pL 103 and pH 0.
    const long long stored = static_cast<long long>(data.size()) + 3;
    // The length field has two bytes; a longer symbol would corrupt the stream.
    if (stored > 0xFFFF) return cmd.Refuse();
    const int p = static_cast<int>(stored);
    std::string bytes;
    // The 17 extra bytes are eight for the store header, eight for the print command and one for
    // the optional line feed.
    bytes.reserve(data.size() + 17);
    const char store[] = {GS, '(', 'k', static_cast<char>(Low(p)), static_cast<char>(High(p)), static_cast<char>(symbol), 0x50, 0x30};
    const char print[] = {GS, '(', 'k', 0x03, 0x00, static_cast<char>(symbol), 0x51, 0x30};
    bytes.append(store, sizeof store);
    bytes.append(data);
    bytes.append(print, sizeof print);
    if (trailingFeed) bytes.push_back(static_cast<char>(LF));
    // Store and print go out in one append, so a refusal never leaves stored data without its
    // print command.
    return cmd.Append(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

int EscCmd::Initialize() { return Put(*this, {ESC, '@'}); }
// Both identity requests, GS I 1 and GS I 2, go out in one append.
int EscCmd::RequestPrinterIds() { return Put(*this, {GS, 'I', 1, GS, 'I', 2}); }
int EscCmd::RequestPrinterInfo() {
    return Put(*this, {GS, 'I', 0x41, GS, 'I', 0x42, GS, 'I', 0x43, GS, 'I', 0x44, GS, 'I', 0x45});
}
int EscCmd::SetEmphasized(int n) { return Put(*this, {ESC, 'E', Byte(n)}); }
int EscCmd::SelectPeripheral(int n) { return Put(*this, {ESC, '=', Byte(n)}); }
int EscCmd::SelectCodeTable(int n) { return Put(*this, {ESC, 't', Byte(n)}); }
int EscCmd::SetParameterBlock(int a, int b, int c, int d) {
    return Put(*this, {GS, '(', '0', 6, 0, Byte(a), Byte(b), Byte(c), Byte(d)});
}
int EscCmd::SetDoubleStrike(int n) { return Put(*this, {ESC, 'G', Byte(n)}); }
int EscCmd::SetUnderline(int n) { return Put(*this, {ESC, '-', Byte(n)}); }
int EscCmd::SetCharacterSize(int n) { return Put(*this, {GS, '!', Byte(n)}); }
int EscCmd::FeedDots(int n) { return Put(*this, {ESC, 'J', Byte(n)}); }
int EscCmd::FeedLines(int n) { return Put(*this, {ESC, 'd', Byte(n)}); }
int EscCmd::SelectInternationalSet(int n) { return Put(*this, {ESC, 'R', Byte(n)}); }
int EscCmd::SetUpsideDown(int n) { return Put(*this, {ESC, '{', Byte(n)}); }
int EscCmd::SetRotate90(int n) { return Put(*this, {ESC, 'V', Byte(n)}); }
// Appends nothing and always succeeds.
int EscCmd::NoOperation(int) { return OPOS_SUCCESS; }
int EscCmd::SelectFont(int n) { return Put(*this, {ESC, 'M', Byte(n)}); }
int EscCmd::SetLeftMargin(int nL, int nH) { return Put(*this, {GS, 'L', Byte(nL), Byte(nH)}); }
int EscCmd::SetPrintAreaWidth(int nL, int nH) { return Put(*this, {GS, 'W', Byte(nL), Byte(nH)}); }

// Each multi-byte mode first sends FS & and then picks its variant with ESC 9 n (0, 3 or 1). Every
// other value sends FS . alone.
int EscCmd::SelectCharacterMode(int set) {
    switch (set) {
    case 255: return Put(*this, {FS, '&', ESC, '9', 0x00});
    case 254: return Put(*this, {FS, '&', ESC, '9', 0x03});
    case 253: return Put(*this, {FS, '&', ESC, '9', 0x01});
    default: return Put(*this, {FS, '.'});
    }
}

int EscCmd::SetLineSpacing(int n) { return Put(*this, {FS, '3', Byte(n)}); }
int EscCmd::SetJustification(int n) { return Put(*this, {ESC, 'a', Byte(n)}); }
int EscCmd::FullCut() { return Put(*this, {ESC, 'i'}); }
int EscCmd::PartialCut() { return Put(*this, {ESC, 'm'}); }
int EscCmd::NewLine() { return Put(*this, {CR, LF}); }

int EscCmd::FeedBlankLines(int count) {
    // Counts 1..299 become that many bare LFs from a stack buffer. Zero, negative and larger
    // counts all fall back to five CR LF pairs, so 300 yields 10 bytes.
    if (count >= 1 && count <= 299) {
        std::uint8_t feeds[299];
        std::memset(feeds, LF, sizeof feeds);
        return Append(feeds, count);
    }
    return Put(*this, {CR, LF, CR, LF, CR, LF, CR, LF, CR, LF});
}

int EscCmd::SetAbsolutePosition(int nL, int nH) { return Put(*this, {ESC, '$', Byte(nL), Byte(nH)}); }
int EscCmd::SetPageVerticalPosition(int nL, int nH) { return Put(*this, {GS, '$', Byte(nL), Byte(nH)}); }
int EscCmd::SelectStandardMode() { return Put(*this, {ESC, 'S'}); }
int EscCmd::SelectPageMode() { return Put(*this, {ESC, 'L'}); }
int EscCmd::PrintPage() { return Put(*this, {FF}); }

int EscCmd::SetPrintArea(int x, int y, int dx, int dy) {
    return Put(*this, {ESC, 'W', Low(x), High(x), Low(y), High(y), Low(dx), High(dx), Low(dy), High(dy)});
}

// Rotations 0x0001, 0x0101 and 0x0102 map to 0, 3 and 1, and every other value becomes 2.
int EscCmd::SetPrintDirection(int rotation) {
    std::uint8_t n;
    switch (rotation) {
    case 0x0001: n = 0; break;  // normal
    case 0x0101: n = 3; break;  // right 90
    case 0x0102: n = 1; break;  // left 90
    default: n = 2; break;
    }
    return Put(*this, {ESC, 'T', n});
}

int EscCmd::Raster(const PixelView& bitmap, int width, bool bottomUp) {
    RasterImage raster;
    // A picture the converter rejects is refused before any byte is written.
    if (!ConvertToRaster(bitmap, width, bottomUp, raster)) return Refuse();
    const int x = raster.bytesPerRow, y = raster.rows;
    // The header holds each size in two bytes; a larger picture cannot be framed.
    if (x > 0xFFFF || y > 0xFFFF) return Refuse();
    // The length is remembered so that a failed image append can drop the header already written.
    const int before = Length();
    int rc = Put(*this, {GS, 'v', '0', 0, Low(x), High(x), Low(y), High(y)});
    // A failed header append leaves the buffer untouched, so there is nothing to roll back at this
    // point.
    if (rc != OPOS_SUCCESS) return rc;
    rc = Append(raster.bytes.data(), static_cast<int>(raster.bytes.size()));
    // A header without its raster would make the printer eat what follows.
    if (rc != OPOS_SUCCESS) TruncateTo(before);
    return rc;
}

int EscCmd::PrintRaster(const PixelView& bitmap, int width) { return Raster(bitmap, width, false); }
int EscCmd::PrintRasterBottomUp(const PixelView& bitmap, int width) { return Raster(bitmap, width, true); }

int EscCmd::SetHriPosition(int position) {
    // Only 1 and 2 pass through, and every other position, negatives included, selects 0.
    const std::uint8_t n = position == 1 ? 1 : position == 2 ? 2 : 0;
    return Put(*this, {GS, 'H', n});
}
int EscCmd::SetBarCodeHeight(int n) { return Put(*this, {GS, 'h', Byte(n)}); }
int EscCmd::SetBarCodeWidth(int n) { return Put(*this, {GS, 'w', Byte(n)}); }

int EscCmd::OneDimensional(std::string_view data, int m, bool limitLength, bool checkData) {
    // Both checks throw before anything is appended, so the buffer stays unchanged on refusal.
    if (limitLength && data.size() > 255) throw OposError(kBarCodeRefused);
    if (checkData && !BarCodeDataAccepted(data, Byte(m))) throw OposError(kBarCodeRefused);
    std::string expanded;
    // Expansion depends only on the symbology byte and the data's shape, so it also happens when
    // the data check is off.
    if (Byte(m) == 0x42 && data.size() == 6 && IsDigit(data[5])) {
        expanded = ExpandUpcE(data);
        // expanded lives until the function returns, which keeps the view valid through the memcpy
        // below.
        data = expanded;
    }
    // Without a data check the length still has to fit its one byte.
    if (data.size() > 255) throw OposError(kBarCodeRefused);
    // The buffer has room for GS k m n, up to 255 data bytes and the trailing LF: 260 bytes.
    std::uint8_t bytes[4 + 255 + 1];
    bytes[0] = GS;
    bytes[1] = 'k';
    bytes[2] = Byte(m);
    bytes[3] = static_cast<std::uint8_t>(data.size());
    std::memcpy(bytes + 4, data.data(), data.size());
    bytes[4 + data.size()] = LF;
    // The five extra bytes are the four-byte header and the LF, so 12 digits append 17 bytes.
    return Append(bytes, static_cast<int>(data.size()) + 5);
}

// UPC relies on the data check alone, Codabar gets both checks, and the other kinds get only the
// length limit. The later 255 check still covers expanded data.
int EscCmd::PrintUpcBarCode(std::string_view data, int m) { return OneDimensional(data, m, false, true); }
int EscCmd::PrintEanBarCode(std::string_view data, int m) { return OneDimensional(data, m, true, false); }
int EscCmd::PrintCode93BarCode(std::string_view data, int m) { return OneDimensional(data, m, true, false); }
int EscCmd::PrintItfBarCode(std::string_view data, int m) { return OneDimensional(data, m, true, false); }
int EscCmd::PrintCodabarBarCode(std::string_view data, int m) { return OneDimensional(data, m, true, true); }
int EscCmd::PrintOtherBarCode(std::string_view data, int m) { return OneDimensional(data, m, true, false); }
int EscCmd::PrintCode128BarCode(std::string_view data, int m) { return OneDimensional(data, m, true, false); }

// The clamps compare unsigned, so negative sizes take the default too.
int EscCmd::SetPdf417ModuleWidth(int n) {
    const unsigned u = static_cast<unsigned>(n);
    // u - 2 <= 4 accepts 2..6. n = 1 wraps to a huge unsigned value and takes the default 3, as
    // does any n above 6.
    return Put(*this, {GS, '(', 'k', 3, 0, '0', 'C', Byte(u - 2 <= 4 ? n : 3)});
}
int EscCmd::SetPdf417RowHeight(int n) {
    const unsigned u = static_cast<unsigned>(n);
    // Accepts 2..8, and anything else becomes 5.
    return Put(*this, {GS, '(', 'k', 3, 0, '0', 'D', Byte(u - 2 <= 6 ? n : 5)});
}
int EscCmd::SetPdf417Columns(int n) {
    const unsigned u = static_cast<unsigned>(n);
    // Accepts 0..30, and anything else becomes 0.
    return Put(*this, {GS, '(', 'k', 3, 0, '0', 'A', Byte(u <= 30 ? n : 0)});
}
// Symbol byte '0' with a trailing line feed. PrintQrCode uses '1' and no feed.
int EscCmd::PrintPdf417(std::string_view data) { return TwoDimensional(*this, data, '0', true); }
int EscCmd::SetQrModuleSize(int n) {
    const unsigned u = static_cast<unsigned>(n);
    // Accepts 1..15, and anything else becomes 5.
    return Put(*this, {GS, '(', 'k', 3, 0, '1', 'C', Byte(u - 1 <= 14 ? n : 5)});
}
int EscCmd::SetQrErrorCorrection(int n) {
    const unsigned u = static_cast<unsigned>(n);
    // Accepts 48..51, the characters '0'..'3', and anything else becomes 48.
    return Put(*this, {GS, '(', 'k', 3, 0, '1', 'E', Byte(u - 48 <= 3 ? n : 48)});
}
int EscCmd::PrintQrCode(std::string_view data, int) { return TwoDimensional(*this, data, '1', false); }

// Each argument is cut to one byte, so values above 255 wrap.
int EscCmd::GeneratePulseRealtime(int fn, int m, int t) { return Put(*this, {DLE, DC4, Byte(fn), Byte(m), Byte(t)}); }
int EscCmd::GeneratePulse(int m, int t1, int t2) { return Put(*this, {ESC, 'p', Byte(m), Byte(t1), Byte(t2)}); }
// All four status kinds, n = 1..4, go out in one append, while each narrower request below sends
// one of them.
int EscCmd::RequestAllStatus() { return Put(*this, {DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4}); }
int EscCmd::RequestPrinterStatus() { return Put(*this, {DLE, EOT, 1}); }
int EscCmd::RequestOfflineStatus() { return Put(*this, {DLE, EOT, 2}); }
int EscCmd::RequestErrorStatus() { return Put(*this, {DLE, EOT, 3}); }
int EscCmd::RequestPaperStatus() { return Put(*this, {DLE, EOT, 4}); }
// 66 selects the partial cut and 65 the full one, each followed by a feed argument of 0.
int EscCmd::FeedToCutterAndCut(bool partial) { return Put(*this, {GS, 'V', Byte(partial ? 66 : 65), 0}); }
