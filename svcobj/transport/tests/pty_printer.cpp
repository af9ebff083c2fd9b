// A scripted printer on a pseudo-terminal, for the serial and parallel
// channel tests under Wine: links LINK to the slave, records every byte it
// receives into RECORD, and answers a few trigger commands.
//
//   DLE EOT n  -> 0x16 (n = 1) or 0x12 (n = 2..4), a status byte
//   GS I 1     -> 11 41 42 13 43 44: data with XON/XOFF bytes in between
//   GS I 2     -> nothing
//   GS I 3     -> "L" after 1500 ms: a reply later than the read limit
//   GS I 4     -> "Z" only, where the test asks for two bytes
//   GS I 5     -> "L" after 3000 ms: later than a pending read is kept
//
// Prints "READY" once the link exists; runs until killed.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
void Send(int fd, const std::string& bytes) { (void)!write(fd, bytes.data(), bytes.size()); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pty_printer LINK RECORD\n");
        return 2;
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 1;
    std::string slave = ptsname(master);
    // Holding the slave open keeps the master readable while Wine closes
    // and reopens the port between exchanges.
    int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw;
    tcgetattr(keep, &raw);
    cfmakeraw(&raw);
    tcsetattr(keep, TCSANOW, &raw);
    unlink(argv[1]);
    if (symlink(slave.c_str(), argv[1]) != 0) {
        std::perror("symlink");
        return 1;
    }
    FILE* record = std::fopen(argv[2], "wb");
    if (record == nullptr) return 1;
    std::printf("READY %s\n", slave.c_str());
    std::fflush(stdout);

    std::vector<unsigned char> window;
    struct Late {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    std::vector<Late> late;
    for (;;) {
        pollfd p = {master, POLLIN, 0};
        poll(&p, 1, 20);
        auto now = std::chrono::steady_clock::now();
        for (auto it = late.begin(); it != late.end();) {
            if (it->due <= now) {
                Send(master, it->bytes);
                it = late.erase(it);
            } else {
                ++it;
            }
        }
        if (!(p.revents & POLLIN)) continue;
        unsigned char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::fwrite(buffer, 1, static_cast<size_t>(n), record);
        std::fflush(record);
        for (ssize_t i = 0; i < n; ++i) {
            window.push_back(buffer[i]);
            if (window.size() > 3) window.erase(window.begin());
            if (window.size() < 3) continue;
            if (window[0] == 0x10 && window[1] == 0x04 && window[2] >= 1 && window[2] <= 4) {
                Send(master, std::string(1, window[2] == 1 ? '\x16' : '\x12'));
                window.clear();
            } else if (window[0] == 0x1D && window[1] == 'I') {
                switch (window[2]) {
                case 1: Send(master, std::string("\x11" "AB" "\x13" "CD", 6)); break;
                case 3: late.push_back({now + std::chrono::milliseconds(1500), "L"}); break;
                case 4: Send(master, "Z"); break;
                case 5: late.push_back({now + std::chrono::milliseconds(3000), "L"}); break;
                default: break;
                }
                window.clear();
            }
        }
    }
}
