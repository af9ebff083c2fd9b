/*
 * Tests the printer model: the status byte answered for each printer state and request number, the
 * text control channel's replies and their effect on state and faults, and the answer to a
 * settings frame. The control steps share one Model and are applied in order, so the final checks
 * see what all the accepted lines set.
 */
#include "tools/vprinter/model.h"

#include <gtest/gtest.h>

#include <string>

// Every state the control channel can set, and the four bytes it answers.
TEST(StatusByte, FollowsTheStateTable) {
    using vp::Paper;
    // The state fields are given in the order cover, paper, drawer, online, error. The empty {}
    // relies on PrinterState's own defaults, which answer like the online printer with the drawer
    // closed.
    struct Case {
        const char* what;
        vp::PrinterState s;
        uint8_t eot1, eot2, eot3, eot4;
    } cases[] = {
        {"idle, drawer closed", {}, 0x16, 0x12, 0x12, 0x12},
        {"drawer open", {false, Paper::Ok, true, true, false}, 0x12, 0x12, 0x12, 0x12},
        {"cover open", {true, Paper::Ok, false, true, false}, 0x1E, 0x16, 0x12, 0x12},
        {"paper near end", {false, Paper::Near, false, true, false}, 0x16, 0x12, 0x12, 0x1E},
        {"paper end", {false, Paper::End, false, true, false}, 0x1E, 0x32, 0x12, 0x7E},
        {"cover open and paper end", {true, Paper::End, false, true, false}, 0x1E, 0x36, 0x12, 0x7E},
        {"offline", {false, Paper::Ok, false, false, false}, 0x1E, 0x12, 0x12, 0x12},
        {"error", {false, Paper::Ok, false, true, true}, 0x1E, 0x52, 0x1A, 0x12},
    };
    // Each state is asked with all four request numbers, 1 to 4.
    for (const Case& c : cases) {
        EXPECT_EQ(vp::StatusByte(c.s, 1), c.eot1) << c.what;
        EXPECT_EQ(vp::StatusByte(c.s, 2), c.eot2) << c.what;
        EXPECT_EQ(vp::StatusByte(c.s, 3), c.eot3) << c.what;
        EXPECT_EQ(vp::StatusByte(c.s, 4), c.eot4) << c.what;
    }
}

// The steps run in order on one model. An accepted line changes the state or faults, and a
// rejected one must leave them as they were.
TEST(Control, CommandsAndReplies) {
    vp::Model m;
    struct Step {
        const char* line;
        const char* reply;
    } steps[] = {
        {"status cover=1 paper=end", "OK"},
        {"status drawer=1 online=0 error=1\r", "OK"},
        {"status paper=half", "ERR bad value paper=half"},
        {"status cover", "ERR bad argument cover"},
        {"status lid=1", "ERR unknown field lid"},
        {"mute 1", "OK"},
        {"mute 2", "ERR usage: mute 0|1"},
        {"delay 250", "OK"},
        {"delay -1", "ERR usage: delay N"},
        {"close-after 10", "OK"},
        {"refuse 1", "OK"},
        {"stall 1", "OK"},
        {"vanish 1", "OK"},
        {"vanish on", "ERR usage: vanish 0|1"},
        {"bytes", "OK "},
        {"connections", "OK 0"},
        {"bytes 1", "ERR bytes takes no argument"},
        {"", "ERR empty command"},
        {"print", "ERR unknown command print"},
    };
    // A failing step prints its command line beside the mismatched reply.
    for (const Step& s : steps) EXPECT_EQ(m.Control(s.line), s.reply) << s.line;
    EXPECT_TRUE(m.state.cover);
    EXPECT_EQ(m.state.paper, vp::Paper::End);
    EXPECT_TRUE(m.state.drawer);
    EXPECT_FALSE(m.state.online);
    EXPECT_TRUE(m.state.error);
    EXPECT_TRUE(m.faults.mute);
    EXPECT_EQ(m.faults.delayMs, 250);
    EXPECT_EQ(m.faults.closeAfter, 10);
    EXPECT_TRUE(m.faults.refuse);
    EXPECT_TRUE(m.faults.stall);
    EXPECT_TRUE(m.faults.vanish);

    // A refused status line changes nothing, not even its valid fields.
    EXPECT_EQ(m.Control("status cover=0 paper=bad"), "ERR bad value paper=bad");
    // Cover is still true from the first step, so the valid cover=0 in the refused line was not
    // applied.
    EXPECT_TRUE(m.state.cover);

    // bytes answers the received stream as uppercase hex without separators, and just "OK " with
    // its trailing space when nothing was received.
    m.received = {0x1B, 0x40, 0x0A};
    EXPECT_EQ(m.Control("bytes"), "OK 1B400A");
    EXPECT_EQ(m.Control("clear"), "OK");
    EXPECT_EQ(m.Control("bytes"), "OK ");
    // quit only raises the flag; the model itself keeps answering.
    EXPECT_FALSE(m.quit);
    EXPECT_EQ(m.Control("quit"), "OK");
    EXPECT_TRUE(m.quit);
}

TEST(SettingsAnswer, AckOrNak) {
    vp::Bytes f = {0x1B, 0x1B, 0x45, 0x02, 0x01, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00, 0x36, 0x22, 0x00, 0x00};
    // A valid frame gets 0x06 and the same frame with one bit flipped gets 0x15.
    EXPECT_EQ(vp::SettingsAnswer(f), 0x06);
    f[12] ^= 1;
    EXPECT_EQ(vp::SettingsAnswer(f), 0x15);
}
