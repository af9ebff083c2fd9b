// The printer program itself, over its sockets and its pseudo-terminal.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Bytes = std::string;  // raw bytes are easiest as std::string here

constexpr const char* kAddr = "127.0.0.60";

int Connect(const char* addr, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, addr, &sa.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) { close(fd); return -1; }
    return fd;
}

// Reads until n bytes arrived or timeoutMs passed; returns what came.
Bytes ReadFor(int fd, size_t n, int timeoutMs) {
    Bytes out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < n) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[256];
        ssize_t r = read(fd, buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) break;
        out.append(buf, size_t(r));
    }
    return out;
}

// The peer closed or reset the connection.
bool PeerClosed(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char c;
    ssize_t r = read(fd, &c, 1);
    return r == 0 || (r < 0 && errno == ECONNRESET);
}

// Non-blocking connect: true when it completes within timeoutMs.
bool ConnectsWithin(const char* addr, int port, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, addr, &sa.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = poll(&p, 1, timeoutMs) > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return ok;
}

class Printer : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> args = {VPRINTER_PATH, "--listen", std::string(kAddr) + ":9100"};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = out[0];
        // First lines: optional PTY, then READY.
        std::string text;
        while (text.find("READY") == std::string::npos) {
            Bytes b = ReadFor(stdout_, 1, 10000);
            ASSERT_FALSE(b.empty()) << "no READY; got: " << text;
            text += b;
        }
        while (text.back() != '\n') text += ReadFor(stdout_, 1, 2000);
        banner_ = text;
        control_ = Connect(kAddr, 9101);
        ASSERT_GE(control_, 0);
    }

    void TearDown() override {
        if (control_ >= 0) close(control_);
        if (pid_ > 0) {  // a printer stuck in a write must not hang the test
            kill(pid_, SIGTERM);
            int st;
            for (int i = 0; i < 100 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid_, &st, WNOHANG) == 0) {
                ADD_FAILURE() << "the printer did not stop on SIGTERM";
                kill(pid_, SIGKILL);
                waitpid(pid_, &st, 0);
            }
        }
        if (stdout_ >= 0) close(stdout_);
    }

    std::string Ctl(const std::string& line) {
        std::string l = line + "\n";
        EXPECT_EQ(write(control_, l.data(), l.size()), ssize_t(l.size()));
        std::string reply;
        while (reply.empty() || reply.back() != '\n') {
            Bytes b = ReadFor(control_, 1, 5000);
            if (b.empty()) return "(no reply)";
            reply += b;
        }
        reply.pop_back();
        return reply;
    }

    // One short connection: send, read the expected answer, close.
    Bytes Send(const Bytes& data, size_t answer = 0, int timeoutMs = 2000) {
        int fd = Connect(kAddr, 9100);
        EXPECT_GE(fd, 0);
        if (fd < 0) return "";
        EXPECT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
        Bytes a = answer ? ReadFor(fd, answer, timeoutMs) : "";
        close(fd);
        return a;
    }

    pid_t pid_ = -1;
    int stdout_ = -1, control_ = -1;
    std::string banner_;
};

const Bytes kAllStatus("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04", 12);

TEST_F(Printer, AnnouncesBothSockets) {
    Start();
    EXPECT_EQ(banner_, "READY 127.0.0.60:9100 127.0.0.60:9101\n");
}

TEST_F(Printer, StatusAnswersFollowTheControlChannel) {
    Start();
    EXPECT_EQ(Send(kAllStatus, 4), Bytes("\x16\x12\x12\x12", 4));
    EXPECT_EQ(Ctl("status cover=1 paper=end drawer=1"), "OK");
    EXPECT_EQ(Send(kAllStatus, 4), Bytes("\x1A\x36\x12\x7E", 4));  // drawer open, offline
    EXPECT_EQ(Ctl("status cover=0 paper=near"), "OK");
    EXPECT_EQ(Send(Bytes("\x1B\x40Hi\x10\x04\x02", 7), 1), Bytes("\x12", 1));
    EXPECT_EQ(Ctl("status frobnicate=1"), "ERR unknown field frobnicate");
    // The settings frame is acknowledged with one ACK byte.
    Bytes frame("\x1B\x1B\x45\x02\x01\x02\x02\x02\x00\x00\x00\x36\x22\x00\x00", 15);
    EXPECT_EQ(Send(frame, 1), "\x06");
}

// The driver opens one connection per send: all of them end up in one record,
// in order, and a silent peer holds nobody up.
TEST_F(Printer, RecordsManyShortConnectionsAroundASilentPeer) {
    std::string path = ::testing::TempDir() + "vprinter_record.bin";
    Start({"--record", path});
    int silent = Connect(kAddr, 9100);
    ASSERT_GE(silent, 0);
    Bytes all;
    for (int i = 0; i < 30; ++i) {
        Bytes job = "job" + std::to_string(i) + "\n";
        Send(job);
        all += job;
        // Wait for the byte count to grow so the order is the send order.
        for (int k = 0; k < 200 && Ctl("bytes").size() < 3 + 2 * all.size(); ++k) usleep(5000);
    }
    EXPECT_EQ(Send(Bytes("\x10\x04\x01", 3), 1), "\x16");
    all += Bytes("\x10\x04\x01", 3);
    std::string hex;
    for (unsigned char c : all) { char b[3]; snprintf(b, 3, "%02X", c); hex += b; }
    EXPECT_EQ(Ctl("bytes"), "OK " + hex);
    EXPECT_EQ(Ctl("connections"), "OK 32");
    close(silent);

    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(Bytes(buf, n), all);
    EXPECT_EQ(Ctl("clear"), "OK");
    EXPECT_EQ(Ctl("bytes"), "OK ");
}

TEST_F(Printer, FaultModes) {
    Start();
    // mute: the request is recorded but never answered.
    EXPECT_EQ(Ctl("mute 1"), "OK");
    EXPECT_EQ(Send(Bytes("\x10\x04\x01", 3), 1, 300), "");
    EXPECT_EQ(Ctl("mute 0"), "OK");

    // delay: the answer comes, late.
    EXPECT_EQ(Ctl("delay 400"), "OK");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(kAllStatus, 4, 3000), Bytes("\x16\x12\x12\x12", 4));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(390));
    EXPECT_EQ(Ctl("delay 0"), "OK");

    // close-after: N more bytes are taken, then the connection is dropped.
    EXPECT_EQ(Ctl("clear"), "OK");
    EXPECT_EQ(Ctl("close-after 3"), "OK");
    int fd = Connect(kAddr, 9100);
    ASSERT_EQ(write(fd, "ABCDEF", 6), 6);
    EXPECT_TRUE(PeerClosed(fd, 2000));
    close(fd);
    EXPECT_EQ(Ctl("bytes"), "OK 414243");
    // It fires once: the next connection is served normally.
    EXPECT_EQ(Send(Bytes("\x10\x04\x02", 3), 1), "\x12");

    // refuse: new connections are closed at once (and still counted).
    EXPECT_EQ(Ctl("refuse 1"), "OK");
    std::string before = Ctl("connections");
    fd = Connect(kAddr, 9100);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(PeerClosed(fd, 2000));
    close(fd);
    EXPECT_NE(Ctl("connections"), before);
    EXPECT_EQ(Ctl("refuse 0"), "OK");
    EXPECT_EQ(Send(Bytes("\x10\x04\x02", 3), 1), "\x12");

    // stall: connections are accepted, nothing is read or answered.
    EXPECT_EQ(Ctl("clear"), "OK");
    EXPECT_EQ(Ctl("stall 1"), "OK");
    EXPECT_EQ(Send(Bytes("\x10\x04\x02", 3), 1, 300), "");
    EXPECT_EQ(Ctl("bytes"), "OK ");
    EXPECT_EQ(Ctl("stall 0"), "OK");
    EXPECT_EQ(Send(Bytes("\x10\x04\x02", 3), 1), "\x12");

    // vanish: connection requests go unanswered; back, they connect again.
    EXPECT_EQ(Ctl("vanish 1"), "OK");
    EXPECT_FALSE(ConnectsWithin(kAddr, 9100, 500));
    EXPECT_EQ(Ctl("vanish 0"), "OK");
    EXPECT_TRUE(ConnectsWithin(kAddr, 9100, 2000));
    EXPECT_EQ(Send(Bytes("\x10\x04\x02", 3), 1), "\x12");
}

TEST_F(Printer, QuitEndsTheProgram) {
    Start();
    EXPECT_EQ(Ctl("quit"), "OK");
    int st = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(20000);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    pid_ = -1;
}

std::string ReadAll(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

int PngWidth(const std::string& png) {  // from the IHDR chunk, big-endian
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return -1;
    return (uint8_t(png[16]) << 24) | (uint8_t(png[17]) << 16) | (uint8_t(png[18]) << 8) | uint8_t(png[19]);
}

// On quit the printer draws what it received; the recording drawn offline
// gives the same picture.
TEST_F(Printer, QuitDrawsThePaperAndTheRecordDrawsItAgain) {
    const std::string dir = testing::TempDir() + "vprinter_png_" + std::to_string(getpid());
    const std::string png = dir + "_live.png", rec = dir + ".bin", again = dir + "_again.png", dec = dir + ".txt";
    Start({"--png", png, "--record", rec, "--paper", "58"});
    Send(Bytes("Hello\n\x1b\x69", 8));
    std::string got;
    for (int k = 0; k < 400 && (got = Ctl("bytes")) != "OK 48656C6C6F0A1B69"; ++k) usleep(5000);
    EXPECT_EQ(got, "OK 48656C6C6F0A1B69");
    EXPECT_EQ(Ctl("quit"), "OK");
    int st = 0;
    for (int i = 0; i < 250 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(20000);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    pid_ = -1;
    const std::string live = ReadAll(png);
    EXPECT_EQ(PngWidth(live), 384 + 240);  // 58 mm paper and the margin with the cut's note
    const std::string cmd = std::string(VPRINTER_PATH) + " --decode " + rec + " --paper 58 --png " + again + " >" + dec;
    EXPECT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(ReadAll(again), live);
    EXPECT_EQ(ReadAll(dec), "Text \"Hello\"\nLF\nFullCut\n");
    for (const std::string& f : {png, rec, again, dec}) unlink(f.c_str());
}

TEST_F(Printer, SerialLineThroughPty) {
    std::string link = ::testing::TempDir() + "vprinter_com5";
    Start({"--pty", link});
    EXPECT_EQ(banner_.rfind("PTY /dev/pts/", 0), 0u) << banner_;
    int fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x1B\x40Hi\x10\x04\x02", 7), 7);
    EXPECT_EQ(ReadFor(fd, 1, 2000), "\x12");
    close(fd);
    // A second open works as well; both sessions land in the one record.
    fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "\x10\x04\x01", 3), 3);
    EXPECT_EQ(ReadFor(fd, 1, 2000), "\x16");
    // A muted printer is silent on the line too, and answers again after.
    EXPECT_EQ(Ctl("mute 1"), "OK");
    ASSERT_EQ(write(fd, "\x10\x04\x02", 3), 3);
    EXPECT_EQ(ReadFor(fd, 1, 300), "");
    EXPECT_EQ(Ctl("mute 0"), "OK");
    ASSERT_EQ(write(fd, "\x10\x04\x01", 3), 3);
    EXPECT_EQ(ReadFor(fd, 1, 2000), "\x16");
    close(fd);
    EXPECT_EQ(Ctl("bytes"), "OK 1B4048691004021004" "01" "100402" "100401");
    // Thousands of answers nobody reads fill the line; the printer keeps serving.
    fd = open(link.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    std::string many;
    for (int i = 0; i < 100000; ++i) many += std::string("\x10\x04\x01", 3);
    for (size_t off = 0; off < many.size();) {
        ssize_t w = write(fd, many.data() + off, many.size() - off);
        ASSERT_GT(w, 0);
        off += size_t(w);
    }
    close(fd);
    EXPECT_EQ(Ctl("clear"), "OK");
    EXPECT_EQ(Ctl("connections"), "OK 0");
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    EXPECT_NE(access(link.c_str(), F_OK), 0) << "the link is removed on exit";
}

int RunShell(const std::string& cmd) {
    int st = system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The wrapper the Windows tests run under: it passes the command's status,
// exports the addresses, and leaves no printer behind.
TEST(WithVprinter, PassesStatusAndStopsThePrinter) {
    const std::string w = std::string(WITH_VPRINTER_SH) + " 127.0.0.61 " + VPRINTER_PATH + " ";
    EXPECT_EQ(RunShell(w + "sh -c 'exit 7'"), 7);
    EXPECT_EQ(RunShell(w + R"(bash -c '[ "$ZV_PRINTER_ADDR" = 127.0.0.61 ] && [ "$ZV_PRINTER_CONTROL" = 127.0.0.61:9101 ] &&
                  exec 3<>/dev/tcp/127.0.0.61/9101 && echo connections >&3 && read -r l <&3 && [ "$l" = "OK 0" ]')"),
              0);
    // With ZV_PRINTER_PTY the printer also serves the serial line behind that link.
    const std::string link = ::testing::TempDir() + "with_vprinter_com";
    EXPECT_EQ(RunShell("ZV_PRINTER_PTY=" + link + " " + w + R"(bash -c 'exec 3<>"$ZV_PRINTER_PTY" && printf "\x10\x04\x01" >&3 &&
                  read -r -n 1 -t 5 c <&3 && [ "$c" = $'"'"'\x16'"'"' ]')"),
              0);
    EXPECT_NE(access(link.c_str(), F_OK), 0);
    // The printer is gone: the address is free for the next run at once.
    EXPECT_EQ(RunShell(w + "true"), 0);
    EXPECT_LT(Connect("127.0.0.61", 9100), 0);
    // A printer that cannot start makes the wrapper fail instead of running the command.
    EXPECT_NE(RunShell(std::string(WITH_VPRINTER_SH) + " 127.0.0.61 /bin/false true 2>/dev/null"), 0);
}

}  // namespace
