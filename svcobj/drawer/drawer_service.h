#pragma once
// CCashDrawer: the CashDrawer service object as the Control Object sees it,
// the dispatch interface ICCashDrawer. Every method runs through the one
// guard of svcobj/com/dispatch_guard.h.
#include <windows.h>

#include "svcobj/com/com_object.h"
#include "svcobj/com/dispatch_guard.h"
#include "svcobj/com/svcobj_h.h"

class CCashDrawer : public zvcom::DispatchObject<ICCashDrawer, &IID_ICCashDrawer> {
public:
    // 1.8.003: the Control Object then expects the first 16 method names.
    static constexpr long kServiceObjectVersion = 1008003;

    CCashDrawer() = default;
    ~CCashDrawer() override;

    HRESULT STDMETHODCALLTYPE OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CheckHealth(long Level, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClaimDevice(long Timeout, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClearInput(long* pRC) override;
    HRESULT STDMETHODCALLTYPE CloseService(long* pRC) override;
    HRESULT STDMETHODCALLTYPE COFreezeEvents(long Freeze, long* pRC) override;
    HRESULT STDMETHODCALLTYPE DirectIO(long Command, long* pData, BSTR* pString, long* pRC) override;
    HRESULT STDMETHODCALLTYPE GetOpenResult(long* pRC) override;
    HRESULT STDMETHODCALLTYPE ReleaseDevice(long* pRC) override;
    HRESULT STDMETHODCALLTYPE GetPropertyNumber(long PropIndex, long* pNumber) override;
    HRESULT STDMETHODCALLTYPE GetPropertyString(long PropIndex, BSTR* pString) override;
    HRESULT STDMETHODCALLTYPE SetPropertyNumber(long PropIndex, long Number) override;
    HRESULT STDMETHODCALLTYPE SetPropertyString(long PropIndex, BSTR String) override;
    HRESULT STDMETHODCALLTYPE ResetStatistics(BSTR StatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE RetrieveStatistics(BSTR* pStatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE UpdateStatistics(BSTR StatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE OpenDrawer(long* pRC) override;
    HRESULT STDMETHODCALLTYPE WaitForDrawerClose(long BeepTimeout, long BeepFrequency, long BeepDuration,
                                                 long BeepDelay, long* pRC) override;

private:
    template <class Body>
    HRESULT Call(const char* name, long* pRC, Body&& body) {
        return zvcom::OposCall("CCashDrawer", name, m_resultCode, pRC, body);
    }
    // The methods that the later drawer work fills in answer this meanwhile.
    HRESULT NotServedYet(const char* name, long* pRC);

    long m_resultCode = OPOS_E_CLOSED;
    long m_resultCodeExtended = 0;
    long m_openResult = 0;
    IDispatch* m_controlObject = nullptr;  // the event sink handed to OpenService
};
