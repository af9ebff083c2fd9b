#include "svcobj/drawer/drawer_service.h"

#include <new>

#include "svcobj/foundation/opos_properties.h"

namespace {
constexpr const char* kServiceObjectDescription = "ZV OPOS Service Object";
}

CCashDrawer::~CCashDrawer() {
    if (m_controlObject != nullptr) m_controlObject->Release();
}

HRESULT CCashDrawer::NotServedYet(const char* name, long* pRC) {
    return Call(name, pRC, [] { return OPOS_E_NOSERVICE; });
}

HRESULT CCashDrawer::GetPropertyNumber(long PropIndex, long* pNumber) {
    // Reading ResultCode reports the previous call's outcome and clears it.
    const long previousResult = m_resultCode;
    const long previousExtended = m_resultCodeExtended;
    m_resultCodeExtended = 0;
    return Call("GetPropertyNumber", nullptr, [&]() -> long {
        if (pNumber == nullptr) throw OposError("GetPropertyNumber NULL pointer");
        *pNumber = 0;
        switch (PropIndex) {
        case PIDX_ResultCode: *pNumber = previousResult; return OPOS_SUCCESS;
        case PIDX_ResultCodeExtended: *pNumber = previousExtended; return OPOS_SUCCESS;
        case PIDX_ServiceObjectVersion: *pNumber = kServiceObjectVersion; return OPOS_SUCCESS;
        default:
            // The drawer's property table replaces this.
            return OPOS_E_NOSERVICE;
        }
    });
}

HRESULT CCashDrawer::GetPropertyString(long PropIndex, BSTR* pString) {
    return Call("GetPropertyString", nullptr, [&]() -> long {
        if (pString == nullptr) throw OposError("GetPropertyString NULL pointer");
        // The drawer's property table replaces this.
        const bool known = PropIndex == PIDX_ServiceObjectDescription;
        const char* text = known ? kServiceObjectDescription : "";
        const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        BSTR result = SysAllocStringLen(nullptr, length > 0 ? length - 1 : 0);
        if (result == nullptr) throw std::bad_alloc();
        MultiByteToWideChar(CP_ACP, 0, text, -1, result, length);
        SysFreeString(*pString);
        *pString = result;
        return known ? OPOS_SUCCESS : OPOS_E_NOSERVICE;
    });
}

HRESULT CCashDrawer::SetPropertyNumber(long, long) { return NotServedYet("SetPropertyNumber", nullptr); }
HRESULT CCashDrawer::SetPropertyString(long, BSTR) { return NotServedYet("SetPropertyString", nullptr); }

HRESULT CCashDrawer::OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) {
    return Call("OpenService", pRC, [&]() -> long {
        // Accepts every device for now; the drawer's lifecycle replaces this
        // with its registry settings, the printer's port and the claim mutex.
        if (pDispatch != nullptr) pDispatch->AddRef();
        if (m_controlObject != nullptr) m_controlObject->Release();
        m_controlObject = pDispatch;
        m_openResult = OPOS_SUCCESS;
        return OPOS_SUCCESS;
    });
}

HRESULT CCashDrawer::CloseService(long* pRC) {
    return Call("CloseService", pRC, [&]() -> long {
        // The lifecycle adds releasing the claim here.
        if (m_controlObject != nullptr) m_controlObject->Release();
        m_controlObject = nullptr;
        return OPOS_SUCCESS;
    });
}

HRESULT CCashDrawer::GetOpenResult(long* pRC) {
    return Call("GetOpenResult", pRC, [&] { return m_openResult; });
}

HRESULT CCashDrawer::CheckHealth(long, long* pRC) { return NotServedYet("CheckHealth", pRC); }
HRESULT CCashDrawer::ClaimDevice(long, long* pRC) { return NotServedYet("ClaimDevice", pRC); }
HRESULT CCashDrawer::ClearInput(long* pRC) { return NotServedYet("ClearInput", pRC); }
HRESULT CCashDrawer::COFreezeEvents(long, long* pRC) { return NotServedYet("COFreezeEvents", pRC); }
HRESULT CCashDrawer::DirectIO(long, long*, BSTR*, long* pRC) { return NotServedYet("DirectIO", pRC); }
HRESULT CCashDrawer::ReleaseDevice(long* pRC) { return NotServedYet("ReleaseDevice", pRC); }
HRESULT CCashDrawer::ResetStatistics(BSTR, long* pRC) { return NotServedYet("ResetStatistics", pRC); }
HRESULT CCashDrawer::RetrieveStatistics(BSTR*, long* pRC) { return NotServedYet("RetrieveStatistics", pRC); }
HRESULT CCashDrawer::UpdateStatistics(BSTR, long* pRC) { return NotServedYet("UpdateStatistics", pRC); }
HRESULT CCashDrawer::OpenDrawer(long* pRC) { return NotServedYet("OpenDrawer", pRC); }
HRESULT CCashDrawer::WaitForDrawerClose(long, long, long, long, long* pRC) {
    return NotServedYet("WaitForDrawerClose", pRC);
}
