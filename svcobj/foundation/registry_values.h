#pragma once
// The text rules of the registry layout, shared by the service objects and
// the configuration tool: key paths, value texts, numbers and the interface
// index. No registry access here.
#include <cstddef>
#include <string>

// Values are read into a buffer of this size; longer values cannot be read.
constexpr std::size_t kRegistryValueLimit = 2048;

// "SOFTWARE\OLEforRetail\ServiceOPOS\<class>\<name>\", or empty when the
// class or the name is empty.
std::string DeviceKeyPath(const std::string& deviceClass, const std::string& deviceName);
// "SOFTWARE\OLEforRetail\ServiceInfo\TALVERO\".
std::string SharedKeyPath();

// The text of a stored value: up to its first zero byte or the end of the
// data, whichever comes first. Never reads past size.
std::string RegistryValueText(const char* data, std::size_t size);

// Optional leading blanks and sign, then decimal digits; what follows the
// digits is ignored. No digits, or a value outside int, throws
// StringError("StringToNum").
int StringToNum(const std::string& text);

// A number value's text as the readers take it: empty text is 0.
int RegistryNumber(const std::string& text);

// Interface index from the IOType text: case-sensitive substring search of
// "ENet" (0), "USB" (1), "LPT" (2), "COM" (3) in this order, a later match
// winning; without a match the previous index stays.
int IOTypeIndex(const std::string& ioType, int previous);
