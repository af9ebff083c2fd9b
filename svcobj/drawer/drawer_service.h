#pragma once
// CCashDrawer: the CashDrawer service object as the Control Object sees it,
// the dispatch interface ICCashDrawer. The drawer hangs on a printer's
// kick connector: it opens it with the printer's pulse command and reads
// its state from the printer's status byte, by itself or, while a printer
// object of this process polls, from what that printer last decoded.
// Every method runs through the one guard of svcobj/com/dispatch_guard.h.
#include <windows.h>

#include <cstdint>
#include <string>

#include "svcobj/com/com_object.h"
#include "svcobj/com/dispatch_guard.h"
#include "svcobj/service/hidden_window.h"
#include "svcobj/com/svcobj_h.h"
#include "svcobj/drawer/drawer_state.h"
#include "svcobj/foundation/comm_arbiter.h"
#include "svcobj/service/device.h"
#include "svcobj/foundation/opos_standard.h"
#include "svcobj/service/service_shell.h"

class CCashDrawer : public zvservice::ServiceShell<CCashDrawer, ICCashDrawer, &IID_ICCashDrawer>,
                    public CDevice,
                    public CEventTarget,
                    public CCommData,
                    public CWindowTarget {
public:
    // 1.8.003: the Control Object then expects the first 16 method names.
    static constexpr long kServiceObjectVersion = 1008003;
    // Window timers: 10 polls the status, 11 runs beside it.
    static constexpr UINT_PTR kPollTimer = 10;
    static constexpr UINT_PTR kSecondTimer = 11;
    static constexpr UINT kTimerPeriodMs = 500;

    CCashDrawer();
    ~CCashDrawer() override;

    // Creates the hidden window "CCashDrawerWindow" on the creating thread.
    HRESULT FinalConstruct() override;

    // The statistics lines this object logs (see CDevice::Statistics).
    static constexpr zvservice::StatisticsLines kStatisticsLines{true, true, true, true, true, true};

    HRESULT STDMETHODCALLTYPE OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CheckHealth(long Level, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClaimDevice(long Timeout, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CloseService(long* pRC) override;
    HRESULT STDMETHODCALLTYPE DirectIO(long Command, long* pData, BSTR* pString, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ReleaseDevice(long* pRC) override;
    HRESULT STDMETHODCALLTYPE GetPropertyNumber(long PropIndex, long* pNumber) override;
    HRESULT STDMETHODCALLTYPE GetPropertyString(long PropIndex, BSTR* pString) override;
    HRESULT STDMETHODCALLTYPE SetPropertyNumber(long PropIndex, long Number) override;
    HRESULT STDMETHODCALLTYPE SetPropertyString(long PropIndex, BSTR String) override;
    HRESULT STDMETHODCALLTYPE OpenDrawer(long* pRC) override;
    HRESULT STDMETHODCALLTYPE WaitForDrawerClose(long BeepTimeout, long BeepFrequency, long BeepDuration,
                                                 long BeepDelay, long* pRC) override;

    // The DLE EOT 1 answer (first byte) of the printer; an empty text is ignored.
    void ProcessCommData(std::string& bytes) override;
    // Delivery thread: fires status updates into the Control Object.
    void ProcessEvent(const OposEvent& event) override;
    // Window thread: one tick of timer 10 or 11.
    void OnReadTimeout(UINT_PTR timer);

private:
    friend class zvservice::ServiceShell<CCashDrawer, ICCashDrawer, &IID_ICCashDrawer>;
    template <class Body>
    HRESULT Call(const char* name, long* pRC, Body&& body) {
        long rc = ResultCode.load();
        const HRESULT hr = zvcom::OposCall("CCashDrawer", name, rc, pRC, body);
        ResultCode = rc;
        return hr;
    }
    bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    static const NumberProperty<CCashDrawer>* FindNumberProperty(long index);
    void DeviceEnable(bool enable);
    void QueueStatusUpdate(int status);
    void HandleStatusUpdateEvent(const OposEvent& event);
    // One sensor reading (open or shut) into the state, and its event queued.
    void NoteReading(bool open);
    // A drawer status event queued, with its log line.
    void QueueDrawerEvent(int event);
    // Another application holds this drawer's claim (the mutex is taken).
    bool ClaimedByAnother();
    // The first DLE EOT 1 answer byte, asked of the printer now; -1 without one.
    int QueryStatusByte();
    // The drawer's sensor asked of the printer now: 1 open, 0 closed, -1 no answer.
    int ReadSensor();

    CHiddenWindow m_window;
    long m_openResult = 0;
    long m_powerNotify = 0;
    std::string m_uses;        // logical device name of the printer
    int m_connectPin = 2;      // 5: pin 5, anything else pin 2
    int m_pulseOnTime = 48;    // units of 2 ms
    int m_pulseOffTime = 48;
    DrawerState m_drawerState;  // DrawerOpened and the events, from kicks and readings
};
