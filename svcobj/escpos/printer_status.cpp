/*
 * Turns each real-time status answer into a list of cover, paper and drawer changes by comparing
 * it with values kept from the previous answer. Cover and drawer compare single bits of bytes 1
 * and 0 with the stored bytes. Paper is a three-way state kept on its own, so an unknown state
 * makes the next answer report paper. Answers must be decoded in arrival order, because each one
 * replaces what is stored.
 */
#include "svcobj/escpos/printer_status.h"

namespace {
// A bit that clears: was set, or nothing seen yet.
bool Cleared(std::int32_t previous, std::int32_t now, int bit) {
    // A previous value of 0 counts as set, so with nothing stored a clear bit reads as a clearing:
    // previous 0, now 0x10 gives true for bit 0x04.
    return ((previous & bit) || previous == 0) && !(now & bit);
}
bool Raised(std::int32_t previous, std::int32_t now, int bit) { return !(previous & bit) && (now & bit); }
}  // namespace

int PrinterStatusDecoder::DrawerChange(std::int32_t previous, std::int32_t current) {
    if (current == previous) return -1;
    if (Cleared(previous, current, STATUS_DRAWER_CLOSED_BIT)) return 1;
    if (Raised(previous, current, STATUS_DRAWER_CLOSED_BIT)) return 0;
    return -1;
}

std::vector<StatusChange> PrinterStatusDecoder::Decode(const std::string& answer) {
    std::vector<StatusChange> changes;
    if (answer.size() < 2) return changes;
    // Stored sign-extended; the real-time answers never set bit 7.
    const std::int32_t s0 = static_cast<signed char>(answer[0]);
    const std::int32_t s1 = static_cast<signed char>(answer[1]);
    const std::int32_t cover = m_previous[1];
    if (s1 != cover) {
        if (Cleared(cover, s1, STATUS_COVER_OPEN_BIT)) changes.push_back({StatusChange::Cover, 0, PTR_SUE_COVER_OK});
        else if (Raised(cover, s1, STATUS_COVER_OPEN_BIT))
            changes.push_back({StatusChange::Cover, 1, PTR_SUE_COVER_OPEN});
    }
    const bool nearEnd = answer.size() >= 3 && (answer[2] & STATUS_NEAR_END_BITS) != 0;
    // Paper end in byte 1 outranks near end in byte 2, so 0x20 there with 0x0C in byte 2 reads as
    // out.
    const int paper = (s1 & STATUS_PAPER_END_BIT) ? kPaperOut : nearEnd ? kPaperNearEnd : kPaperOk;
    if (paper != m_paperState) {
        if (paper == kPaperOut) changes.push_back({StatusChange::Paper, 1, PTR_SUE_REC_EMPTY});
        else if (paper == kPaperNearEnd) changes.push_back({StatusChange::Paper, 0, PTR_SUE_REC_NEAREMPTY, 1});
        else changes.push_back({StatusChange::Paper, 0, PTR_SUE_REC_PAPEROK});
    }
    m_paperState = paper;
    const int drawer = DrawerChange(m_previous[0], s0);
    if (drawer >= 0) changes.push_back({StatusChange::Drawer, drawer, 0});
    m_previous[0] = s0;
    m_previous[1] = s1;
    m_previous[2] = s0;
    m_previous[3] = s1;
    return changes;
}
