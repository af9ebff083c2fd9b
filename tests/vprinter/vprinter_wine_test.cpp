// A Windows program's view of the virtual printer, reached the way the Windows
// tests reach it: ctest starts it through tests/with-vprinter.sh, Winsock talks to it.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Owns the Winsock session: WSAStartup runs on construction and WSACleanup on destruction, so any
// socket call must happen while an instance is alive.
struct Winsock {
    Winsock() { WSAStartup(MAKEWORD(2, 2), &data); }
    ~Winsock() { WSACleanup(); }
    WSADATA data;
};

// Returns a connected TCP socket, or INVALID_SOCKET after closing the failed one; the 3 s receive
// timeout is set before connecting, so every later recv on it is bounded.
SOCKET Open(const std::string& host, int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(port));
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    DWORD timeout = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Sends everything once, then reads until want bytes arrive or recv returns 0 or an error (a
// timeout included), so a short or empty string means the peer went quiet; reads never ask past
// want, so extra bytes stay unread.
std::string Exchange(SOCKET s, const std::string& out, size_t want) {
    send(s, out.data(), int(out.size()), 0);
    std::string in;
    char buf[512];
    while (in.size() < want) {
        int n = recv(s, buf, int(std::min(sizeof buf, want - in.size())), 0);
        if (n <= 0) break;
        in.append(buf, size_t(n));
    }
    return in;
}

class VirtualPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        const char* addr = getenv("ZV_PRINTER_ADDR");
        const char* control = getenv("ZV_PRINTER_CONTROL");
        ASSERT_TRUE(addr && control) << "run through tests/with-vprinter.sh";
        host_ = addr;
        std::string c = control;
        // The control channel must sit on the same host as the printer, on port 9101.
        ASSERT_EQ(c, host_ + ":9101");
        control_ = Open(host_, 9101);
        ASSERT_NE(control_, INVALID_SOCKET);
    }
    void TearDown() override {
        if (control_ != INVALID_SOCKET) closesocket(control_);
    }

    // Sends one command line and reads the reply byte by byte up to the newline, which is dropped;
    // on timeout the partial reply is returned.
    std::string Control(const std::string& line) {
        std::string reply;
        send(control_, (line + "\n").data(), int(line.size() + 1), 0);
        char c;
        while (recv(control_, &c, 1, 0) == 1 && c != '\n') reply += c;
        return reply;
    }

    // Declared first so Winsock is started before SetUp opens the control socket, and still
    // running when TearDown closes it.
    Winsock winsock_;
    std::string host_;
    SOCKET control_ = INVALID_SOCKET;
};

TEST_F(VirtualPrinter, StatusRoundTripsAndRecord) {
    ASSERT_EQ(Control("clear"), "OK");
    SOCKET s = Open(host_, 9100);
    ASSERT_NE(s, INVALID_SOCKET);
    // ESC @, the text "abc", then two DLE EOT status requests (n=1, n=2): eleven bytes out,
    // exactly one reply byte per request.
    EXPECT_EQ(Exchange(s, std::string("\x1B\x40" "abc\x10\x04\x01\x10\x04\x02", 11), 2), "\x16\x12");
    closesocket(s);

    // Changing the simulated status changes both reply bytes on the next connection.
    ASSERT_EQ(Control("status cover=1 paper=end drawer=1"), "OK");
    s = Open(host_, 9100);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(Exchange(s, std::string("\x10\x04\x01\x10\x04\x02", 6), 2), "\x1A\x36");
    closesocket(s);

    // The record holds every byte since "clear", across both connections, in hex: 11 + 6 = 17
    // bytes, which is 34 digits.
    EXPECT_EQ(Control("bytes"), "OK 1B40616263100401100402100401100402");
}

TEST_F(VirtualPrinter, MutedPrinterLetsTheReadTimeOut) {
    ASSERT_EQ(Control("mute 1"), "OK");
    SOCKET s = Open(host_, 9100);
    ASSERT_NE(s, INVALID_SOCKET);
    // Shortened from Open's 3 s, so the silent read fails after 300 ms and Exchange returns empty.
    DWORD timeout = 300;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    EXPECT_EQ(Exchange(s, std::string("\x10\x04\x01", 3), 1), "");
    closesocket(s);
    // Muting persists on the printer after this connection closes, so it is switched off again
    // here.
    EXPECT_EQ(Control("mute 0"), "OK");
}

}  // namespace
