/*
 * Splits an ESC/POS byte stream into items: text, control bytes, table commands, DLE EOT status
 * requests and settings frames. ItemAt is the single length rule: for the bytes at the start of a
 * buffer it gives the header (the bytes to look at) and the total length (header plus payload), or
 * false while more bytes are needed. Scanner::Feed applies it incrementally across chunks, keeps
 * only headers, skips payloads and hands status requests and whole settings frames to callbacks.
 * Decode applies it to a complete buffer and writes one readable line per item. Crc16Modbus and
 * SettingsFrameValid check a settings frame's stored CRC.
 */
#include "tools/vprinter/escpos.h"

#include <cstdio>
#include <cstring>

namespace vp {
namespace {

// How an item's length is found once its two prefix bytes are known: kFixed uses the table's
// parameter count, and every other value has its own rule in ItemAt, driven by counts or
// terminators inside the item.
enum Special {
    kFixed,
    kParen,        // 1D 28 / 1B 28 / 1C 28: fn pL pH data
    kRaster,       // 1D 76 30 m xL xH yL yH data
    kBarcode,      // 1D 6B m ...
    kBitImage,     // 1B 2A m nL nH data
    kGs8L,         // 1D 38 4C p1 p2 p3 p4 data
    kNulEnded,     // 1B 44 n1 .. 00
    kUserChars,    // 1B 26 y c1 c2 [x d1..d(y*x)]...
    kGsStar,       // 1D 2A x y data(x*y*8)
    kGsCut,        // 1D 56 m [n]
    kSettings,     // 1B 1B 45 ...
    kDleEot,       // 10 04 n
    kDleDc4,       // 10 14 fn ...: length by fn
    kGsQ0,         // 1D 51 30 m xL xH yL yH data(x*y)
    kFsQ,          // 1C 71 n [xL xH yL yH data(x*y*8)]*n
    kFsG,          // 1C 67 fn m a1..a4 nL nH [data]: user memory write (fn 1, with data) or read (fn 2)
};

// A two-byte command prefix and its name; params is read only for kFixed entries, where header and
// length are both 2 + params.
struct Cmd {
    uint8_t p0, p1;
    int params;  // bytes after the two prefix bytes (fixed commands)
    const char* name;
    Special special;
};

// One table for the whole command set the printer knows: prefix, parameter
// bytes, name. Names follow the driver's operations where there is one.
const Cmd kCommands[] = {
    {0x1B, 0x40, 0, "Initialize", kFixed},
    {0x1B, 0x45, 1, "SetEmphasized", kFixed},
    {0x1B, 0x3D, 1, "SelectPeripheral", kFixed},
    {0x1B, 0x74, 1, "SelectCodeTable", kFixed},
    {0x1B, 0x47, 1, "SetDoubleStrike", kFixed},
    {0x1B, 0x2D, 1, "SetUnderline", kFixed},
    {0x1B, 0x4A, 1, "FeedDots", kFixed},
    {0x1B, 0x64, 1, "FeedLines", kFixed},
    {0x1B, 0x52, 1, "SelectInternationalSet", kFixed},
    {0x1B, 0x7B, 1, "SetUpsideDown", kFixed},
    {0x1B, 0x56, 1, "SetRotate90", kFixed},
    {0x1B, 0x4D, 1, "SelectFont", kFixed},
    {0x1B, 0x39, 1, "SelectCharacterMode (ESC 9)", kFixed},
    {0x1B, 0x61, 1, "SetJustification", kFixed},
    {0x1B, 0x69, 0, "FullCut", kFixed},
    {0x1B, 0x6D, 0, "PartialCut", kFixed},
    {0x1B, 0x24, 2, "SetAbsolutePosition", kFixed},
    {0x1B, 0x53, 0, "SelectStandardMode", kFixed},
    {0x1B, 0x4C, 0, "SelectPageMode", kFixed},
    {0x1B, 0x57, 8, "SetPrintArea", kFixed},
    {0x1B, 0x54, 1, "SetPrintDirection", kFixed},
    {0x1B, 0x70, 3, "GeneratePulse", kFixed},
    {0x1B, 0x21, 1, "SelectPrintMode", kFixed},
    {0x1B, 0x20, 1, "SetRightSpacing", kFixed},
    {0x1B, 0x25, 1, "SelectUserCharacters", kFixed},
    {0x1B, 0x32, 0, "DefaultLineSpacing", kFixed},
    {0x1B, 0x33, 1, "SetLineSpacing (ESC 3)", kFixed},
    {0x1B, 0x3F, 1, "CancelUserCharacter", kFixed},
    {0x1B, 0x5C, 2, "SetRelativePosition", kFixed},
    {0x1B, 0x63, 2, "SelectPaperSensor", kFixed},
    {0x1B, 0x72, 1, "SelectColor", kFixed},
    {0x1B, 0x75, 1, "TransmitPeripheralStatus", kFixed},
    {0x1B, 0x76, 0, "TransmitPaperStatus", kFixed},
    {0x1B, 0x65, 1, "ReverseFeedLines", kFixed},
    {0x1B, 0x0C, 0, "PrintPageData", kFixed},
    {0x1B, 0x44, 0, "SetTabPositions", kNulEnded},
    {0x1B, 0x2A, 0, "PrintBitImage", kBitImage},
    {0x1B, 0x26, 0, "DefineUserCharacters", kUserChars},
    {0x1B, 0x4B, 1, "ReverseFeedDots", kFixed},
    {0x1B, 0x55, 1, "SetUnidirectional", kFixed},
    {0x1B, 0x3C, 0, "ReturnHome", kFixed},
    {0x1B, 0x28, 0, "ESC (", kParen},
    {0x1B, 0x1B, 0, "SettingsFrame", kSettings},
    {0x1D, 0x49, 1, "RequestPrinterId", kFixed},
    {0x1D, 0x21, 1, "SetCharacterSize", kFixed},
    {0x1D, 0x4C, 2, "SetLeftMargin", kFixed},
    {0x1D, 0x57, 2, "SetPrintAreaWidth", kFixed},
    {0x1D, 0x24, 2, "SetPageVerticalPosition", kFixed},
    {0x1D, 0x48, 1, "SetHriPosition", kFixed},
    {0x1D, 0x68, 1, "SetBarCodeHeight", kFixed},
    {0x1D, 0x77, 1, "SetBarCodeWidth", kFixed},
    {0x1D, 0x66, 1, "SelectHriFont", kFixed},
    {0x1D, 0x42, 1, "SetReversePrint", kFixed},
    {0x1D, 0x2F, 1, "PrintDownloadedImage", kFixed},
    {0x1D, 0x3A, 0, "MacroDefinition", kFixed},
    {0x1D, 0x50, 2, "SetMotionUnits", kFixed},
    {0x1D, 0x61, 1, "EnableStatusBack", kFixed},
    {0x1D, 0x72, 1, "TransmitStatus", kFixed},
    {0x1D, 0x5C, 2, "SetRelativeVerticalPosition", kFixed},
    {0x1D, 0x5E, 3, "ExecuteMacro", kFixed},
    {0x1D, 0x56, 0, "Cut (GS V)", kGsCut},
    {0x1D, 0x76, 0, "PrintRaster", kRaster},
    {0x1D, 0x6B, 0, "PrintBarCode", kBarcode},
    {0x1D, 0x28, 0, "GS (", kParen},
    {0x1D, 0x54, 1, "SetPositionToLineStart", kFixed},
    {0x1D, 0x62, 1, "SetSmoothing", kFixed},
    {0x1D, 0x63, 0, "PrintCounter", kFixed},
    {0x1D, 0x45, 1, "SelectHeadControl", kFixed},
    {0x1D, 0x6A, 1, "EnableInkStatusBack", kFixed},
    {0x1D, 0x67, 4, "MaintenanceCounter", kFixed},
    {0x1D, 0x7A, 3, "SetOnlineRecoveryWait", kFixed},
    {0x1D, 0x51, 0, "PrintVariableBitImage", kGsQ0},
    {0x1D, 0x38, 0, "GS 8", kGs8L},
    {0x1D, 0x2A, 0, "DefineDownloadedImage", kGsStar},
    {0x1C, 0x26, 0, "SelectCharacterMode (FS &)", kFixed},
    {0x1C, 0x2E, 0, "SelectCharacterMode (FS .)", kFixed},
    {0x1C, 0x33, 1, "SetLineSpacing", kFixed},
    {0x1C, 0x21, 1, "SetKanjiPrintMode", kFixed},
    {0x1C, 0x2D, 1, "SetKanjiUnderline", kFixed},
    {0x1C, 0x43, 1, "SelectKanjiCodeSystem", kFixed},
    {0x1C, 0x53, 2, "SetKanjiSpacing", kFixed},
    {0x1C, 0x57, 1, "SetKanjiQuadruple", kFixed},
    {0x1C, 0x70, 2, "PrintNvImage", kFixed},
    {0x1C, 0x71, 0, "DefineNvImages", kFsQ},
    {0x1C, 0x32, 74, "DefineUserKanji", kFixed},
    {0x1C, 0x3F, 2, "CancelUserKanji", kFixed},
    {0x1C, 0x28, 0, "FS (", kParen},
    {0x1C, 0x67, 0, "UserMemory", kFsG},
    {0x10, 0x04, 1, "RequestStatus", kDleEot},
    {0x10, 0x05, 1, "RealtimeRequest", kFixed},
    {0x10, 0x14, 0, "GeneratePulseRealtime", kDleDc4},
};

// Linear search over kCommands; the first entry with the matching pair wins, and null means the
// pair is not in the table.
const Cmd* Find(uint8_t p0, uint8_t p1) {
    for (const Cmd& c : kCommands)
        if (c.p0 == p0 && c.p1 == p1) return &c;
    return nullptr;
}

// ESC, GS, FS and DLE are the only bytes that start a table lookup; any other byte is a one-byte
// text or control item.
bool IsPrefix(uint8_t b) { return b == 0x1B || b == 0x1D || b == 0x1C || b == 0x10; }

// A NUL-ended list is never longer than this; a stream without the NUL
// ends the list here rather than swallowing everything after it.
constexpr size_t kNulEndedMax = 260;

}  // namespace

// Returns false only when n is too short to tell the item's size. A true result can still report a
// length, and for kFixed even a header, larger than n; Feed then waits for more bytes, and Decode
// clips the item and marks it truncated.
bool ItemAt(const uint8_t* p, size_t n, Item& out) {
    if (n == 0) return false;
    out = Item{};
    if (!IsPrefix(p[0])) {
        out.kind = p[0] < 0x20 ? ItemKind::Control : ItemKind::Text;
        out.length = out.header = 1;
        out.name = "";
        return true;
    }
    // A lone prefix byte cannot be looked up yet.
    if (n < 2) return false;
    const Cmd* c = Find(p[0], p[1]);
    // An unknown pair is consumed as two bytes so the next byte is parsed afresh.
    if (!c) {
        out.kind = ItemKind::Unknown;
        out.length = out.header = 2;
        out.name = "Unknown";
        return true;
    }
    out.kind = ItemKind::Command;
    out.name = c->name;
    auto need = [&](size_t k) { return n >= k; };
    switch (c->special) {
    case kFixed:
        out.length = out.header = 2 + c->params;
        return true;
    case kDleEot:
        out.kind = ItemKind::Status;
        out.length = out.header = 3;
        return need(3);
    case kGsCut:
        if (!need(3)) return false;
        // Modes 65, 66, 97, 98, 103 and 104 carry one extra byte n. For example 1D 56 42 n takes 4
        // bytes, while 1D 56 00 takes 3.
        out.length = out.header = (p[2] == 65 || p[2] == 66 || p[2] == 97 || p[2] == 98 || p[2] == 103 || p[2] == 104) ? 4 : 3;
        return true;
    case kParen:
        if (!need(5)) return false;
        out.header = 5;
        // pL pH is a little-endian byte count after the five-byte header. For example 1D 28 6B 03
        // 00 31 43 05 has length 5 + 3 = 8.
        out.length = 5 + (p[3] | (p[4] << 8));
        return true;
    case kRaster:
        if (!need(3)) return false;
        // Other GS v forms are taken as a bare three-byte item with no payload.
        if (p[2] != 0x30 && p[2] != 0x00) {  // GS v other than 0: unknown, 3 bytes
            out.length = out.header = 3;
            return true;
        }
        if (!need(8)) return false;
        out.header = 8;
        // xL xH is bytes per line and yL yH the line count; p[3] is the mode. For example x = 2
        // and y = 10 give 8 + 20 = 28 bytes.
        out.length = 8 + size_t(p[4] | (p[5] << 8)) * size_t(p[6] | (p[7] << 8));
        return true;
    case kBarcode: {
        if (!need(3)) return false;
        uint8_t m = p[2];
        // Modes 0 to 6 end their data with NUL, and the scan stops at kNulEndedMax when no NUL
        // appears. Higher modes carry a count byte, so 1D 6B 49 05 plus five bytes of data is 9
        // bytes.
        if (m <= 6) {
            for (size_t i = 3; i < n; ++i) {
                if (p[i] == 0) { out.length = out.header = i + 1; return true; }
                if (i + 1 >= kNulEndedMax) { out.length = out.header = i + 1; return true; }
            }
            return false;
        }
        if (!need(4)) return false;
        out.header = 4;
        out.length = 4 + p[3];
        return true;
    }
    case kBitImage:
        if (!need(5)) return false;
        out.header = 5;
        // nL nH counts columns; modes 32 and 33 use three bytes per column. For example m = 33
        // with n = 100 gives 5 + 300 bytes.
        out.length = 5 + size_t(p[3] | (p[4] << 8)) * ((p[2] == 32 || p[2] == 33) ? 3 : 1);
        return true;
    case kGs8L:
        if (!need(3)) return false;
        // Only GS 8 L has a payload; any other third byte ends a three-byte item.
        if (p[2] != 0x4C) { out.length = out.header = 3; return true; }
        if (!need(7)) return false;
        out.header = 7;
        // A four-byte little-endian length follows the L.
        out.length = 7 + (size_t(p[3]) | size_t(p[4]) << 8 | size_t(p[5]) << 16 | size_t(p[6]) << 24);
        return true;
    case kNulEnded:
        // The parameter list starts right after the prefix. The whole item, NUL included, counts
        // as header, so Decode prints each parameter.
        for (size_t i = 2; i < n; ++i)
            if (p[i] == 0 || i + 1 >= kNulEndedMax) { out.length = out.header = i + 1; return true; }
        return false;
    case kGsStar:
        if (!need(4)) return false;
        out.header = 4;
        // x and y are in units of eight dots, so the data is x*y*8 bytes. For example x = 2 and y
        // = 3 give 4 + 48 = 52.
        out.length = 4 + size_t(p[2]) * p[3] * 8;
        return true;
    case kUserChars: {
        if (!need(5)) return false;
        // y bytes per column; each character from c1 to c2 brings its width x and then y*x bytes,
        // and c2 < c1 means none. For example y = 3, c1 = c2, x = 12 gives 5 + 1 + 36 = 42.
        size_t y = p[2], i = 5;
        int count = p[4] >= p[3] ? p[4] - p[3] + 1 : 0;
        for (int k = 0; k < count; ++k) {
            // The width byte p[i] must be present before it is read.
            if (!need(i + 1)) return false;
            i += 1 + y * p[i];
        }
        out.length = out.header = i;
        return true;
    }
    case kDleDc4:
        if (!need(3)) return false;
        // fn 1 pulse, 2 power-off: two bytes; 3 buzzer: five; 7 status: one; 8 clear buffer: seven
        out.length = out.header = p[2] == 3 ? 8 : p[2] == 7 ? 4 : p[2] == 8 ? 10 : 5;
        // Only fn 1 keeps the table name GeneratePulseRealtime.
        if (p[2] != 1) out.name = p[2] == 7 ? "TransmitStatusRealtime" : p[2] == 8 ? "ClearBufferRealtime" : "RealtimeFunction";
        return true;
    case kGsQ0:
        if (!need(3)) return false;
        if (p[2] != 0x30) { out.length = out.header = 3; return true; }
        if (!need(8)) return false;
        out.header = 8;
        out.length = 8 + size_t(p[4] | (p[5] << 8)) * size_t(p[6] | (p[7] << 8));
        return true;
    case kFsQ: {
        if (!need(3)) return false;
        size_t i = 3;
        for (int k = 0; k < p[2]; ++k) {
            if (!need(i + 4)) return false;
            // Each of the n images has four size bytes and x*y*8 data bytes. The header stays at
            // three bytes, so Feed skips every image as payload.
            i += 4 + size_t(p[i] | (p[i + 1] << 8)) * size_t(p[i + 2] | (p[i + 3] << 8)) * 8;
        }
        out.header = 3;
        out.length = i;
        return true;
    }
    case kFsG: {
        if (!need(3)) return false;
        // fn is accepted both as a binary value and as an ASCII digit.
        const bool write = p[2] == 1 || p[2] == 0x31, read = p[2] == 2 || p[2] == 0x32;
        if (!write && !read) { out.length = out.header = 3; return true; }
        if (!need(10)) return false;
        out.header = 10;
        // Only a write carries the nL nH data bytes after the ten-byte header.
        out.length = 10 + (write ? size_t(p[8] | (p[9] << 8)) : 0);
        return true;
    }
    case kSettings:
        if (!need(3)) return false;
        // ESC ESC without E is reported as a two-byte Unknown item, so the third byte, already
        // read, starts the next item; Feed relies on this.
        if (p[2] != 0x45) {
            out.kind = ItemKind::Unknown;
            out.name = "Unknown";
            out.length = out.header = 2;
            return true;
        }
        if (!need(9)) return false;
        out.kind = ItemKind::Settings;
        // Bytes 7 and 8 give the data length, and the fixed part is 13 bytes. A data count of 4
        // gives a 17-byte frame, all of it header.
        out.length = out.header = 13 + (p[7] | (p[8] << 8));
        return true;
    }
    return false;
}

// State persists across calls: skip_ counts payload bytes still to drop, and head_ holds the bytes
// of the item being recognised. Bytes are appended one at a time and ItemAt is retried until it
// can size the item, so a prefix split between two Feed calls is still recognised.
void Scanner::Feed(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        if (skip_ > 0) {
            // Drops as much of the pending payload as this chunk holds.
            size_t k = size_t(std::min<uint64_t>(skip_, n - i));
            skip_ -= k;
            i += k;
            continue;
        }
        // Text and control bytes between commands are discarded without being buffered.
        if (head_.empty() && !IsPrefix(p[i])) { ++i; continue; }
        head_.push_back(p[i++]);
        Item it;
        if (!ItemAt(head_.data(), head_.size(), it)) continue;
        // Recognition can use a byte beyond the item itself; that byte is re-fed on its own before
        // the rest of p is scanned.
        if (it.length < head_.size()) {
            // Telling the item's end took a byte past it (ESC ESC without E):
            // that byte starts the next item.
            Bytes rest(head_.begin() + long(it.length), head_.end());
            head_.clear();
            Feed(rest.data(), rest.size());
            continue;
        }
        if (it.kind == ItemKind::Settings) {
            // A settings frame is reported only once it is complete, so the callback always gets
            // the whole frame including its CRC.
            if (head_.size() < it.length) continue;  // frames are short: keep them whole
            if (onSettings) onSettings(head_);
        } else if (head_.size() < it.header) {
            continue;
        } else {
            // head_[2] is the DLE EOT parameter n.
            if (it.kind == ItemKind::Status && onStatus) onStatus(head_[2]);
            // Zero for items whose header is their whole length, such as kFixed and Unknown.
            skip_ = it.length - head_.size();
        }
        head_.clear();
    }
}

// CRC-16/MODBUS: starts at 0xFFFF, shifts right with the reflected polynomial 0xA001 and applies
// no final XOR.
uint16_t Crc16Modbus(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// The CRC covers the whole frame with its own slot, bytes 11 and 12, zeroed, and is compared with
// the little-endian value stored there.
bool SettingsFrameValid(const Bytes& f) {
    if (f.size() < 13) return false;
    Bytes copy = f;
    copy[11] = copy[12] = 0;
    return Crc16Modbus(copy.data(), copy.size()) == (f[11] | (f[12] << 8));
}

// Upper-case hex digits, with single spaces between bytes when spaced is set.
std::string Hex(const uint8_t* p, size_t n, bool spaced) {
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (spaced && i) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

namespace {

// Modes 0 to 6 and 65 to 73 share one list, so both 2 and 67 give EAN13; only the upper range
// reaches CODE93 and CODE128.
const char* BarcodeName(uint8_t m) {
    static const char* const names[] = {"UPC-A", "UPC-E", "EAN13", "EAN8", "CODE39", "ITF", "CODABAR", "CODE93", "CODE128"};
    if (m <= 6) return names[m];
    if (m >= 65 && m <= 73) return names[m - 65];
    return "?";
}

const char* StatusName(uint8_t n) {
    switch (n) {
    case 1: return "RequestPrinterStatus";
    case 2: return "RequestOfflineStatus";
    case 3: return "RequestErrorStatus";
    case 4: return "RequestPaperStatus";
    default: return "RequestStatus";
    }
}

// p[2] is the function byte. For GS ( k, p[5] selects the symbol family and p[6] its function; the
// length check keeps those reads inside the item.
const char* GsParenName(const uint8_t* p, size_t len) {
    if (p[2] == 0x30) return "SetParameterBlock";
    if (p[2] == 0x6B && len >= 7) {
        uint8_t cn = p[5], fn = p[6];
        if (cn == 0x30) {
            switch (fn) {
            case 0x43: return "SetPdf417ModuleWidth";
            case 0x44: return "SetPdf417RowHeight";
            case 0x50: return "StorePdf417Data";
            case 0x51: return "PrintPdf417";
            }
        } else if (cn == 0x31) {
            switch (fn) {
            case 0x43: return "SetQrModuleSize";
            case 0x45: return "SetQrErrorCorrection";
            case 0x50: return "StoreQrData";
            case 0x51: return "PrintQrCode";
            }
        }
        return "2DCode";
    }
    if (p[2] == 0x4C) return "Graphics";
    return "GS (";
}

// Little-endian 16-bit value from two bytes.
uint16_t U16(const uint8_t* q) { return uint16_t(q[0] | (q[1] << 8)); }

// GS ( L and GS 8 L after their length: m fn and the function's parameters.
// Names the function and its size instead of dumping the picture's bytes.
std::string GraphicsDesc(const uint8_t* q, size_t n) {
    // q starts at m, so q[1] is fn. Each case needs enough bytes for its fields, and any shortfall
    // falls through to the generic "Graphics function" line.
    if (n < 2) return "Graphics";
    const uint8_t fn = q[1];
    char b[96];
    switch (fn) {
    case 0x70:
        if (n < 10) break;
        snprintf(b, sizeof b, "StoreGraphics %dx%d dots (tone %d, scale %dx%d, colour %d)", U16(q + 6), U16(q + 8), q[2], q[3], q[4], q[5]);
        return b;
    case 0x02: case 0x32: return "PrintGraphics";
    case 0x43: case 0x53:
        if (n < 10) break;
        snprintf(b, sizeof b, "%s key %c%c %dx%d dots", fn == 0x43 ? "DefineNvGraphics" : "DefineDownloadGraphics", q[3], q[4], U16(q + 6), U16(q + 8));
        return b;
    case 0x45: case 0x55:
        if (n < 6) break;
        snprintf(b, sizeof b, "%s key %c%c scale %dx%d", fn == 0x45 ? "PrintNvGraphics" : "PrintDownloadGraphics", q[2], q[3], q[4], q[5]);
        return b;
    default: break;
    }
    snprintf(b, sizeof b, "Graphics function %d", fn);
    return b;
}

// Printable ASCII is copied as is, quote and backslash get a backslash, and any other byte becomes
// \xNN.
std::string Quote(const uint8_t* p, size_t n) {
    std::string s = "\"";
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = p[i];
        if (c == '"' || c == '\\') { s += '\\'; s += char(c); }
        else if (c >= 0x20 && c < 0x7F) s += char(c);
        else { char b[8]; snprintf(b, sizeof b, "\\x%02X", c); s += b; }
    }
    return s + "\"";
}

// Null for bytes with no name, which Decode then prints as hex.
const char* ControlName(uint8_t c) {
    switch (c) {
    case 0x0A: return "LF";
    case 0x0D: return "CR";
    case 0x0C: return "PrintPage (FF)";
    case 0x09: return "HT";
    case 0x18: return "CAN";
    default: return nullptr;
    }
}

}  // namespace

// Stops at the first item ItemAt cannot size and prints the rest as one Truncated line. Sized
// items that run past the end are clipped and marked (truncated).
std::string Decode(const Bytes& s) {
    std::string out;
    size_t i = 0, n = s.size();
    auto line = [&](const std::string& t) { out += t; out += '\n'; };
    while (i < n) {
        Item it;
        if (!ItemAt(&s[i], n - i, it)) {
            line("Truncated " + Hex(&s[i], n - i, true));
            break;
        }
        const uint8_t* p = &s[i];
        size_t avail = n - i;
        if (it.kind == ItemKind::Text) {
            size_t j = i;
            while (j < n && s[j] >= 0x20 && s[j] != 0x7F && !IsPrefix(s[j])) ++j;
            // A DEL that starts a text item would otherwise yield an empty run and no progress, so
            // it is emitted as a single quoted byte.
            if (j == i) j = i + 1;
            line("Text " + Quote(p, j - i));
            i = j;
            continue;
        }
        if (it.kind == ItemKind::Control) {
            // CR directly followed by LF is shown as a single NewLine.
            if (avail >= 2 && p[0] == 0x0D && p[1] == 0x0A) { line("NewLine"); i += 2; continue; }
            const char* nm = ControlName(p[0]);
            line(nm ? nm : "Control " + Hex(p, 1));
            i += 1;
            continue;
        }
        std::string t = it.name;
        // Header clipped to the available bytes so parameter dumps never read past the buffer.
        size_t hdr = std::min(it.header, avail);
        switch (it.kind) {
        case ItemKind::Status:
            t = std::string(StatusName(p[2])) + " (DLE EOT " + std::to_string(p[2]) + ")";
            break;
        case ItemKind::Settings: {
            // Byte 4 is shown as the interface, byte 6 as the command, and anything after the
            // 13-byte fixed part as data.
            Bytes f(p, p + std::min(it.length, avail));
            t += " interface=" + Hex(p + 4, 1) + " command=" + Hex(p + 6, 1);
            if (f.size() > 13) t += " data=" + Hex(p + 13, f.size() - 13);
            t += SettingsFrameValid(f) ? " crc=ok" : " crc=BAD";
            break;
        }
        case ItemKind::Unknown:
            t = "Unknown " + Hex(p, 2, true);
            break;
        default:
            // GS ( L and GS 8 L are described from the byte after their length field, offset 5 or
            // 7.
            if (p[0] == 0x1D && (p[1] == 0x28 || p[1] == 0x38) && hdr >= 3 && p[2] == 0x4C) {
                const size_t at = p[1] == 0x28 ? 5 : 7;
                const size_t end = std::min(it.length, avail);
                t = GraphicsDesc(p + at, end > at ? end - at : 0);
            } else if (p[0] == 0x1D && p[1] == 0x28) {
                t = GsParenName(p, std::min(it.length, avail));
                // For a GS ( k store function, bytes from offset 8 onward are the symbol data and
                // are quoted as text; other GS ( items dump their bytes after the header in hex.
                if ((p[2] == 0x6B) && avail >= 7 && (p[6] == 0x50) && it.length > 8)
                    t += " " + Quote(p + 8, std::min(it.length, avail) - 8);
                else if (it.length > 5)
                    t += " " + Hex(p + 5, std::min(it.length, avail) - 5, true);
            } else if (p[0] == 0x1D && p[1] == 0x6B) {
                t += std::string(" ") + BarcodeName(p[2]);
                size_t start = p[2] <= 6 ? 3 : 4, end = std::min(it.length, avail);
                // The NUL that ends a short-mode barcode is not part of the data.
                if (p[2] <= 6 && end > start && p[end - 1] == 0) --end;
                if (end > start) t += " " + Quote(p + start, end - start);
            } else if (p[0] == 0x1D && p[1] == 0x76 && it.header == 8) {
                int x = p[4] | (p[5] << 8), y = p[6] | (p[7] << 8);
                t += " " + std::to_string(x * 8) + "x" + std::to_string(y) + " dots (mode " + std::to_string(p[3]) + ")";
            } else if ((p[0] == 0x1B && p[1] == 0x70) || (p[0] == 0x10 && p[1] == 0x14)) {
                // The low bit of ESC p's m, or of the byte after fn 1 in DLE DC4, selects the pin.
                t += " " + Hex(p + 2, hdr - 2, true);
                if (p[0] == 0x1B || p[2] == 1)
                    t += (p[0] == 0x1B ? (p[2] & 1) : (p[3] & 1)) ? " (drawer kick, pin 5)" : " (drawer kick, pin 2)";
            } else if (hdr > 2) {
                // Parameters in decimal; two-byte pairs are little-endian values.
                const bool pairs = (p[0] == 0x1D && (p[1] == 0x4C || p[1] == 0x57 || p[1] == 0x24)) ||
                                   (p[0] == 0x1B && (p[1] == 0x24 || p[1] == 0x57 || p[1] == 0x5C));
                // At most 16 parameter bytes are printed; DefineUserKanji's 74 bytes show the
                // first 16 followed by "...".
                const size_t shown = std::min<size_t>(hdr, 2 + 16);  // long definitions are not dumped
                for (size_t k = 2; k < shown; ++k) {
                    // For the listed commands two bytes form one value, so 1B 24 2C 01 prints as
                    // 300.
                    if (pairs && k + 1 < hdr) { t += " " + std::to_string(p[k] | (p[k + 1] << 8)); ++k; }
                    else t += " " + std::to_string(p[k]);
                }
                if (shown < hdr) t += " ...";
            }
            if (it.length > avail) t += " (truncated)";
        }
        line(t);
        // Advancing by the clipped length makes a truncated final item end the loop.
        i += std::min(it.length, avail);
    }
    return out;
}

}  // namespace vp
