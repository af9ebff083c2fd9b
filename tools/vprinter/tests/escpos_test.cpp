/*
 * Tests the printer-stream scanner, the settings-frame check and the text decoder. ScanInPieces
 * feeds a job to a vp::Scanner in chunks of a chosen size and records what its two callbacks
 * report. The scanner tests compare these results across chunk sizes, from one byte to the whole
 * job. That way a status request, a data block or a settings frame split at any boundary must give
 * the same result. The random test uses a walk over the whole stream with vp::ItemAt as the
 * reference for what the scanner should find.
 */
#include "tools/vprinter/escpos.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vp::Bytes;

namespace {

// Everything the scanner reported, in order of arrival: request numbers from onStatus and the full
// frames from onSettings.
struct Seen {
    std::vector<int> status;
    std::vector<Bytes> frames;
};

// Feeds s in consecutive chunks of piece bytes, so 12 bytes with piece 5 go in as 5, 5 and 2.
// piece must be at least 1, since the loop advances by it. The callbacks capture seen by
// reference, which works because the scanner is local to this call.
Seen ScanInPieces(const Bytes& s, size_t piece) {
    Seen seen;
    vp::Scanner sc;
    sc.onStatus = [&](int n) { seen.status.push_back(n); };
    sc.onSettings = [&](const Bytes& f) { seen.frames.push_back(f); };
    // std::min keeps the last, shorter chunk from reading past the end.
    for (size_t i = 0; i < s.size(); i += piece)
        sc.Feed(s.data() + i, std::min(piece, s.size() - i));
    return seen;
}

// Joins the parts in order; an empty list gives an empty stream.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The string's bytes only, without a terminating NUL.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The code page frame for CP437 over USB, checksum 0x2236.
const Bytes kCodePageFrame = {0x1B, 0x1B, 0x45, 0x02, 0x01, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00, 0x36, 0x22, 0x00, 0x00};

}  // namespace

// Status requests are found wherever they stand in a job, however the job is
// cut into pieces, and never inside a data block that merely contains their bytes.
TEST(Scanner, FindsStatusRequestsOnlyOutsideDataBlocks) {
    // The header announces 2 bytes by 2 rows, so the four data bytes 10 04 01 10 belong to the
    // block and their 10 04 01 must not count as a request.
    const Bytes raster = {0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x02, 0x00, 0x10, 0x04, 0x01, 0x10};
    // Only three requests stand outside a block: the 10 04 01 after "Hello" and the 10 04 02 and
    // 10 04 04 at the end, hence {1, 2, 4}.
    const Bytes job = Cat({Str("Hello"), {0x10, 0x04, 0x01}, raster, {0x1B, 0x45, 0x10},  // ESC E n with n = DLE
                           {0x1D, 0x6B, 0x04}, Str("AB"), {0x10}, {0x00},                 // CODE39, NUL ended... DLE inside data
                           {0x1D, 0x6B, 0x49, 0x03, 0x10, 0x04, 0x03},                    // CODE128 whose data is 10 04 03
                           {0x1D, 0x28, 0x6B, 0x06, 0x00, 0x31, 0x50, 0x30, 0x10, 0x04, 0x04},
                           Str("x"), {0x10, 0x04, 0x02, 0x10, 0x04, 0x04}});
    // Sizes 1, 2 and 7 split headers and requests at many different offsets; the whole job is the
    // unsplit baseline.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), job.size()}) {
        Seen s = ScanInPieces(job, piece);
        EXPECT_EQ(s.status, (std::vector<int>{1, 2, 4})) << "piece " << piece;
    }
}

TEST(Scanner, LargeRasterIsSkippedWithoutBuffering) {
    // 72 x 1024 = 73728 data bytes, all 0x10, so any byte wrongly taken as outside the block would
    // begin a request. With pieces of 4096 the block spans many Feed calls, so the scanner has to
    // count the bytes still owed rather than gather the block.
    Bytes job = {0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x00, 0x04};  // 72 bytes x 1024 rows
    job.resize(job.size() + 72 * 1024, 0x10);
    job.insert(job.end(), {0x04, 0x10, 0x04, 0x02});
    // The 04 right after the block is text; the request after it counts.
    EXPECT_EQ(ScanInPieces(job, 4096).status, std::vector<int>{2});
}

// With pieces of 3 the frame arrives over several calls. It must still be reported once, byte for
// byte, and the request after it must still be seen.
TEST(Scanner, SettingsFrameCompleteAcrossPieces) {
    const Bytes job = Cat({Str("a"), kCodePageFrame, {0x10, 0x04, 0x01}});
    Seen s = ScanInPieces(job, 3);
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0], kCodePageFrame);
    EXPECT_TRUE(vp::SettingsFrameValid(s.frames[0]));
    EXPECT_EQ(s.status, std::vector<int>{1});
}

TEST(SettingsFrame, ChecksumIsModbus) {
    // Print mode "58mm" over COM: checksum 0xAC7B.
    Bytes f = {0x1B, 0x1B, 0x45, 0x02, 0x02, 0x02, 0x1A, 0x01, 0x00, 0x00, 0x00, 0x7B, 0xAC, 0x55};
    EXPECT_TRUE(vp::SettingsFrameValid(f));
    EXPECT_TRUE(vp::SettingsFrameValid(kCodePageFrame));
    // Changing the frame's last byte must fail the check, which shows the checksum covers it.
    f[13] = 0x33;
    EXPECT_FALSE(vp::SettingsFrameValid(f));
    // A frame cut to its first 12 bytes is refused rather than read past its end.
    EXPECT_FALSE(vp::SettingsFrameValid(Bytes(kCodePageFrame.begin(), kCodePageFrame.begin() + 12)));
}

TEST(Decode, NamesCommandsAndQuotesText) {
    struct Case {
        Bytes in;
        std::string out;
    } cases[] = {
        {{0x1B, 0x40}, "Initialize\n"},
        {Cat({Str("Tot\xE4l"), {0x0D, 0x0A, 0x0A}}), "Text \"Tot\\xE4l\"\nNewLine\nLF\n"},
        {{0x1B, 0x45, 0x01, 0x1B, 0x2D, 0x02}, "SetEmphasized 1\nSetUnderline 2\n"},
        {{0x1D, 0x4C, 0x2C, 0x01}, "SetLeftMargin 300\n"},
        {{0x1C, 0x33, 0x1E}, "SetLineSpacing 30\n"},
        {{0x1B, 0x69, 0x1B, 0x6D, 0x0C}, "FullCut\nPartialCut\nPrintPage (FF)\n"},
        {{0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x40, 0x02, 0xE0, 0x01}, "SetPrintArea 0 0 576 480\n"},
        {{0x10, 0x04, 0x01, 0x10, 0x04, 0x04}, "RequestPrinterStatus (DLE EOT 1)\nRequestPaperStatus (DLE EOT 4)\n"},
        {{0x1B, 0x70, 0x00, 0x19, 0xFA}, "GeneratePulse 00 19 FA (drawer kick, pin 2)\n"},
        {{0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x01, 0x00, 0xFF, 0x10}, "PrintRaster 16x1 dots (mode 0)\n"},
        {Cat({{0x1D, 0x6B, 0x49, 0x04}, Str("{B12")}), "PrintBarCode CODE128 \"{B12\"\n"},
        {Cat({{0x1D, 0x6B, 0x04}, Str("AB"), {0x00}}), "PrintBarCode CODE39 \"AB\"\n"},
        {Cat({{0x1D, 0x28, 0x6B, 0x05, 0x00, 0x31, 0x50, 0x30}, Str("hi")}), "StoreQrData \"hi\"\n"},
        {{0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}, "PrintQrCode 31 51 30\n"},
        {kCodePageFrame, "SettingsFrame interface=01 command=02 data=0000 crc=ok\n"},
        // Graphics are named with their size, not dumped.
        {{0x1D, 0x28, 0x4C, 0x0C, 0x00, 0x30, 0x70, 0x30, 0x01, 0x01, 0x31, 0x10, 0x00, 0x01, 0x00, 0xFF, 0x00,
          0x1D, 0x38, 0x4C, 0x02, 0x00, 0x00, 0x00, 0x30, 0x32},
         "StoreGraphics 16x1 dots (tone 48, scale 1x1, colour 49)\nPrintGraphics\n"},
        {{0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, 0x4C, 0x31, 0x01, 0x01}, "PrintNvGraphics key L1 scale 1x1\n"},
        {{0x10, 0x14, 0x01, 0x01, 0x03, 0x10, 0x14, 0x07, 0x01},
         "GeneratePulseRealtime 01 01 03 (drawer kick, pin 5)\nTransmitStatusRealtime 07 01\n"},
        // Unknown commands are passed over by their two bytes; the rest still decodes.
        {Cat({{0x1B, 0x99}, Str("ok")}), "Unknown 1B 99\nText \"ok\"\n"},
        {{0x1D, 0x76, 0x30, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00}, "PrintRaster 16x4 dots (mode 0) (truncated)\n"},
        {{0x1B}, "Truncated 1B\n"},
    };
    // The whole decoded text is compared, so every newline and quote must match.
    for (const Case& c : cases) EXPECT_EQ(vp::Decode(c.in), c.out);
}

// However a stream is cut into pieces, the scanner finds the same requests
// as a walk over the whole stream.
TEST(Scanner, PiecesAgreeWithTheWholeStream) {
    // A fixed seed in this linear congruential step makes every round the same on each run; next
    // yields bits 16 to 23, so 0 to 255.
    uint32_t seed = 777;
    auto next = [&] { seed = seed * 1103515245u + 12345u; return (seed >> 16) & 0xFF; };
    const uint8_t prefixes[] = {0x1B, 0x1D, 0x1C, 0x10, 0x04, 0x10, 0x04, 0x45};
    for (int round = 0; round < 200; ++round) {
        Bytes s;
        // Even lengths from 20 to 530 bytes.
        const int len = 20 + int(next()) * 2;
        for (int k = 0; k < len; ++k) {
            uint32_t r = next();
            // About half the bytes come from the prefix list, which is heavy in command starts and
            // request pieces. The rest are 0 to 7, so lengths and request numbers stay small.
            s.push_back(r < 128 ? prefixes[r % 8] : uint8_t(next() % 8));
        }
        std::vector<int> whole;
        size_t frames = 0;
        for (size_t i = 0; i < s.size();) {
            vp::Item it;
            // The reference stops at the first incomplete or unreadable item, because the scanner
            // would still be waiting for its remaining bytes.
            if (!vp::ItemAt(&s[i], s.size() - i, it) || it.length > s.size() - i) break;
            // The request number is the byte after the two-byte request prefix.
            if (it.kind == vp::ItemKind::Status) whole.push_back(s[i + 2]);
            if (it.kind == vp::ItemKind::Settings) ++frames;
            i += it.length;
        }
        // Chunks of 1, 5 and 64 bytes must each agree with the whole-stream walk on requests and
        // frame count.
        for (size_t piece : {size_t(1), size_t(5), size_t(64)}) {
            Seen seen = ScanInPieces(s, piece);
            EXPECT_EQ(seen.status, whole) << "round " << round << " piece " << piece;
            EXPECT_EQ(seen.frames.size(), frames) << "round " << round;
        }
    }
}
