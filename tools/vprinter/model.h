// What the virtual printer is: its switchable state, the faults it plays,
// the bytes it has received, and the text control commands that change them.
// No sockets here, so the rules can be tested directly.
#pragma once
#include <cstdint>
#include <string>

#include "tools/vprinter/escpos.h"

namespace vp {

enum class Paper { Ok, Near, End };

struct PrinterState {
    bool cover = false;   // cover open
    Paper paper = Paper::Ok;
    bool drawer = false;  // drawer open
    bool online = true;
    bool error = false;
};

// Real-time status byte for DLE EOT n (n = 1..4); 0 for other n.
uint8_t StatusByte(const PrinterState& s, int n);

// Answer to a settings frame: ACK (06) when its checksum is right,
// NAK (15) otherwise.
uint8_t SettingsAnswer(const Bytes& frame);

struct Faults {
    bool mute = false;
    int delayMs = 0;
    long long closeAfter = -1;  // bytes left before closing the connection; -1 off
    bool refuse = false;
    bool stall = false;   // printer connections are accepted and never read
    bool vanish = false;  // the printer port drops connection requests unanswered
};

class Model {
public:
    PrinterState state;
    Faults faults;
    Bytes received;
    long long connections = 0;
    bool quit = false;

    // One control line (without its newline) → one reply line (without newline).
    std::string Control(const std::string& line);
};

}  // namespace vp
