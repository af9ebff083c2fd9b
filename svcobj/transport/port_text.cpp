/*
 * Implements the platform-free text rules behind port and USB discovery, plus small exported
 * helpers. Upper-cased device paths are matched against the model table or a given pid/vid. A COM
 * name is pulled out of a friendly name, names are packed into zero-separated lists, and XON/XOFF
 * bytes are dropped from serial replies. The exported helpers cover hex and MAC text, digit and
 * visibility checks, a random string, file length and freeing a buffer. Every output goes into a
 * buffer the caller provides, and its size is checked only where a size is passed.
 */
#include "svcobj/transport/port_text.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace {
constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;
const wchar_t kLowerHex[] = L"0123456789abcdef";

// Appends two lowercase hex digits after the text already in buffer, so buffer must be
// zero-terminated on entry and have three more slots; 0x3A appends "3a".
void AppendHexByte(unsigned char value, wchar_t* buffer) {
    std::size_t end = std::wcslen(buffer);
    buffer[end] = kLowerHex[value >> 4];
    buffer[end + 1] = kLowerHex[value & 0x0F];
    buffer[end + 2] = L'\0';
}
}  // namespace

// Our printer models. Vendor 0x2E3C is the printer line, 0x2E3D the OEM line.
const UsbModelIds kUsbModelTable[] = {
    {"VID_2E3C", "PID_5720"}, {"VID_2E3C", "PID_5721"}, {"VID_2E3C", "PID_5722"}, {"VID_2E3C", "PID_5730"},
    {"VID_2E3C", "PID_5731"}, {"VID_2E3C", "PID_5740"}, {"VID_2E3C", "PID_5741"}, {"VID_2E3C", "PID_5750"},
    {"VID_2E3C", "PID_5758"}, {"VID_2E3C", "PID_5760"}, {"VID_2E3C", "PID_5780"}, {"VID_2E3C", "PID_5781"},
    {"VID_2E3C", "PID_5800"}, {"VID_2E3C", "PID_5801"}, {"VID_2E3C", "PID_5880"}, {"VID_2E3C", "PID_5881"},
    {"VID_2E3C", "PID_6080"}, {"VID_2E3C", "PID_6081"}, {"VID_2E3D", "PID_0058"}, {"VID_2E3D", "PID_0080"},
    {"VID_2E3D", "PID_0158"}, {"VID_2E3D", "PID_0180"}, {"VID_2E3D", "PID_0258"}, {"VID_2E3D", "PID_0280"},
    {"VID_2E3D", "PID_1001"}, {"VID_2E3D", "PID_1002"}, {"VID_2E3D", "PID_1003"}, {"VID_2E3D", "PID_1004"},
};
const std::size_t kUsbModelCount = sizeof(kUsbModelTable) / sizeof(kUsbModelTable[0]);

// Keeps every byte except XON and XOFF, in order. For input 41 11 42 13 the output is 41 42 and
// the result is 2.
std::size_t StripFlowControlBytes(const unsigned char* in, std::size_t length, unsigned char* out) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (in[i] == kXon || in[i] == kXoff) continue;
        out[kept++] = in[i];
    }
    return kept;
}

// Copies at most outSize-1 characters and terminates out whenever outSize is nonzero, so a long
// path is cut rather than overrun. A null input gives an empty string, and bytes that are not
// ASCII letters pass unchanged.
void UpperAsciiCopy(const char* in, char* out, std::size_t outSize) {
    if (outSize == 0) return;
    std::size_t i = 0;
    for (; in != nullptr && in[i] != '\0' && i + 1 < outSize; ++i) {
        char c = in[i];
        out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[i] = '\0';
}

bool UsbPathHasIds(const char* upperPath, int pid, int vid) {
    if (upperPath == nullptr) return false;
    char pidText[16];
    char vidText[16];
    // Only the low 16 bits count, printed as four upper-case hex digits to match the upper-cased
    // path: pid 0x1a gives "PID_001A", and -1 gives "PID_FFFF".
    std::snprintf(pidText, sizeof pidText, "PID_%.4X", static_cast<unsigned>(pid) & 0xFFFFu);
    std::snprintf(vidText, sizeof vidText, "VID_%.4X", static_cast<unsigned>(vid) & 0xFFFFu);
    // Both parts are searched anywhere in the path, independently and in either order.
    return std::strstr(upperPath, pidText) != nullptr && std::strstr(upperPath, vidText) != nullptr;
}

void PortNameFromFriendlyName(const char* friendlyName, bool lastOccurrence, char* out, std::size_t outSize) {
    if (outSize == 0) return;
    out[0] = '\0';
    if (friendlyName == nullptr) return;
    // In last mode the search keeps stepping one character past each hit, so "COM1 (COM12)" yields
    // the hit at COM12.
    auto find = [&](const char* word) -> const char* {
        const char* found = std::strstr(friendlyName, word);
        if (!lastOccurrence || found == nullptr) return found;
        for (const char* next = found; (next = std::strstr(next + 1, word)) != nullptr;) found = next;
        return found;
    };
    const char* start = find("COM");
    // The lower-case spelling is tried only when no upper-case "COM" occurs anywhere in the name.
    if (start == nullptr) start = find("com");
    if (start == nullptr) return;
    // The result is the three letters plus every digit that follows them. "COM" with no digits
    // stays "COM", and the copy is cut to fit outSize.
    std::size_t length = 3;
    while (std::isdigit(static_cast<unsigned char>(start[length]))) ++length;
    if (length >= outSize) length = outSize - 1;
    std::memcpy(out, start, length);
    out[length] = '\0';
}

// Packing "COM1" then "COM2" leaves COM1\0COM2\0 with the cursor 10 bytes on. No empty entry marks
// the end of the list, and the caller must have room for each name and its zero.
void PackName(char*& cursor, const char* name) {
    std::size_t length = std::strlen(name);
    std::memcpy(cursor, name, length + 1);
    cursor += length + 1;
}

extern "C" {

// The path is upper-cased (cut at 259 characters), so its case does not matter. Returns 1 when any
// table row has both its pid and vid text in the path; null gives 0.
int isZorvikUsbDev(const char* path) {
    if (path == nullptr) return 0;
    char upper[260];
    UpperAsciiCopy(path, upper, sizeof upper);
    for (std::size_t i = 0; i < kUsbModelCount; ++i) {
        if (std::strstr(upper, kUsbModelTable[i].pid) != nullptr && std::strstr(upper, kUsbModelTable[i].vid) != nullptr)
            return 1;
    }
    return 0;
}

void unsignedChar2WCHAR(unsigned char value, wchar_t* buffer) {
    if (buffer != nullptr) AppendHexByte(value, buffer);
}

void unsignedChar2WCHAR_10(unsigned char value, wchar_t* buffer) {
    if (buffer != nullptr) AppendHexByte(value, buffer);
}

// Gives the value of one hex digit in either case; any other character gives 0, the same result as
// '0'.
unsigned char wchar2UnsigedChar(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return static_cast<unsigned char>(ch - L'0');
    if (ch >= L'a' && ch <= L'f') return static_cast<unsigned char>(ch - L'a' + 10);
    if (ch >= L'A' && ch <= L'F') return static_cast<unsigned char>(ch - L'A' + 10);
    return 0;
}

// Appends the six bytes as lowercase hex pairs joined by '-', such as 00-1a-2b-3c-4d-5e, after any
// text already in buffer. The buffer must be terminated and have room for 17 more characters plus
// the zero.
void exchangeMAC(const unsigned char* bytes, wchar_t* buffer) {
    if (bytes == nullptr || buffer == nullptr) return;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) std::wcscat(buffer, L"-");
        AppendHexByte(bytes[i], buffer);
    }
}

// Checks only the first 12 characters, the bare hex form. A dashed form such as exchangeMAC writes
// fails at the third character, and a shorter string fails at its terminator.
int IsMacAddrAllZero(const wchar_t* text) {
    if (text == nullptr) return 0;
    for (int i = 0; i < 12; ++i) {
        if (text[i] != L'0') return 0;
    }
    return 1;
}

// Rejects control bytes below 32 and DEL. Bytes from 128 up count as visible, and an empty string
// gives 1.
int strIsVisible(const char* text) {
    if (text == nullptr) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 32 || *p == 127) return 0;
    }
    return 1;
}

// An empty string gives 1; a sign, space or dot gives 0.
int strIsDigit(const char* text) {
    if (text == nullptr) return 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}

int strIsRealDigit(const char* text) {
    if (text == nullptr) return 0;
    // One leading minus is allowed. A lone "-" gives 0, while an empty string still gives 1
    // through strIsDigit.
    const char* digits = (*text == '-') ? text + 1 : text;
    if (*digits == '\0' && digits != text) return 0;
    return strIsDigit(digits);
}

int wcharIsDigit(wchar_t ch) { return (ch >= L'0' && ch <= L'9') ? 1 : 0; }

char* myStrncpy(char* dst, const char* src, int n) {
    // Copies exactly n bytes, adds no terminator and does not stop at a zero in src, so src must
    // hold n readable bytes.
    if (dst != nullptr && src != nullptr && n > 0) std::memcpy(dst, src, static_cast<std::size_t>(n));
    return dst;
}

void GenRandString(char* buffer, int length) {
    static const char kSet[] = ",=+-_!@#$%0123456789abcdefghlmnopqrstuvwxyzABCDEFGHLMNOPQRSTUVWXYZ";
    constexpr int kSetSize = sizeof kSet - 1;
    static_assert(kSetSize == 66, "66 characters");
    if (buffer == nullptr || length <= 0) return;
    // Reseeds from the current second on every call, so two calls within one second give the same
    // string. The buffer gets length characters and no terminator.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Each character is kSet[rand() % 66]; a rand() of 70 picks index 4.
    for (int i = 0; i < length; ++i) buffer[i] = kSet[std::rand() % kSetSize];
}

long GetFileLen(std::FILE* file) {
    if (file == nullptr) return -1;
    // Saves the current position, seeks to the end to measure, then seeks back, so the caller's
    // read position is kept. Gives -1 for a null file or a failed tell or seek.
    long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long length = std::ftell(file);
    std::fseek(file, position, SEEK_SET);
    return length;
}

// Any nonzero flag selects the 64-bit text.
const char* getEnvironment(int flag) { return flag != 0 ? "Windows x64" : "Windows NT x86"; }

// Frees with delete[] on a char array, so it pairs only with buffers allocated that way.
void ReleasePointer(void* pointer) { delete[] static_cast<char*>(pointer); }

}  // extern "C"
