#pragma once
// Decoding of the printer's real-time status answers (DLE EOT 1, DLE EOT 2
// and, when present, DLE EOT 4) into property changes, status-update events
// and the drawer state. The
// previous answer is kept; 0 (nothing seen yet) counts as "set" for the
// tests of a clearing bit, so the first answer reports the current state.
#include <cstdint>
#include <string>
#include <vector>

#include "svcobj/foundation/opos_ptr.h"

constexpr int STATUS_DRAWER_CLOSED_BIT = 0x04;  // byte 0: kick connector pin 3 high
constexpr int STATUS_OFFLINE_BIT = 0x08;        // byte 0
constexpr int STATUS_COVER_OPEN_BIT = 0x04;     // byte 1
constexpr int STATUS_PAPER_END_BIT = 0x20;      // byte 1
constexpr int STATUS_NEAR_END_BITS = 0x0C;      // byte 2: the roll near-end sensor

struct StatusChange {
    enum Kind { Cover, Paper, Drawer };
    Kind kind;
    int value;         // CoverOpen, RecEmpty, or drawer state (1 open, 0 closed)
    int statusUpdate;  // event to queue; 0 for the drawer, which queues none
    int nearEnd = 0;   // paper: RecNearEnd (an empty roll is not "near")
};

class PrinterStatusDecoder {
public:
    // The changes one answer brings, in the order they are applied (cover,
    // paper, drawer). Fewer than two bytes: none, and nothing is stored.
    // Otherwise the answer becomes the previous one. Paper is one state of
    // three (ok, near end, out): a change between any two is reported, out
    // as REC_EMPTY, near end as REC_NEAREMPTY, ok as REC_PAPEROK; without a
    // third byte the roll counts as not near its end.
    std::vector<StatusChange> Decode(const std::string& answer);
    // The drawer's part of two successive first bytes: 1 it opened, 0 it
    // closed, -1 no change. The cash drawer decodes its own polls with it.
    static int DrawerChange(std::int32_t previous, std::int32_t current);
    void Reset() {
        m_previous[0] = m_previous[1] = m_previous[2] = m_previous[3] = 0;
        m_paperState = kPaperUnknown;
    }
    // Forgets the stored cover or paper state (its event could not be
    // queued), so that the next answer reports that state again.
    void Forget(StatusChange::Kind kind) {
        m_previous[kind == StatusChange::Cover ? 1 : 3] = 0;
        if (kind == StatusChange::Paper) m_paperState = kPaperUnknown;
    }
    // The four stored values: printer status, offline status (cover),
    // printer status again, offline status (paper).
    const std::int32_t* Previous() const { return m_previous; }

private:
    static constexpr int kPaperUnknown = -1, kPaperOk = 0, kPaperNearEnd = 1, kPaperOut = 2;
    std::int32_t m_previous[4] = {0, 0, 0, 0};
    int m_paperState = kPaperUnknown;
};
