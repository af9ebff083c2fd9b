/*
 * Turns registry texts into values without touching the registry: key paths, a stored value's text
 * cut at its first zero byte, decimal numbers with strict range checks, and the interface index
 * from the IOType text.
 */
#include "svcobj/foundation/registry_values.h"

#include <climits>
#include <cstring>

#include "svcobj/foundation/errors.h"

std::string DeviceKeyPath(const std::string& deviceClass, const std::string& deviceName) {
    // An empty class or name gives an empty path, which the readers refuse rather than open the
    // parent key.
    if (deviceClass.empty() || deviceName.empty()) return {};
    return "SOFTWARE\\OLEforRetail\\ServiceOPOS\\" + deviceClass + "\\" + deviceName + "\\";
}

std::string SharedKeyPath() { return "SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO\\"; }

std::string RegistryValueText(const char* data, std::size_t size) {
    if (data == nullptr) return {};
    // memchr looks only within size, so data without a terminator is taken whole.
    const void* zero = std::memchr(data, 0, size);
    const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    return std::string(data, length);
}

int StringToNum(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // The blanks strtol would skip, without its locale.
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                     text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n || text[i] < '0' || text[i] > '9') throw StringError("StringToNum");
    // Accumulate as a negative number so INT_MIN fits.
    long long value = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        // For example, "-2147483648" ends at INT_MIN exactly and passes. "2147483648" reaches the
        // same value, but its negation exceeds INT_MAX and throws.
        value = value * 10 - (text[i] - '0');
        if (value < static_cast<long long>(INT_MIN)) throw StringError("StringToNum");
    }
    if (!negative) {
        value = -value;
        if (value > INT_MAX) throw StringError("StringToNum");
    }
    return static_cast<int>(value);
}

int RegistryNumber(const std::string& text) { return text.empty() ? 0 : StringToNum(text); }

int IOTypeIndex(const std::string& ioType, int previous) {
    static const char* const kMarkers[] = {"ENet", "USB", "LPT", "COM"};
    int index = previous;
    for (int i = 0; i < 4; ++i)
        if (ioType.find(kMarkers[i]) != std::string::npos) index = i;
    return index;
}
