/*
 * Implements the printer service object's dispatch methods with almost nothing behind them: each
 * method hands a lambda to Call, and the OPOS code that lambda returns becomes the call's result.
 * OpenService and CloseService only take or drop a reference on the Control Object's dispatch
 * pointer, and GetOpenResult reports what OpenService stored. The property getters answer only
 * ResultCode, ResultCodeExtended, the version and the description. Every other method, the two
 * property setters included, answers OPOS_E_NOSERVICE through NotServedYet. The destructor drops a
 * reference that is still held when CloseService was never called.
 */
#include "svcobj/printer/printer_service.h"

#include <new>

#include "svcobj/foundation/opos_properties.h"

namespace {
// The only string property answered here: GetPropertyString returns it for
// PIDX_ServiceObjectDescription after converting it with the system ANSI code page.
constexpr const char* kServiceObjectDescription = "ZV OPOS Service Object";
}

// Drops the reference OpenService took with AddRef, unless CloseService already released it and
// set the pointer to null.
ZevereCOposPrinter::~ZevereCOposPrinter() {
    if (m_controlObject != nullptr) m_controlObject->Release();
}

// Shared answer of the methods without a body: OPOS_E_NOSERVICE goes through Call with the
// caller's pRC exactly as a real result would, so it is recorded the same way.
HRESULT ZevereCOposPrinter::NotServedYet(const char* name, long* pRC) {
    return Call(name, pRC, [] { return OPOS_E_NOSERVICE; });
}

HRESULT ZevereCOposPrinter::GetPropertyNumber(long PropIndex, long* pNumber) {
    // Reading ResultCode reports the previous call's outcome and clears it.
    const long previousResult = m_resultCode;
    // Both codes are captured before Call runs, because m_resultCode is handed to the guard for
    // this very read; the extended code is cleared here, since no guard touches it.
    const long previousExtended = m_resultCodeExtended;
    m_resultCodeExtended = 0;
    return Call("GetPropertyNumber", nullptr, [&]() -> long {
        // A null out-pointer becomes an exception for the guard to report, instead of a write
        // through null.
        if (pNumber == nullptr) throw OposError("GetPropertyNumber NULL pointer");
        *pNumber = 0;
        // Unknown indexes leave *pNumber at 0; for example, PIDX_ServiceObjectVersion yields
        // kServiceObjectVersion, 1014001.
        switch (PropIndex) {
        case PIDX_ResultCode: *pNumber = previousResult; return OPOS_SUCCESS;
        case PIDX_ResultCodeExtended: *pNumber = previousExtended; return OPOS_SUCCESS;
        case PIDX_ServiceObjectVersion: *pNumber = kServiceObjectVersion; return OPOS_SUCCESS;
        default:
            // The property table of the printer replaces this.
            return OPOS_E_NOSERVICE;
        }
    });
}

// Writes are not served: PropIndex and Number are ignored, and the result goes through the guard
// without a pRC.
HRESULT ZevereCOposPrinter::SetPropertyNumber(long PropIndex, long Number) {
    return NotServedYet("SetPropertyNumber", nullptr);
}

HRESULT ZevereCOposPrinter::GetPropertyString(long PropIndex, BSTR* pString) {
    return Call("GetPropertyString", nullptr, [&]() -> long {
        // A null out-pointer is reported by the guard, and the caller's string is left untouched.
        if (pString == nullptr) throw OposError("GetPropertyString NULL pointer");
        // The property table of the printer replaces this.
        const bool known = PropIndex == PIDX_ServiceObjectDescription;
        const char* text = known ? kServiceObjectDescription : "[Error]";
        // The first pass, with a null buffer, asks for the wide length including the terminator;
        // the 22-character description gives 23, so the BSTR is allocated for 22 characters and
        // SysAllocStringLen adds the terminator itself.
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        // A failed length query returns 0, which gives an empty string rather than a negative
        // length.
        BSTR result = SysAllocStringLen(nullptr, length > 0 ? length - 1 : 0);
        // Allocation failure becomes std::bad_alloc, so the guard handles it and *pString keeps
        // its old value.
        if (result == nullptr) throw std::bad_alloc();
        MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
        // The caller's previous string is freed only once the new one exists, so any earlier
        // failure leaves *pString unchanged.
        SysFreeString(*pString);
        *pString = result;
        // Unknown indexes still receive the text "[Error]", but they report OPOS_E_NOSERVICE.
        return known ? OPOS_SUCCESS : OPOS_E_NOSERVICE;
    });
}

HRESULT ZevereCOposPrinter::SetPropertyString(long PropIndex, BSTR String) {
    return NotServedYet("SetPropertyString", nullptr);
}

// Every device class and name is accepted; only the dispatch pointer is kept, as m_controlObject.
HRESULT ZevereCOposPrinter::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) {
    return Call("OpenService", pRC, [&]() -> long {
        // Accepts every device for now; the lifecycle replaces this with the
        // registry settings, log settings, claim mutex and property defaults.
        if (pDispatch != nullptr) pDispatch->AddRef();
        // AddRef comes before the old pointer's Release, so reopening with the same dispatch
        // object never drops its count to zero in between.
        if (m_controlObject != nullptr) m_controlObject->Release();
        m_controlObject = pDispatch;
        // GetOpenResult later returns this value.
        m_openResult = OPOS_SUCCESS;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::CloseService(long* pRC) {
    // Releases and forgets the Control Object's reference; a second CloseService finds null and
    // only returns success.
    return Call("CloseService", pRC, [&]() -> long {
        // The lifecycle adds releasing the claim and the channel here.
        if (m_controlObject != nullptr) m_controlObject->Release();
        m_controlObject = nullptr;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::GetOpenResult(long* pRC) {
    // Returns whatever OpenService last stored, or the initial 0 before any open.
    return Call("GetOpenResult", pRC, [&] { return m_openResult; });
}

// These device methods ignore their arguments and answer through NotServedYet, passing the method
// name for the guard's log and pRC for the result.
HRESULT ZevereCOposPrinter::COFreezeEvents(long, long* pRC) { return NotServedYet("COFreezeEvents", pRC); }
HRESULT ZevereCOposPrinter::ClaimDevice(long, long* pRC) { return NotServedYet("ClaimDevice", pRC); }
HRESULT ZevereCOposPrinter::ReleaseDevice(long* pRC) { return NotServedYet("ReleaseDevice", pRC); }
HRESULT ZevereCOposPrinter::BeginInsertion(long, long* pRC) { return NotServedYet("BeginInsertion", pRC); }
HRESULT ZevereCOposPrinter::BeginRemoval(long, long* pRC) { return NotServedYet("BeginRemoval", pRC); }
HRESULT ZevereCOposPrinter::CutPaper(long, long* pRC) { return NotServedYet("CutPaper", pRC); }
HRESULT ZevereCOposPrinter::EndInsertion(long* pRC) { return NotServedYet("EndInsertion", pRC); }
HRESULT ZevereCOposPrinter::EndRemoval(long* pRC) { return NotServedYet("EndRemoval", pRC); }
HRESULT ZevereCOposPrinter::PrintBarCode(long, BSTR, long, long, long, long, long, long* pRC) {
    return NotServedYet("PrintBarCode", pRC);
}
HRESULT ZevereCOposPrinter::PrintBitmap(long, BSTR, long, long, long* pRC) { return NotServedYet("PrintBitmap", pRC); }
HRESULT ZevereCOposPrinter::PrintImmediate(long, BSTR, long* pRC) { return NotServedYet("PrintImmediate", pRC); }
HRESULT ZevereCOposPrinter::PrintNormal(long, BSTR, long* pRC) { return NotServedYet("PrintNormal", pRC); }
HRESULT ZevereCOposPrinter::PrintTwoNormal(long, BSTR, BSTR, long* pRC) { return NotServedYet("PrintTwoNormal", pRC); }
HRESULT ZevereCOposPrinter::RotatePrint(long, long, long* pRC) { return NotServedYet("RotatePrint", pRC); }
HRESULT ZevereCOposPrinter::SetBitmap(long, long, BSTR, long, long, long* pRC) { return NotServedYet("SetBitmap", pRC); }
HRESULT ZevereCOposPrinter::SetLogo(long, BSTR, long* pRC) { return NotServedYet("SetLogo", pRC); }
HRESULT ZevereCOposPrinter::TransactionPrint(long, long, long* pRC) { return NotServedYet("TransactionPrint", pRC); }
HRESULT ZevereCOposPrinter::ValidateData(long, BSTR, long* pRC) { return NotServedYet("ValidateData", pRC); }
HRESULT ZevereCOposPrinter::ChangePrintSide(long, long* pRC) { return NotServedYet("ChangePrintSide", pRC); }
HRESULT ZevereCOposPrinter::MarkFeed(long, long* pRC) { return NotServedYet("MarkFeed", pRC); }
HRESULT ZevereCOposPrinter::CheckHealth(long, long* pRC) { return NotServedYet("CheckHealth", pRC); }
HRESULT ZevereCOposPrinter::ClearOutput(long* pRC) { return NotServedYet("ClearOutput", pRC); }
HRESULT ZevereCOposPrinter::ClearInput(long* pRC) { return NotServedYet("ClearInput", pRC); }
HRESULT ZevereCOposPrinter::DirectIO(long, long*, BSTR*, long* pRC) { return NotServedYet("DirectIO", pRC); }
HRESULT ZevereCOposPrinter::ResetStatistics(BSTR, long* pRC) { return NotServedYet("ResetStatistics", pRC); }
HRESULT ZevereCOposPrinter::RetrieveStatistics(BSTR*, long* pRC) { return NotServedYet("RetrieveStatistics", pRC); }
HRESULT ZevereCOposPrinter::UpdateStatistics(BSTR, long* pRC) { return NotServedYet("UpdateStatistics", pRC); }
HRESULT ZevereCOposPrinter::CompareFirmwareVersion(BSTR, long*, long* pRC) {
    return NotServedYet("CompareFirmwareVersion", pRC);
}
HRESULT ZevereCOposPrinter::UpdateFirmware(BSTR, long* pRC) { return NotServedYet("UpdateFirmware", pRC); }
HRESULT ZevereCOposPrinter::ClearPrintArea(long* pRC) { return NotServedYet("ClearPrintArea", pRC); }
HRESULT ZevereCOposPrinter::PageModePrint(long, long* pRC) { return NotServedYet("PageModePrint", pRC); }
HRESULT ZevereCOposPrinter::PrintMemoryBitmap(long, BSTR, long, long, long, long* pRC) {
    return NotServedYet("PrintMemoryBitmap", pRC);
}
HRESULT ZevereCOposPrinter::DrawRuledLine(long, BSTR, long, long, long, long, long* pRC) {
    return NotServedYet("DrawRuledLine", pRC);
}
