#pragma once
// ZevereCOposPrinter: the POSPrinter service object as the Control Object
// sees it, the dispatch interface IOposPrinter. Every method runs through
// the one guard of svcobj/com/dispatch_guard.h. It owns a hidden window on
// its creating thread: the status poll timers and the events that must
// reach the Control Object on that thread run there.
#include <windows.h>

#include <mutex>
#include <string>

#include "svcobj/com/com_object.h"
#include "svcobj/com/dispatch_guard.h"
#include "svcobj/service/hidden_window.h"
#include "svcobj/com/svcobj_h.h"
#include "svcobj/foundation/comm_arbiter.h"
#include "svcobj/service/device.h"
#include "svcobj/service/output_queue.h"
#include "svcobj/service/service_shell.h"
#include "svcobj/printer/opos_data_parser.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/output_mode.h"
#include "svcobj/escpos/printer_status.h"
#include "svcobj/printer/line_metrics.h"
#include "svcobj/printer/print_fault.h"
#include "svcobj/printer/rotation.h"


class ZevereCOposPrinter : public CDevice,
                           public zvservice::ServiceShell<ZevereCOposPrinter, IOposPrinter, &IID_IOposPrinter>,
                           public CCommData,
                           public CEventTarget,
                           public CWindowTarget {
public:
    // 1.14.001: the Control Object then expects all 38 method names.
    static constexpr long kServiceObjectVersion = 1014001;
    static constexpr UINT_PTR kStatusPollTimer = 10;
    static constexpr UINT_PTR kTraceTimer = 11;
    static constexpr UINT_PTR kReconnectTimer = 50;  // killed, never started

    ZevereCOposPrinter();
    ~ZevereCOposPrinter() override;

    // Creates the hidden window; the factory destroys the object on failure.
    HRESULT FinalConstruct() override;

    // The statistics lines this object logs (see CDevice::Statistics).
    static constexpr zvservice::StatisticsLines kStatisticsLines{true, false, false, true, true, false};

    HRESULT STDMETHODCALLTYPE GetPropertyNumber(long PropIndex, long* pNumber) override;
    HRESULT STDMETHODCALLTYPE SetPropertyNumber(long PropIndex, long Number) override;
    HRESULT STDMETHODCALLTYPE GetPropertyString(long PropIndex, BSTR* pString) override;
    HRESULT STDMETHODCALLTYPE SetPropertyString(long PropIndex, BSTR String) override;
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
    HRESULT STDMETHODCALLTYPE DirectIO(long Command, long* pData, BSTR* pString, long* pRC) override;
    HRESULT STDMETHODCALLTYPE CompareFirmwareVersion(BSTR FirmwareFileName, long* pResult, long* pRC) override;
    HRESULT STDMETHODCALLTYPE UpdateFirmware(BSTR FirmwareFileName, long* pRC) override;
    HRESULT STDMETHODCALLTYPE ClearPrintArea(long* pRC) override;
    HRESULT STDMETHODCALLTYPE PageModePrint(long Control, long* pRC) override;
    HRESULT STDMETHODCALLTYPE PrintMemoryBitmap(long Station, BSTR Data, long Type, long Width, long Alignment,
                                                long* pRC) override;
    HRESULT STDMETHODCALLTYPE DrawRuledLine(long Station, BSTR PositionList, long LineDirection, long LineWidth,
                                            long LineStyle, long LineColor, long* pRC) override;

    // Operations the print methods build on.
    // Enables or disables under the enable lock (sleeps included).
    void DeviceEnable(bool enable);
    bool DeviceCommEnable(bool enable);
    // DLE EOT 1 and 2 through the report channel; false when the query
    // failed, with its channel code in *channelCode when given.
    bool QueryPrinterStatus(int* channelCode = nullptr);
    void ProcessCommData(std::string& bytes) override;
    void ProcessEvent(const OposEvent& event) override;
    // Text of a method argument: the code page of the printer table in use
    // (the system ANSI one for a table without a known code page), then
    // BinaryConversion.
    std::string InputText(BSTR text) const;

    HWND WindowHandle() const { return m_window.Handle(); }
    int m_outputMode = 0;  // output_mode.h bits; any set bit defers output

    // Shared by the print methods (printer_output.cpp, printer_graphics.cpp).
    bool Claimed() const;
    bool Enabled() const;
    bool Deferred() const { return OutputDeferred(m_outputMode); }
    // The print-job prefix in front of everything pending, then the parsed
    // text, and CR LF when newLine asks for one and the text left its last
    // line open (data ending in LF ends its own line). The pending buffer is replaced only
    // when the whole job was built, so a parse that throws (a negative feed)
    // or a buffer that cannot grow leaves it as it was; 111 with a log line.
    long ComposeJob(const char* method, OposDataParser& parser, const std::string& text, bool sendNow, bool newLine,
                    int& textBytes);
    // Status query, then cover, paper and off-line: 0, or the fault's code
    // (print_fault.h; ResultCodeExtended set with OPOS_E_EXTENDED) with the
    // log line of the failed query or disabledLine. With AsyncMode the
    // output thread asks before each send instead (0 here); without it,
    // 113 while asynchronous output is still outstanding.
    long ReadyToPrint(const char* disabledLine);
    // The same for the calls that are synchronous whatever AsyncMode says
    // (PrintImmediate).
    long ReadyToPrintNow(const char* disabledLine);
    // Sends the pending buffer and empties it. On success signals output
    // completion and returns 0; when the transport fails, logs its code and
    // returns 111 (the buffer is emptied all the same, so a retry prints once).
    // signalComplete false: the bytes are output of earlier calls.
    // With AsyncMode the bytes become one request of the output queue
    // (OutputID set when signalComplete) and the call returns 0 at once.
    long SendPending(const char* method, bool signalComplete = true);
    // Always sent now (PrintImmediate, DirectIO).
    long SendPendingNow(const char* method, bool signalComplete = true);
    // The same for a command object of its own; pending is not touched.
    long SendSeparate(const char* method, const Cmd& commands);
    bool AsyncOutput() const { return HasFlag(DEVFLAG_ASYNC_MODE); }
    void SignalOutputComplete();
    // With FlagWhenIdle set and nothing outstanding: one StatusUpdateEvent
    // PTR_SUE_IDLE, then the flag resets.
    void ReportIdleIfFlagged();

    // Carries text attributes across the calls of a deferred mode.
    OposDataParser m_parser;
    RotationState m_rotation;
    long m_pageModeControl = 0;  // the last PageModePrint control

private:
    friend class zvservice::ServiceShell<ZevereCOposPrinter, IOposPrinter, &IID_IOposPrinter>;
    template <class Body>
    HRESULT Call(const char* name, long* pRC, Body&& body) {
        return zvcom::OposCall("ZevereCOposPrinter", name, ResultCode, pRC, body);
    }
    // The methods that the later printer work fills in answer this meanwhile.
    HRESULT NotServedYet(const char* name, long* pRC);
    long SendFailed(const char* method, int transportCode);
    // The commands put in front of every printed text; the peripheral
    // selection only when the text goes out at once.
    void AppendPrintPrefix(Cmd& commands, bool sendNow) const;

    static const NumberProperty<ZevereCOposPrinter>* FindNumberProperty(long index);
    static const char* NumberPropertyName(long index);
    static const StringProperty<ZevereCOposPrinter>* FindStringProperty(long index);

    bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    LRESULT OnReconnectTimeout(UINT message, UINT_PTR timerId);
    void OnOutputComplete();

    void HandleDataEvent();
    void HandleErrorEvent(const OposEvent& event);
    void HandleStatusUpdateEvent(const OposEvent& event);
    void HandleOutputCompleteEvent(const OposEvent& event);

    // CheckHealth (printer_health_win.cpp): internal asks the printer for
    // its state, external also prints a short test receipt.
    long CheckPrinterHealth(long level);

    // Asynchronous output (printer_async_win.cpp).
    OutputQueue::Hooks OutputHooks();
    // On the output thread: the printer's state, then the bytes.
    OutputQueue::Result SendQueued(const std::string& bytes);
    void QueueOutputComplete(long outputId);
    // Sets the error properties and queues the ErrorEvent; its answer
    // reaches the queue from HandleErrorEvent.
    void ReportOutputError(const OutputQueue::Result& failure);
    // Query and decode under the status lock (the poll timer and the output
    // thread both ask); logs disabledLine for a printer not ready.
    PrintFault ReadPrintFault(const char* disabledLine);

    long ReleaseClaim();
    bool SerialPortPresent() const;
    long ClaimedNumber() const;
    void SetPropertyDefaults();
    // A length in printer dots in MapMode units (truncated).
    long DotsInMapMode(long dots) const;
    void ApplyLineMetrics(const LineMetrics& metrics);
    long SendCharacterSet(long characterSet);
    // Chooses the printer table and the text's code page for a CharacterSet
    // value; false (nothing changed) when the value selects no table.
    bool ChooseCharacterSet(long characterSet);

    CHiddenWindow m_window;
    std::recursive_mutex m_statusLock;
    std::mutex m_enableLock;
    std::mutex m_eventLock;
    std::mutex m_outputCompleteLock;
    long m_openResult = 0;
    PrinterStatusDecoder m_statusDecoder;
    // Kinds (bit 1 << StatusChange::Kind) whose state could not be queued and
    // waits for the first poll once enabled: its refusal is logged once.
    unsigned m_unqueuedKinds = 0;

    // Properties (the flags word holds the boolean ones).
    std::string m_errorString;
    std::string m_pageModeArea;
    std::string m_pageModePrintArea;
    long OutputID = 0;
    long CharacterSet = 0;
    // The printer table CharacterSet selected (ESC t, the settings frame) and
    // the code page the print text is converted to (0: the system ANSI one).
    int m_codeTable = 0;
    int m_codePage = 0;
    long CoverOpen = 0;
    std::atomic<long> FlagWhenIdle{0};  // reset by the output thread
    long ErrorStation = 0;
    long MapMode = 1;
    long RecEmpty = 0;
    long RecLineChars = 48;
    long RecLineHeight = 0;
    long RecLineSpacing = 30;  // printer dots, as are the other line metrics
    long RecLinesToPaperCut = 5;
    long RecLineWidth = 576;  // printer dots, 8 per millimetre
    long RecNearEnd = 0;
    long RecSidewaysMaxChars = 0;
    long RecSidewaysMaxLines = 0;
    long ErrorLevel = 1;
    long RotateSpecial = 1;
    long JrnCartridgeState = PTR_CART_UNKNOWN;
    long SlpCurrentCartridge = 0;
    long MapCharacterSet = 1;
    long PageModeHorizontalPosition = 0;
    long PageModePrintDirection = 0;
    long PageModeStation = 0;
    long PageModeVerticalPosition = 0;
    // Written through the CapRecBold and CapRecUnderline indexes: the emphasis
    // and underline that TransactionPrint restores at the end of a transaction.
    long m_restoreBold = 0;
    long m_restoreUnderline = 0;
    long PowerNotify = 0;
    int m_paperType = 0;
    // Last, so it goes first: its thread uses everything above.
    OutputQueue m_output;
};
