/*
 * Keeps the printer's last status answer for the drawer object beside it. The constructor and
 * destructor only write trace lines, and both accessors take m_lock, so a reader on another thread
 * always sees a whole string.
 */
#include "svcobj/foundation/comm_arbiter.h"

#include "svcobj/foundation/log.h"

CCommArbiter::CCommArbiter() {
    g_fileLog.Log(LOG_FUNCTION_TRACE, "CCommArbiter", ">>> CCommArbiter");
    g_fileLog.Log(LOG_FUNCTION_TRACE, "CCommArbiter", "Exit CCommArbiter");
}

CCommArbiter::~CCommArbiter() {
    g_fileLog.Log(LOG_FUNCTION_TRACE, "CCommArbiter", ">>> ~CCommArbiter");
    g_fileLog.Log(LOG_FUNCTION_TRACE, "CCommArbiter", "<<< ~CCommArbiter");
}

void CCommArbiter::SetLastStatus(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastStatus = bytes;
}

std::string CCommArbiter::GetLastStatus() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // The text is returned by value under the lock, so the caller's copy stays whole when a later
    // SetLastStatus replaces it.
    return m_lastStatus;
}
