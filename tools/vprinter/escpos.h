// ESC/POS stream structure as the virtual printer sees it: how long each
// command is, what it is called, and a scanner that finds the real-time
// requests inside a byte stream arriving in arbitrary pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vp {

using Bytes = std::vector<uint8_t>;

enum class ItemKind {
    Text,        // printable bytes (one at a time from ItemAt)
    Control,     // single control byte: LF, CR, FF, HT, CAN...
    Command,     // ESC/GS/FS/DLE sequence of known structure
    Status,      // DLE EOT n
    Settings,    // vendor settings frame 1B 1B 45 ...
    Unknown,     // a prefix byte followed by a byte we do not know
};

struct Item {
    ItemKind kind = ItemKind::Text;
    size_t length = 0;      // total length including any data block
    size_t header = 0;      // bytes before the data block (== length when none)
    const char* name = "";  // operation name
};

// Looks at the item starting at p (n bytes available). Returns false when
// more bytes are needed to know its length. A data block may make length
// larger than n; the caller skips it as it arrives.
bool ItemAt(const uint8_t* p, size_t n, Item& out);

// Feeds a stream in pieces; calls back for status requests (n) and for
// complete settings frames, in stream order, as soon as they are complete.
class Scanner {
public:
    std::function<void(int n)> onStatus;
    std::function<void(const Bytes& frame)> onSettings;
    void Feed(const uint8_t* p, size_t n);
    void Reset() { head_.clear(); skip_ = 0; }

private:
    Bytes head_;
    uint64_t skip_ = 0;
};

// CRC-16/MODBUS (reflected 0xA001, init 0xFFFF, no final xor).
uint16_t Crc16Modbus(const uint8_t* p, size_t n);
// True when a complete settings frame carries a correct checksum.
bool SettingsFrameValid(const Bytes& frame);

// Human-readable listing of a received stream: one line per command,
// text runs in quotes.
std::string Decode(const Bytes& stream);

std::string Hex(const uint8_t* p, size_t n, bool spaced = false);

}  // namespace vp
