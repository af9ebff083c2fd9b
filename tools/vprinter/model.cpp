/*
 * Answers a virtual printer's real-time status queries and settings frames from its switchable
 * state, and applies one text control line at a time to a Model's state, faults, received bytes
 * and quit flag. StatusByte builds each DLE EOT reply bit by bit from PrinterState. Control splits
 * a line into a command word and blank-separated arguments, checks every argument, and returns one
 * reply line starting with OK or ERR.
 */
#include "tools/vprinter/model.h"

#include <cstdlib>
#include <sstream>
#include <vector>

namespace vp {

// Worked example: with only the cover open and the drawer closed, n=1 gives 0x12|0x04|0x08 = 0x1E.
uint8_t StatusByte(const PrinterState& s, int n) {
    // Bits 1 and 4 are fixed to 1 in every real-time status byte.
    uint8_t b = 0x12;
    // Only paper end stops printing; near end shows up only in the roll sensor byte for n=4.
    const bool end = s.paper == Paper::End;
    switch (n) {
    case 1:  // printer status
        if (!s.drawer) b |= 0x04;  // kick connector pin 3 high: drawer closed
        if (!s.online || s.cover || end || s.error) b |= 0x08;  // offline
        return b;
    case 2:  // offline cause
        if (s.cover) b |= 0x04;
        if (end) b |= 0x20;  // printing stopped by paper end
        if (s.error) b |= 0x40;
        return b;
    case 3:  // error cause
        if (s.error) b |= 0x08;  // autocutter error, the usual recoverable one
        return b;
    case 4:  // paper roll sensors
        // Near and End both set the near-end bits, and End adds 0x60, so n=4 at paper end gives
        // 0x7E.
        if (s.paper != Paper::Ok) b |= 0x0C;  // near end
        if (end) b |= 0x60;
        return b;
    default:
        return 0;
    }
}

uint8_t SettingsAnswer(const Bytes& frame) { return SettingsFrameValid(frame) ? 0x06 : 0x15; }

namespace {

bool ParseBool(const std::string& v, bool& out) {
    if (v == "0") { out = false; return true; }
    if (v == "1") { out = true; return true; }
    return false;
}

bool ParseNumber(const std::string& v, long long& out) {
    // Only digits are accepted, so the value can never be negative. The 12-digit cap keeps atoll
    // within long long.
    if (v.empty() || v.size() > 12) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    out = std::atoll(v.c_str());
    return true;
}

}  // namespace

std::string Model::Control(const std::string& raw) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);

    if (cmd == "status") {
        // Fields are applied to a copy, so "status cover=1 paper=x" changes nothing.
        PrinterState next = state;  // all or nothing
        for (const std::string& a : args) {
            auto eq = a.find('=');
            if (eq == std::string::npos) return "ERR bad argument " + a;
            std::string k = a.substr(0, eq), v = a.substr(eq + 1);
            bool ok;
            if (k == "cover") ok = ParseBool(v, next.cover);
            else if (k == "drawer") ok = ParseBool(v, next.drawer);
            else if (k == "online") ok = ParseBool(v, next.online);
            else if (k == "error") ok = ParseBool(v, next.error);
            else if (k == "paper") {
                ok = true;
                if (v == "ok") next.paper = Paper::Ok;
                else if (v == "near") next.paper = Paper::Near;
                else if (v == "end") next.paper = Paper::End;
                else ok = false;
            } else return "ERR unknown field " + k;
            if (!ok) return "ERR bad value " + a;
        }
        // The copy is committed only after every argument has passed. A bare "status" commits the
        // unchanged copy and replies OK.
        state = next;
        return "OK";
    }
    if (cmd == "mute" || cmd == "refuse" || cmd == "stall" || cmd == "vanish") {
        bool v;
        if (args.size() != 1 || !ParseBool(args[0], v)) return "ERR usage: " + cmd + " 0|1";
        // The reference selects the fault field named by the command, so one assignment serves all
        // four commands.
        bool& fault = cmd == "mute" ? faults.mute : cmd == "refuse" ? faults.refuse : cmd == "stall" ? faults.stall : faults.vanish;
        fault = v;
        return "OK";
    }
    if (cmd == "delay" || cmd == "close-after") {
        long long v;
        if (args.size() != 1 || !ParseNumber(args[0], v)) return "ERR usage: " + cmd + " N";
        if (cmd == "delay") {
            // Capping the delay at 600000 keeps the int conversion in range.
            if (v > 600000) return "ERR delay too long";
            faults.delayMs = int(v);
        } else {
            faults.closeAfter = v;
        }
        return "OK";
    }
    if (!args.empty() && (cmd == "bytes" || cmd == "clear" || cmd == "connections" || cmd == "quit"))
        return "ERR " + cmd + " takes no argument";
    // An empty buffer still gets "OK " with a trailing blank.
    if (cmd == "bytes") return received.empty() ? "OK " : "OK " + Hex(received.data(), received.size());
    if (cmd == "clear") { received.clear(); return "OK"; }
    if (cmd == "connections") return "OK " + std::to_string(connections);
    if (cmd == "quit") { quit = true; return "OK"; }
    // A blank line reaches this point with no arguments, because every earlier check needs a known
    // command word.
    if (cmd.empty()) return "ERR empty command";
    return "ERR unknown command " + cmd;
}

}  // namespace vp
