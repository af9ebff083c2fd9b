#pragma once
// The one boundary every dispatch method of the service objects passes
// through: entry and exit lines, the result code into ResultCode and the
// retval, and no exception ever leaving the COM call. A failing HRESULT
// would reach the application as a COM error instead of an OPOS code, so
// the call always ends with S_OK.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/opos_codes.h"

namespace zvcom {

// Logging must not throw out of the boundary either (allocation failure),
// so the lines are built inside the try as well.
inline void GuardLog(int level, const char* source, const char* head, const char* name,
                     const char* middle = "", const char* tail = "") noexcept {
    try {
        g_fileLog.Log(level, source, std::string(head) + name + middle + tail);
    } catch (...) {
    }
}

// body() returns the OPOS result code of the call. pRC may be null: the
// property accessors have no result argument and report through ResultCode.
// traceSuffix follows the name in the entry and exit lines only (the
// property accessors name the property there). Code: long or atomic<long>.
// exitName, when given, replaces name in the exit line (the printer's
// SetPropertyString has always written it with two blanks).
template <class Code, class Body>
HRESULT OposCallTraced(const char* source, const char* name, const char* traceSuffix, Code& resultCode, long* pRC,
                       Body&& body, const char* exitName = nullptr) noexcept {
    GuardLog(LOG_FUNCTION_TRACE, source, ">>> ", name, traceSuffix);
    long rc = OPOS_E_FAILURE;
    try {
        rc = body();
    } catch (const OposError& error) {
        // Argument checks raise OposError: the standard's code for them.
        rc = OPOS_E_ILLEGAL;
        GuardLog(LOG_CRITICAL, source, "Error: ", name, ": ", error.what());
    } catch (const std::exception& error) {
        rc = OPOS_E_FAILURE;
        GuardLog(LOG_CRITICAL, source, "Error: ", name, ": ", error.what());
    } catch (...) {
        rc = OPOS_E_FAILURE;
        GuardLog(LOG_CRITICAL, source, "Error: ", name, ": unexpected exception");
    }
    resultCode = rc;
    if (pRC != nullptr) {
        *pRC = rc;
        char text[16];
        snprintf(text, sizeof text, "%ld", rc);
        GuardLog(LOG_FUNCTION_DATA, source, "    | pRC: ", text);
    }
    GuardLog(LOG_FUNCTION_TRACE, source, "<<< ", exitName != nullptr ? exitName : name, traceSuffix);
    return S_OK;
}

template <class Code, class Body>
HRESULT OposCall(const char* source, const char* name, Code& resultCode, long* pRC, Body&& body) noexcept {
    return OposCallTraced(source, name, "", resultCode, pRC, body);
}

}  // namespace zvcom
