/*
 * Declares the printer service object over zvcom::DispatchObject, which supplies the IOposPrinter
 * plumbing; each interface method is an override. Every method funnels its work through the
 * private Call template into zvcom::OposCall, all sharing m_resultCode, so that field always holds
 * the latest call's outcome. m_openResult and m_controlObject hold what OpenService received, and
 * m_controlObject carries a COM reference until CloseService or destruction releases it.
 */
#pragma once
// ZevereCOposPrinter: the POSPrinter service object as the Control Object
// sees it, the dispatch interface IOposPrinter. Every method runs through
// the one guard of svcobj/com/dispatch_guard.h.
#include <windows.h>

#include "svcobj/com/com_object.h"
#include "svcobj/com/dispatch_guard.h"
#include "svcobj/com/svcobj_h.h"

class ZevereCOposPrinter : public zvcom::DispatchObject<IOposPrinter, &IID_IOposPrinter> {
public:
    // 1.14.001: the Control Object then expects all 38 method names.
    static constexpr long kServiceObjectVersion = 1014001;

    // Default construction leaves every field at its initializer, so ResultCode reads
    // OPOS_E_CLOSED until the first call runs.
    ZevereCOposPrinter() = default;
    // Releases m_controlObject if a reference is still held.
    ~ZevereCOposPrinter() override;

    HRESULT STDMETHODCALLTYPE COFreezeEvents(long Freeze, long* pRC) override;
    // Reading ResultCode or ResultCodeExtended reports the previous call's outcome, not this
    // read's.
    HRESULT STDMETHODCALLTYPE GetPropertyNumber(long PropIndex, long* pNumber) override;
    HRESULT STDMETHODCALLTYPE SetPropertyNumber(long PropIndex, long Number) override;
    HRESULT STDMETHODCALLTYPE GetPropertyString(long PropIndex, BSTR* pString) override;
    HRESULT STDMETHODCALLTYPE SetPropertyString(long PropIndex, BSTR String) override;
    // pDispatch is kept with an added reference until CloseService or destruction.
    HRESULT STDMETHODCALLTYPE OpenService(BSTR DeviceClass, BSTR DeviceName, IDispatch* pDispatch, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CloseService(long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClaimDevice(long Timeout, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ReleaseDevice(long* pRC) override;
    HRESULT STDMETHODCALLTYPE BeginInsertion(long Timeout, long* pRC) override;
    HRESULT STDMETHODCALLTYPE BeginRemoval(long Timeout, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CutPaper(long Percentage, long* pRC) override;
    HRESULT STDMETHODCALLTYPE EndInsertion(long* pRC) override;
    HRESULT STDMETHODCALLTYPE EndRemoval(long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintBarCode(long Station, BSTR Data, long Symbology, long Height, long Width,
                                           long Alignment, long TextPosition, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintBitmap(long Station, BSTR FileName, long Width, long Alignment, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintImmediate(long Station, BSTR Data, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintNormal(long Station, BSTR Data, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintTwoNormal(long Stations, BSTR Data1, BSTR Data2, long* pRC) override;
    HRESULT STDMETHODCALLTYPE RotatePrint(long Station, long Rotation, long* pRC) override;
    HRESULT STDMETHODCALLTYPE SetBitmap(long BitmapNumber, long Station, BSTR FileName, long Width, long Alignment,
                                        long* pRC) override;
    HRESULT STDMETHODCALLTYPE SetLogo(long Location, BSTR Data, long* pRC) override;
    HRESULT STDMETHODCALLTYPE TransactionPrint(long Station, long Control, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ValidateData(long Station, BSTR Data, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ChangePrintSide(long Side, long* pRC) override;
    HRESULT STDMETHODCALLTYPE MarkFeed(long Type, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CheckHealth(long Level, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClearOutput(long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClearInput(long* pRC) override;
    HRESULT STDMETHODCALLTYPE DirectIO(long Command, long* pData, BSTR* pString, long* pRC) override;
    HRESULT STDMETHODCALLTYPE GetOpenResult(long* pRC) override;
    HRESULT STDMETHODCALLTYPE ResetStatistics(BSTR StatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE RetrieveStatistics(BSTR* pStatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE UpdateStatistics(BSTR StatisticsBuffer, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CompareFirmwareVersion(BSTR FirmwareFileName, long* pResult, long* pRC) override;
    HRESULT STDMETHODCALLTYPE UpdateFirmware(BSTR FirmwareFileName, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClearPrintArea(long* pRC) override;
    HRESULT STDMETHODCALLTYPE PageModePrint(long Control, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintMemoryBitmap(long Station, BSTR Data, long Type, long Width, long Alignment,
                                                long* pRC) override;
    HRESULT STDMETHODCALLTYPE DrawRuledLine(long Station, BSTR PositionList, long LineDirection, long LineWidth,
                                            long LineStyle, long LineColor, long* pRC) override;

private:
    // Each method passes its work as body, a callable that returns the OPOS result code; OposCall
    // receives the class name and method name for its log lines, together with m_resultCode and
    // pRC.
    template <class Body>
    HRESULT Call(const char* name, long* pRC, Body&& body) {
        return zvcom::OposCall("ZevereCOposPrinter", name, m_resultCode, pRC, body);
    }
    // The methods that the later printer work fills in answer this meanwhile.
    HRESULT NotServedYet(const char* name, long* pRC);

    // Starts as OPOS_E_CLOSED, so a ResultCode read before any other call reports the closed
    // state.
    long m_resultCode = OPOS_E_CLOSED;
    // Cleared by each GetPropertyNumber; nothing else in the class sets it.
    long m_resultCodeExtended = 0;
    // Set by OpenService; it stays 0 until then.
    long m_openResult = 0;
    // Holds one counted reference while non-null: OpenService takes it, and CloseService or the
    // destructor releases it.
    IDispatch* m_controlObject = nullptr;  // the event sink handed to OpenService
};
