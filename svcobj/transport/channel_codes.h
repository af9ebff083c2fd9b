#pragma once
// Result codes of the printer channels and the direct-connection functions.
// Every transport answers with 0 or one of these; callers pass them on as-is.

constexpr int CHANNEL_OK = 0;
constexpr int CHANNEL_NOT_CONNECTED = 3;

constexpr int SERIAL_OPEN_FAILED = 0x101;
constexpr int SERIAL_WRITE_FAILED = 0x102;
constexpr int SERIAL_READ_FAILED = 0x103;
constexpr int SERIAL_PARAMS_REJECTED = 0x104;
constexpr int SERIAL_NO_PARAMS = 0x105;

constexpr int PARALLEL_OPEN_FAILED = 0x201;
constexpr int PARALLEL_WRITE_FAILED = 0x202;
constexpr int PARALLEL_READ_FAILED = 0x203;

constexpr int NET_CONNECT_FAILED = 0x301;
constexpr int NET_SEND_FAILED = 0x302;
constexpr int NET_RECEIVE_FAILED = 0x303;

constexpr int USB_OPEN_FAILED = 0x401;
constexpr int USB_WRITE_FAILED = 0x402;
constexpr int USB_READ_FAILED = 0x403;  // also: collecting an earlier pending operation failed
constexpr int USB_WRITE_SHORT = 0x404;
constexpr int USB_READ_TIMEOUT = 0x405;  // also: write refused while a read is pending
constexpr int USB_READ_REST_TIMEOUT = 0x406;
constexpr int USB_READ_PENDING = 0x407;
constexpr int SERIAL_READ_TIMEOUT = 0x408;
constexpr int SERIAL_READ_REST_TIMEOUT = 0x409;
constexpr int SERIAL_WRITE_WHILE_READ_PENDING = 0x40A;
constexpr int SERIAL_READ_WHILE_READ_PENDING = 0x40B;
constexpr int SERIAL_WRITE_TIMEOUT = 0x40D;

constexpr int SPOOLER_OPEN_FAILED = 0x501;
constexpr int SPOOLER_WRITE_FAILED = 0x502;
constexpr int SPOOLER_START_DOC_FAILED = 0x600;
constexpr int SPOOLER_START_PAGE_FAILED = 0x601;
constexpr int SPOOLER_END_PAGE_FAILED = 0x602;
constexpr int SPOOLER_END_DOC_FAILED = 0x603;
constexpr int SPOOLER_WRITE_SHORT = 0x604;

// Longest names the channels accept (the records hold 260 bytes).
constexpr unsigned SERIAL_NAME_MAX = 27;
constexpr unsigned PARALLEL_NAME_MAX = 31;
constexpr unsigned DEVICE_PATH_MAX = 259;
