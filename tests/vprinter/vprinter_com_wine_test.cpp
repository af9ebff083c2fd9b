// The virtual printer's serial line as a Windows program sees it: a COM port
// (the prefix's dosdevices link to the printer's pseudo-terminal).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

// Opens COM61 at 9600 baud, 8 data bits, no parity and one stop bit, writes one request and
// expects exactly two answer bytes with fixed values.
TEST(VirtualPrinterCom, StatusOverTheSerialLine) {
    HANDLE port = CreateFileA("\\\\.\\COM61", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    EXPECT_TRUE(SetCommState(port, &dcb));
    COMMTIMEOUTS t{};
    // A read ends after 50 ms of silence between bytes or 3 s in all, so a silent printer fails
    // the test instead of hanging it.
    t.ReadIntervalTimeout = 50;
    t.ReadTotalTimeoutConstant = 3000;
    EXPECT_TRUE(SetCommTimeouts(port, &t));
    // Drops leftover bytes in both directions so the reads see only this request's answer.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);

    const char request[] = "\x1B\x40Hi\x10\x04\x01\x10\x04\x02";
    DWORD n = 0;
    // sizeof counts the closing NUL, hence the minus one.
    ASSERT_TRUE(WriteFile(port, request, sizeof request - 1, &n, nullptr));
    EXPECT_EQ(n, sizeof request - 1);
    unsigned char answer[4] = {};
    // ReadFile may return fewer bytes than asked, so the loop keeps reading until two bytes
    // arrive, a read fails or a read times out with zero bytes.
    DWORD got = 0, total = 0;
    while (total < 2 && ReadFile(port, answer + total, 2 - total, &got, nullptr) && got > 0) total += got;
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(answer[0], 0x16);
    EXPECT_EQ(answer[1], 0x12);
    CloseHandle(port);
}
