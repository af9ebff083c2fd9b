// Demo: a plain Windows program that writes to the driver's log through
// svcobj.dll and prints a short receipt on a network printer over Winsock.
// usage: demo_receipt.exe [ADDRESS [PORT]]   (default 127.0.0.200 9100)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using ConfigureFn = void (*)(int, int);
using WriteFn = void (*)(int, const char*, const char*);

// Set in main from the DLL's ZV_LogWrite export and cleared again before FreeLibrary. While it is
// null, Log still prints but forwards nothing.
WriteFn g_write = nullptr;
const char kSource[] = "DemoReceipt";

// Every message goes to stdout. It reaches the DLL log only while g_write is set, tagged with
// kSource. In this program level 1 marks failures and level 3 marks progress.
void Log(int level, const std::string& text) {
    printf("%s\n", text.c_str());
    if (g_write) g_write(level, kSource, text.c_str());
}

// Builds the whole receipt as one byte string. Control bytes are appended as single chars, not
// string literals, because a char such as '\x00' is appended as a real byte. A literal "\x00"
// would end at the NUL and add nothing.
std::string Receipt() {
    const std::string ESC = "\x1B", GS = "\x1D";
    std::string r;
    r += ESC + "@";                                  // initialize
    r += ESC + "a" + '\x01';                         // centre
    r += GS + "!" + '\x11' + ESC + "E" + '\x01';     // double size, bold
    r += "ZEVERE MARKET\n";
    r += GS + "!" + '\x00' + ESC + "E" + '\x00';
    r += "Harbour Street 7\n\n";
    r += ESC + "a" + '\x00';                         // left
    r += "Coffee beans 500g          7.90\n";
    r += "Oat milk 1l                2.15\n";
    r += "Croissant x2               3.40\n";
    r += ESC + "-" + '\x01' + "                               \n" + ESC + "-" + '\x00';
    r += ESC + "E" + '\x01' + "TOTAL                     13.45\n" + ESC + "E" + '\x00';
    r += "\n";
    r += ESC + "a" + '\x01';
    r += GS + "h" + '\x50' + GS + "w" + '\x02' + GS + "H" + '\x02';  // barcode height, width, HRI below
    const std::string code = "{B0042-7781";
    // The length goes out as a single byte taken from code.size(). For "{B0042-7781" that is 11,
    // so the code must stay under 256 characters.
    r += GS + "k" + '\x49' + char(code.size()) + code;
    r += ESC + "d" + '\x03';                         // feed 3 lines
    r += GS + "V" + '\x01';                          // partial cut
    r += ESC + "p" + '\x00' + '\x19' + '\xFA';       // open the drawer
    return r;
}

// Returns a connected TCP socket or INVALID_SOCKET, closing the socket itself when connect fails.
// The 2000 ms receive timeout is set before connecting so that the status recv in Run gives up
// after two seconds instead of blocking.
SOCKET Open(const char* addr, int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<u_short>(port));
    inet_pton(AF_INET, addr, &sa.sin_addr);
    DWORD timeout = 2000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// send may accept only part of the buffer, so the loop resumes at the offset. For 300 bytes with a
// first send of 200, the second send starts at byte 200 with 100 left. Zero or SOCKET_ERROR ends
// it with false.
bool SendAll(SOCKET s, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        int n = send(s, data.data() + done, int(data.size() - done), 0);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Uses two separate connections: one carries the receipt and is closed, and a fresh one carries
// the status requests. Returns the process exit code, 0 or 1.
int Run(const char* addr, int port) {
    SOCKET s = Open(addr, port);
    if (s == INVALID_SOCKET) {
        Log(1, "cannot connect to " + std::string(addr) + ":" + std::to_string(port) + ", error " + std::to_string(WSAGetLastError()));
        return 1;
    }
    const std::string receipt = Receipt();
    bool ok = SendAll(s, receipt);
    closesocket(s);
    if (!ok) { Log(1, "sending the receipt failed"); return 1; }
    Log(3, "receipt sent: " + std::to_string(receipt.size()) + " bytes");

    // Status round trip, as the service object's poll does it: DLE EOT 1 and 2.
    s = Open(addr, port);
    // Short-circuiting means SendAll runs only on a valid socket. The close below likewise runs
    // only when a socket was opened.
    if (s == INVALID_SOCKET || !SendAll(s, std::string("\x10\x04\x01\x10\x04\x02", 6))) {
        Log(1, "status request failed");
        if (s != INVALID_SOCKET) closesocket(s);
        return 1;
    }
    unsigned char answer[2];
    int got = 0;
    // Expects one reply byte per request, so two in all. A closed connection, an error or the
    // two-second timeout (n <= 0) stops the loop short of two.
    while (got < 2) {
        int n = recv(s, reinterpret_cast<char*>(answer) + got, 2 - got, 0);
        if (n <= 0) break;
        got += n;
    }
    closesocket(s);
    if (got != 2) { Log(1, "no status answer"); return 1; }
    // answer[0] is the reply to the first request and answer[1] to the second. The message reads
    // bit 0x04 of answer[1] as cover, 0x20 of answer[1] as paper and 0x04 of answer[0] as drawer.
    // 96 bytes holds the message; snprintf truncates anything longer.
    char text[96];
    snprintf(text, sizeof text, "printer status %02X, offline status %02X: cover %s, paper %s, drawer %s",
             answer[0], answer[1], (answer[1] & 0x04) ? "open" : "closed", (answer[1] & 0x20) ? "end" : "ok",
             (answer[0] & 0x04) ? "closed" : "open");
    Log(3, text);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* addr = argc > 1 ? argv[1] : "127.0.0.200";
    // atoi gives 0 for a non-numeric port, and that 0 is used as it stands.
    const int port = argc > 2 ? atoi(argv[2]) : 9100;

    HMODULE dll = LoadLibraryA("svcobj.dll");
    if (!dll) { fprintf(stderr, "svcobj.dll not found\n"); return 1; }
    auto configure = reinterpret_cast<ConfigureFn>(GetProcAddress(dll, "ZV_LogConfigure"));
    g_write = reinterpret_cast<WriteFn>(GetProcAddress(dll, "ZV_LogWrite"));
    // Both exports must resolve; otherwise the program exits with 1 before any network work.
    if (!configure || !g_write) { fprintf(stderr, "svcobj.dll lacks the log exports\n"); return 1; }
    configure(5, 0);
    Log(3, "demo started, printer " + std::string(addr) + ":" + std::to_string(port));

    WSADATA wsa;
    // Run executes only when Winsock starts; a failed start becomes exit code 1.
    int rc = WSAStartup(MAKEWORD(2, 2), &wsa) == 0 ? Run(addr, port) : 1;
    WSACleanup();
    Log(3, rc == 0 ? "demo finished" : "demo failed");
    // Cleared before the DLL is unloaded so that no later Log call can jump into unmapped code.
    g_write = nullptr;
    FreeLibrary(dll);  // drains the log writer
    return rc;
}
