// Virtual ESC/POS printer for tests and demos: a TCP printer port, a text
// control channel, optionally a serial line through a pseudo-terminal.
// One thread and poll(): every connection is served the moment it speaks,
// and a peer that connects and stays silent costs nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/vprinter/escpos.h"
#include "tools/vprinter/model.h"
#include "tools/vprinter/render.h"

using namespace vp;

namespace {

// Set by the SIGTERM/SIGINT handler and checked once per turn of the poll loop.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
    std::string listen = "127.0.0.1:9100";
    std::string control;
    std::string pty;
    std::string record;
    std::string decode;
    std::string png;
    int paper = 80;
};

[[noreturn]] void Usage(const char* msg) {
    if (msg) fprintf(stderr, "vprinter: %s\n", msg);
    fprintf(stderr,
            "usage: vprinter [--listen ADDR:PORT] [--control ADDR:PORT] [--pty LINKPATH]\n"
            "                [--record FILE] [--decode FILE] [--paper 58|80] [--png FILE]\n"
            "  --decode FILE lists the commands of a recorded stream and exits\n"
            "  (with --png it also draws the paper).\n");
    exit(2);
}

bool SplitAddr(const std::string& s, sockaddr_in& sa) {
    auto c = s.rfind(':');
    if (c == std::string::npos) return false;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    char* end = nullptr;
    long port = strtol(s.c_str() + c + 1, &end, 10);
    if (*end || port <= 0 || port > 65535) return false;
    sa.sin_port = htons(uint16_t(port));
    return inet_pton(AF_INET, s.substr(0, c).c_str(), &sa.sin_addr) == 1;
}

// Any bind or listen failure ends the process with status 1. A malformed address ends it through
// Usage with status 2.
int Listen(const std::string& addr, int backlog = 64) {
    sockaddr_in sa;
    if (!SplitAddr(addr, sa)) Usage(("bad address " + addr).c_str());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
        fprintf(stderr, "vprinter: cannot listen on %s: %s\n", addr.c_str(), strerror(errno));
        exit(1);
    }
    return fd;
}

using Clock = std::chrono::steady_clock;

// One per accepted socket or the pty master. A Scanner keeps partial commands across reads, and
// line keeps a partial control line.
struct Conn {
    int fd = -1;
    enum Kind { Printer, Control, Pty } kind = Printer;
    Scanner scanner;
    std::string line;  // control: partial line
};

// A delayed answer held in pending_, which is kept sorted by due time.
struct Pending {
    long id;
    Clock::time_point due;
    Bytes data;
};

class Server {
public:
    Server(const Options& o) : opt_(o) {}

    int Run() {
        std::string control = opt_.control;
        if (control.empty()) control = opt_.listen.substr(0, opt_.listen.rfind(':')) + ":9101";
        lp_ = Listen(opt_.listen);
        int lc = Listen(control);
        if (!opt_.record.empty()) {
            record_ = fopen(opt_.record.c_str(), "wb");
            if (!record_) { perror(opt_.record.c_str()); return 1; }
        }
        if (!opt_.pty.empty() && !OpenPty()) return 1;
        printf("READY %s %s\n", opt_.listen.c_str(), control.c_str());
        fflush(stdout);

        while (!g_stop && !model_.quit) {
            // A stalled or vanished printer takes nothing: what is sent fills
            // the socket buffers and waits there.
            const bool deaf = model_.faults.stall || vanished_;
            // A negative fd makes poll ignore that entry. While vanished, the replacement listener
            // is never accepted from, so the filler keeps its queue full.
            std::vector<pollfd> fds{{vanished_ ? -1 : lp_, POLLIN, 0}, {lc, POLLIN, 0}};
            // ids runs parallel to fds. The two listener slots get placeholder ids, and the loop
            // below starts at index 2.
            std::vector<long> ids{-1, -2};
            for (auto& [id, c] : conns_) {
                // Only printer connections go deaf. Control and pty connections are still read
                // during a stall.
                fds.push_back({deaf && c->kind == Conn::Printer ? -1 : c->fd, POLLIN, 0});
                ids.push_back(id);
            }
            int timeout = -1;
            if (!pending_.empty()) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(pending_.front().due - Clock::now()).count();
                // One millisecond is added because the cast truncates. Otherwise poll could wake
                // just before the due time and spin with a zero timeout.
                timeout = ms < 0 ? 0 : int(ms) + 1;
            }
            int r = poll(fds.data(), fds.size(), timeout);
            if (r < 0 && errno != EINTR) { perror("poll"); break; }
            // Runs after every wake-up, including timeouts and EINTR, so due answers go out even
            // when no connection is ready.
            FlushPending();
            if (r <= 0) continue;
            if (fds[0].revents & POLLIN) Accept(lp_, Conn::Printer);
            if (fds[1].revents & POLLIN) Accept(lc, Conn::Control);
            for (size_t i = 2; i < fds.size(); ++i)
                if (fds[i].revents) Serve(ids[i]);
        }
        for (auto& [id, c] : conns_) close(c->fd);
        conns_.clear();
        for (int fd : fillers_) close(fd);
        close(lp_);
        close(lc);
        if (ptySlave_ >= 0) close(ptySlave_);
        if (!opt_.pty.empty()) unlink(opt_.pty.c_str());
        if (record_) fclose(record_);
        // Drawn from everything received on printer and pty connections during the whole run.
        if (!opt_.png.empty()) return RenderToPng(model_.received, opt_.paper, opt_.png) ? 0 : 1;
        return 0;
    }

private:
    // Unreachable, as a switched-off host on the LAN looks: the printer port
    // becomes a listener whose accept queue is full, so the system drops new
    // connection requests without an answer and clients wait for their
    // connect time-out. Back again: an ordinary listener.
    void Vanish(bool on) {
        // The old listener closes in both directions. Connections already accepted stay open.
        vanished_ = on;
        close(lp_);
        for (int fd : fillers_) close(fd);
        fillers_.clear();
        // A backlog of 0 still queues one connection: ours fills it.
        lp_ = Listen(opt_.listen, on ? 0 : 64);
        if (!on) return;
        sockaddr_in sa;
        SplitAddr(opt_.listen, sa);
        // The filler is our own connection, left unaccepted so it occupies the single queue slot.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            fprintf(stderr, "vprinter: cannot fill the accept queue: %s\n", strerror(errno));
        fillers_.push_back(filler);
    }

    bool OpenPty() {
        int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) { perror("pty"); return false; }
        const char* name = ptsname(m);
        if (!name) { perror("ptsname"); return false; }
        std::string slave = name;
        // We hold the slave open ourselves so the master never sees a hang-up
        // between the clients' opens and closes.
        ptySlave_ = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t;
        // Raw mode on both ends, so bytes pass through unchanged with no echo or line editing.
        for (int fd : {m, ptySlave_}) {
            if (fd >= 0 && tcgetattr(fd, &t) == 0) { cfmakeraw(&t); tcsetattr(fd, TCSANOW, &t); }
        }
        // Non-blocking: answers nobody reads fill the line's queue, and a full
        // queue must drop them, not stop the printer.
        fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
        // Removes any stale link first, so symlink can create the new one.
        unlink(opt_.pty.c_str());
        if (symlink(slave.c_str(), opt_.pty.c_str()) != 0) {
            fprintf(stderr, "vprinter: cannot link %s: %s\n", opt_.pty.c_str(), strerror(errno));
            return false;
        }
        Add(m, Conn::Pty);
        printf("PTY %s\n", slave.c_str());
        return true;
    }

    // Ids only grow, so an id in pending_ whose connection was dropped never matches a newer
    // connection.
    long Add(int fd, Conn::Kind kind) {
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->kind = kind;
        long id = nextId_++;
        if (kind != Conn::Control) {
            c->scanner.onStatus = [this, id](int n) {
                // Only n = 1..4 gets an answer. Other values are read and ignored.
                if (n >= 1 && n <= 4) Answer(id, Bytes{StatusByte(model_.state, n)});
            };
            c->scanner.onSettings = [this, id](const Bytes& f) { Answer(id, Bytes{SettingsAnswer(f)}); };
        }
        conns_[id] = std::move(c);
        return id;
    }

    void Accept(int lfd, Conn::Kind kind) {
        int fd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) usleep(10000);  // not a busy loop while full
            return;
        }
        if (kind == Conn::Printer) {
            ++model_.connections;
            // Refused connections still count in model_.connections, because the count is bumped
            // before the check.
            if (model_.faults.refuse) { close(fd); return; }
        }
        Add(fd, kind);
    }

    void Answer(long id, Bytes data) {
        if (model_.faults.mute) return;
        auto due = Clock::now() + std::chrono::milliseconds(model_.faults.delayMs);
        // Answers leave in the order they were asked for, whatever the delay.
        if (model_.faults.delayMs > 0 || !pending_.empty()) {
            // A due time never goes earlier than the last queued one. If an answer is queued 500
            // ms out and the delay is then set to 0, the next answer waits behind it instead of
            // overtaking it.
            if (!pending_.empty() && pending_.back().due > due) due = pending_.back().due;
            pending_.push_back({id, due, std::move(data)});
            return;
        }
        Write(id, data);
    }

    void FlushPending() {
        auto now = Clock::now();
        while (!pending_.empty() && pending_.front().due <= now) {
            Write(pending_.front().id, pending_.front().data);
            pending_.pop_front();
        }
    }

    void Write(long id, const Bytes& data) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;  // the asker has gone
        const int fd = it->second->fd;
        // The pty master is not a socket, so plain write is used. Because the master is
        // non-blocking, a full queue loses the answer.
        if (it->second->kind == Conn::Pty) (void)!write(fd, data.data(), data.size());
        // A client that never reads loses answers rather than stopping the printer.
        else (void)!send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    void Drop(long id) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;
        close(it->second->fd);
        conns_.erase(it);
    }

    // Invoked for any revents, including hang-ups and errors, which show up here as a read of 0 or
    // -1.
    void Serve(long id) {
        auto it = conns_.find(id);
        if (it == conns_.end()) return;
        Conn& c = *it->second;
        uint8_t buf[65536];
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            // The pty connection is never dropped. Read errors there pause 10 ms so poll does not
            // wake at once again.
            if (c.kind == Conn::Pty) { if (n < 0) usleep(10000); return; }  // no client on the line
            Drop(id);
            return;
        }
        if (c.kind == Conn::Control) {
            c.line.append(reinterpret_cast<char*>(buf), size_t(n));
            size_t nl;
            while ((nl = c.line.find('\n')) != std::string::npos) {
                // Each complete line, without its newline, goes to the model, and the reply gets a
                // newline added.
                std::string reply = model_.Control(c.line.substr(0, nl)) + "\n";
                // In place before the reply: the next connect must meet it.
                if (model_.faults.vanish != vanished_) Vanish(model_.faults.vanish);
                c.line.erase(0, nl + 1);
                (void)!send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                // Stops before the rest of the buffer is handled, and the loop ends on its next
                // check.
                if (model_.quit) return;
            }
            // Checked only after all complete lines are removed, so this catches 4096 bytes with
            // no newline.
            if (c.line.size() > 4096) Drop(id);  // not a control client
            return;
        }
        size_t take = size_t(n);
        bool closeNow = false;
        // closeAfter counts bytes across all printer connections. With closeAfter = 10, a 6-byte
        // read leaves 4, and a following 9-byte read keeps 4, then resets. The fault fires once
        // and goes back to -1.
        if (c.kind == Conn::Printer && model_.faults.closeAfter >= 0) {
            if (take >= size_t(model_.faults.closeAfter)) {
                take = size_t(model_.faults.closeAfter);
                closeNow = true;
                model_.faults.closeAfter = -1;
            } else {
                model_.faults.closeAfter -= (long long)take;
            }
        }
        // The truncated part is still received, recorded and scanned, so it can trigger answers
        // before the reset.
        model_.received.insert(model_.received.end(), buf, buf + take);
        if (record_ && take) { fwrite(buf, 1, take, record_); fflush(record_); }
        c.scanner.Feed(buf, take);
        if (closeNow) {
            // A reset, as a printer that gives up part-way through a job sends.
            linger hard{1, 0};
            // A zero linger makes the close in Drop send RST instead of a normal FIN.
            setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            Drop(id);
        }
    }

    Options opt_;
    Model model_;
    // Keyed by id, so a connection can be looked up safely after it was dropped.
    std::map<long, std::unique_ptr<Conn>> conns_;
    std::deque<Pending> pending_;
    long nextId_ = 1;
    int lp_ = -1;
    bool vanished_ = false;
    std::vector<int> fillers_;
    FILE* record_ = nullptr;
    int ptySlave_ = -1;
};

bool ReadFile(const std::string& path, Bytes& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument. When none is left, it ends through Usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--listen") o.listen = value();
        else if (a == "--control") o.control = value();
        else if (a == "--pty") o.pty = value();
        else if (a == "--record") o.record = value();
        else if (a == "--decode") o.decode = value();
        else if (a == "--png") o.png = value();
        else if (a == "--paper") {
            std::string v = value();
            if (v != "58" && v != "80") Usage("--paper takes 58 or 80");
            o.paper = std::stoi(v);
        } else if (a == "-h" || a == "--help") Usage(nullptr);
        else Usage(("unknown option " + a).c_str());
    }

    // Decode mode opens no sockets: it lists the file's commands and, with --png, draws it, then
    // exits.
    if (!o.decode.empty()) {
        Bytes data;
        if (!ReadFile(o.decode, data)) { perror(o.decode.c_str()); return 1; }
        fputs(Decode(data).c_str(), stdout);
        if (!o.png.empty() && !RenderToPng(data, o.paper, o.png)) return 1;
        return 0;
    }

    // No SA_RESTART, so poll returns EINTR on a signal and the loop sees g_stop.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Ignored so that a write to a peer that is gone returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
    return Server(o).Run();
}
