/*
 * Builds the log's text: record lines, the file path from a drive index, and hex dumps of command
 * bytes or UTF-16 data; nothing is written here.
 */
#include <cstdio>

#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"

// The prefix has a fixed width: the stamp, then the level left-justified in two columns, then the
// source padded to 15 characters. A longer source or a three-digit level pushes the message to the
// right.
std::string FormatLogLine(const LogRecord& record, const LogTime& t) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d %02d:%02d:%02d.%03d  %-2d  ",
                  t.month, t.day, t.year, t.hour, t.minute, t.second, t.millisecond,
                  record.level);
    std::string line(stamp);
    line += record.source;
    if (record.source.size() < 15) line.append(15 - record.source.size(), ' ');
    line += ' ';
    line += record.message;
    return line;
}

// Index 0 gives C and 6 gives I; any index outside 0 to 6 falls back to C.
std::string LogFilePath(int location) {
    static const char* const kDrives = "CDEFGHI";
    char drive = (location >= 0 && location <= 6) ? kDrives[location] : 'C';
    return std::string(1, drive) + ":\\TALVERO_Opos_Driver.log";
}

namespace {
// Each unit becomes "0x", `digits` hex digits and a comma, with a newline after every 16th. For
// example, bytes 0x1B,0x40 give "0x1B,0x40," after the title line, and the reserve counts digits+3
// characters per unit.
template <typename Unit>
std::string FormatDump(const char* title, const Unit* units, std::size_t count, int digits) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = title;
    out += NumToString(count);
    out += "=================\n";
    out.reserve(out.size() + count * (digits + 3) + count / 16 + 1);
    for (std::size_t i = 0; i < count; ++i) {
        out += "0x";
        unsigned value = static_cast<unsigned>(units[i]);
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
        out += ',';
        if ((i + 1) % 16 == 0) out += '\n';
    }
    return out;
}
}  // namespace

std::string FormatCmdDump(const std::uint8_t* bytes, std::size_t length) {
    return FormatDump("SendCmd:len=", bytes, bytes ? length : 0, 2);
}

std::string FormatDataDump(std::u16string_view text) {
    return FormatDump("dumpData:len=", text.data(), text.size(), 4);
}
