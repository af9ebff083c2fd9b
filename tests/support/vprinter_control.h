#pragma once
// The virtual printer's control channel, seen from a Windows test: one line
// out, one line back, on ZV_PRINTER_ADDR:9101 (set by tests/with-vprinter.sh).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <string>

namespace vprinter {

inline std::string Address(const char* fallback = "127.0.0.1") {
    const char* address = std::getenv("ZV_PRINTER_ADDR");
    return address ? address : fallback;
}

// One command to the control channel of the printer on address (port 9101).
inline std::string ControlAt(const std::string& printerAddress, const std::string& command) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(9101);
    inet_pton(AF_INET, printerAddress.c_str(), &address.sin_addr);
    // A printer that stops answering fails the test instead of hanging it.
    const DWORD timeout = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\n";
        send(s, line.data(), static_cast<int>(line.size()), 0);
        char c;
        while (recv(s, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    closesocket(s);
    WSACleanup();
    return answer;
}

inline std::string Control(const std::string& command) { return ControlAt(Address(), command); }

// Every byte the printer on address received since the last clear, as upper-case hex.
inline std::string BytesAt(const std::string& printerAddress) {
    const std::string answer = ControlAt(printerAddress, "bytes");
    return answer.size() > 3 ? answer.substr(3) : std::string();
}

// Every byte the printer received since the last clear, as upper-case hex.
inline std::string Bytes() { return BytesAt(Address()); }

}  // namespace vprinter
