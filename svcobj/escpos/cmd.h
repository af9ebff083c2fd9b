#pragma once
// The printer command set: a growable byte buffer and the operations that
// append ESC/POS commands to it. Every byte the driver sends to a printer is
// produced here; the rest of the driver names the operations.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "svcobj/escpos/pixel_view.h"

class Cmd {
public:
    Cmd();
    virtual ~Cmd();
    Cmd(const Cmd&) = delete;
    Cmd& operator=(const Cmd&) = delete;

    // 0, or 111 (OPOS_E_FAILURE) with the buffer unchanged when it cannot grow.
    int Append(const void* bytes, int count);
    void Clear() {
        m_length = 0;
        m_failed = false;
    }
    // A step since the last Clear was refused (no memory, or a length the
    // command cannot carry): what a builder made here is not whole.
    bool Failed() const { return m_failed; }
    // Marks a refused step; the buffer keeps what it had. Returns 111.
    int Refuse();
    // Exchanges the contents, failure marks included; never fails.
    void Swap(Cmd& other);
    const std::uint8_t* Data() const { return m_data; }
    int Length() const { return m_length; }
    int Capacity() const { return m_capacity; }

    // Operations in their fixed order; each returns 0 or 111.
    virtual int Initialize() = 0;
    virtual int RequestPrinterIds() = 0;
    virtual int RequestPrinterInfo() = 0;
    virtual int SetEmphasized(int n) = 0;
    virtual int SelectPeripheral(int n) = 0;
    virtual int SelectCodeTable(int n) = 0;
    virtual int SetParameterBlock(int a, int b, int c, int d) = 0;
    virtual int SetDoubleStrike(int n) = 0;
    virtual int SetUnderline(int n) = 0;
    virtual int SetCharacterSize(int n) = 0;
    virtual int FeedDots(int n) = 0;
    virtual int FeedLines(int n) = 0;
    virtual int SelectInternationalSet(int n) = 0;
    virtual int SetUpsideDown(int n) = 0;
    virtual int SetRotate90(int n) = 0;
    virtual int NoOperation(int ignored) = 0;
    virtual int SelectFont(int n) = 0;
    virtual int SetLeftMargin(int nL, int nH) = 0;
    virtual int SetPrintAreaWidth(int nL, int nH) = 0;
    // 255, 254, 253: multi-byte character modes; anything else: single-byte.
    virtual int SelectCharacterMode(int set) = 0;
    virtual int SetLineSpacing(int n) = 0;
    virtual int SetJustification(int n) = 0;
    virtual int FullCut() = 0;
    virtual int PartialCut() = 0;
    virtual int NewLine() = 0;
    virtual int FeedBlankLines(int count) = 0;
    virtual int SetAbsolutePosition(int nL, int nH) = 0;
    virtual int SetPageVerticalPosition(int nL, int nH) = 0;
    virtual int SelectStandardMode() = 0;
    virtual int SelectPageMode() = 0;
    virtual int PrintPage() = 0;
    virtual int SetPrintArea(int x, int y, int dx, int dy) = 0;
    // OPOS rotation (PTR_RP_*) to the page-mode print direction.
    virtual int SetPrintDirection(int rotation) = 0;
    // The bitmap printed width dots wide (scaled when it differs from its own).
    virtual int PrintRaster(const PixelView& bitmap, int width) = 0;
    // The same for pictures stored bottom row first.
    virtual int PrintRasterBottomUp(const PixelView& bitmap, int width) = 0;
    virtual int SetHriPosition(int position) = 0;
    virtual int SetBarCodeHeight(int n) = 0;
    virtual int SetBarCodeWidth(int n) = 0;
    // m is the ESC/POS symbology byte. Refused data raises OposError.
    virtual int PrintUpcBarCode(std::string_view data, int m) = 0;
    virtual int PrintEanBarCode(std::string_view data, int m) = 0;
    virtual int PrintCode93BarCode(std::string_view data, int m) = 0;
    virtual int PrintItfBarCode(std::string_view data, int m) = 0;
    virtual int PrintCodabarBarCode(std::string_view data, int m) = 0;
    virtual int PrintOtherBarCode(std::string_view data, int m) = 0;
    virtual int PrintCode128BarCode(std::string_view data, int m) = 0;
    virtual int SetPdf417ModuleWidth(int n) = 0;
    virtual int SetPdf417RowHeight(int n) = 0;
    virtual int PrintPdf417(std::string_view data) = 0;
    virtual int SetQrModuleSize(int n) = 0;
    virtual int SetQrErrorCorrection(int n) = 0;
    virtual int PrintQrCode(std::string_view data, int ignored) = 0;
    virtual int GeneratePulseRealtime(int fn, int m, int t) = 0;
    virtual int GeneratePulse(int m, int t1, int t2) = 0;
    virtual int RequestAllStatus() = 0;
    virtual int RequestPrinterStatus() = 0;
    virtual int RequestOfflineStatus() = 0;
    virtual int RequestErrorStatus() = 0;
    virtual int RequestPaperStatus() = 0;
    // Feeds the last printed line past the cutter, then cuts (GS V 65/66 0):
    // the printer knows its own distance from head to cutter.
    virtual int FeedToCutterAndCut(bool partial) = 0;
    // PDF417 data columns (GS ( k fn 65); 0 lets the printer choose, as it
    // does after a reset. n outside 0..30 becomes 0.
    virtual int SetPdf417Columns(int n) = 0;

protected:
    // Drops bytes appended after length (never grows the buffer).
    void TruncateTo(int length) {
        if (length >= 0 && length < m_length) m_length = length;
    }

private:
    std::uint8_t* m_data;
    int m_length;
    int m_capacity;
    bool m_failed = false;
};

class EscCmd : public Cmd {
public:
    int Initialize() override;
    int RequestPrinterIds() override;
    int RequestPrinterInfo() override;
    int SetEmphasized(int n) override;
    int SelectPeripheral(int n) override;
    int SelectCodeTable(int n) override;
    int SetParameterBlock(int a, int b, int c, int d) override;
    int SetDoubleStrike(int n) override;
    int SetUnderline(int n) override;
    int SetCharacterSize(int n) override;
    int FeedDots(int n) override;
    int FeedLines(int n) override;
    int SelectInternationalSet(int n) override;
    int SetUpsideDown(int n) override;
    int SetRotate90(int n) override;
    int NoOperation(int ignored) override;
    int SelectFont(int n) override;
    int SetLeftMargin(int nL, int nH) override;
    int SetPrintAreaWidth(int nL, int nH) override;
    int SelectCharacterMode(int set) override;
    int SetLineSpacing(int n) override;
    int SetJustification(int n) override;
    int FullCut() override;
    int PartialCut() override;
    int NewLine() override;
    int FeedBlankLines(int count) override;
    int SetAbsolutePosition(int nL, int nH) override;
    int SetPageVerticalPosition(int nL, int nH) override;
    int SelectStandardMode() override;
    int SelectPageMode() override;
    int PrintPage() override;
    int SetPrintArea(int x, int y, int dx, int dy) override;
    int SetPrintDirection(int rotation) override;
    int PrintRaster(const PixelView& bitmap, int width) override;
    int PrintRasterBottomUp(const PixelView& bitmap, int width) override;
    int SetHriPosition(int position) override;
    int SetBarCodeHeight(int n) override;
    int SetBarCodeWidth(int n) override;
    int PrintUpcBarCode(std::string_view data, int m) override;
    int PrintEanBarCode(std::string_view data, int m) override;
    int PrintCode93BarCode(std::string_view data, int m) override;
    int PrintItfBarCode(std::string_view data, int m) override;
    int PrintCodabarBarCode(std::string_view data, int m) override;
    int PrintOtherBarCode(std::string_view data, int m) override;
    int PrintCode128BarCode(std::string_view data, int m) override;
    int SetPdf417ModuleWidth(int n) override;
    int SetPdf417RowHeight(int n) override;
    int PrintPdf417(std::string_view data) override;
    int SetQrModuleSize(int n) override;
    int SetQrErrorCorrection(int n) override;
    int PrintQrCode(std::string_view data, int ignored) override;
    int GeneratePulseRealtime(int fn, int m, int t) override;
    int GeneratePulse(int m, int t1, int t2) override;
    int RequestAllStatus() override;
    int RequestPrinterStatus() override;
    int RequestOfflineStatus() override;
    int RequestErrorStatus() override;
    int RequestPaperStatus() override;
    int FeedToCutterAndCut(bool partial) override;
    int SetPdf417Columns(int n) override;

private:
    int Raster(const PixelView& bitmap, int width, bool bottomUp);
    int OneDimensional(std::string_view data, int m, bool limitLength, bool checkData);
};

// The one way to add to a pending buffer all or nothing. build(part) writes
// into a fresh buffer and returns its own refusal (an OPOS code; 0 for
// none); a refused append or command marks the buffer instead. Only a whole
// part reaches pending: 0, or the code with pending as it was. An exception
// from build leaves pending as it was too.
template <class Build>
int AppendWhole(Cmd& pending, Build&& build) {
    EscCmd part;
    if (const int rc = build(part)) return rc;
    if (part.Failed()) return part.Refuse();
    return pending.Append(part.Data(), part.Length());
}

// The same for a new content of pending (build copies pending in where it
// belongs): it replaces pending only when whole.
template <class Build>
int ReplaceWhole(Cmd& pending, Build&& build) {
    EscCmd whole;
    if (const int rc = build(whole)) return rc;
    if (whole.Failed()) return whole.Refuse();
    pending.Swap(whole);
    return 0;
}

// Level-5 hex dump of a command buffer to the process log.
void dumpCmd(const Cmd& cmd);
