// The printer's barcode, bitmap, rotation and page-mode methods. What goes
// in the buffer is decided by the portable print engine; this file adds the
// claim and status checks and the sending.
#include "svcobj/printer/printer_service_win.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/printer/barcode.h"
#include "svcobj/printer/bitmap_file_win.h"
#include "svcobj/printer/bitmap_print.h"
#include "svcobj/printer/bmp_decoder.h"
#include "svcobj/foundation/opos_ptr.h"
#include "svcobj/printer/page_mode.h"
#include "svcobj/printer/rotation.h"
#include "svcobj/printer/stored_bitmaps.h"

namespace {

const char* const kSource = "ZevereCOposPrinter";

const LogSource kLog(kSource);
void Fail(const char* method, const std::string& message) {
    kLog.Critical(std::string("Error: ") + method + ": " + message);
}

// The printer needs the time to take in a picture before the next command.
void WaitAfterPicture() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

const char* const kFileMissing = "PrintBitmap:FileName not exist.";

// The log line of a picture the engine refused (106) or could not convert
// (111); the code itself is the method's result.
void ReportPictureRefusal(const char* method, int rc, const std::string& fileName) {
    if (rc == OPOS_E_FAILURE)
        Fail(method, "the picture is too large to convert" + (fileName.empty() ? "" : ": " + fileName));
    else if (rc != OPOS_SUCCESS)
        kLog.Warn(std::string("Warning: ") + method + ": the picture cannot be printed at that width" +
             (fileName.empty() ? "" : ": " + fileName));
}

// False for a file whose pixel rows end before its header says. Windows
// loaders differ on such files (Wine fills the missing rows), and a receipt
// must not print a picture half made of filler.
bool PixelsPresent(const std::string& fileName) {
    HANDLE f = CreateFileA(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return true;  // the loader has read it; nothing to add
    std::uint8_t start[34] = {};  // file header and the start of the picture header
    DWORD got = 0;
    LARGE_INTEGER size{};
    const bool read = ReadFile(f, start, sizeof start, &got, nullptr) && GetFileSizeEx(f, &size);
    CloseHandle(f);
    return !read || BmpRowsPresent(start, got, static_cast<std::uint64_t>(size.QuadPart));
}

// BitmapFile::Load's refusals with their log lines; 0 when the file loaded.
int LoadBitmapFile(const char* method, BitmapFile& file, const std::string& fileName) {
    int rc = file.Load(fileName.c_str());
    if (rc == OPOS_E_NOEXIST) {
        // Reported as the standard's code for a missing file, not as 106.
        Fail(method, kFileMissing);
    } else if (rc != OPOS_SUCCESS) {
        kLog.Warn(std::string("Warning: ") + method + ": not a readable bitmap: " + fileName);
    } else if (!PixelsPresent(fileName)) {
        kLog.Warn(std::string("Warning: ") + method + ": not a readable bitmap (truncated): " + fileName);
        rc = OPOS_E_ILLEGAL;
    }
    return rc;
}

}  // namespace

HRESULT ZevereCOposPrinter::PrintBarCode(long Station, BSTR Data, long Symbology, long Height, long Width,
                                         long Alignment, long TextPosition, long* pRC) {
    return Call("PrintBarCode", pRC, [&]() -> long {
        const std::string data = zvcom::AnsiFromBstr(Data);
        kLog.Trace(">>> PrintBarCode Data:" + data);
        // Like CutPaper, the barcode tests neither claim nor enable: the
        // status query before the send is what refuses a printer not ready.
        if (pRC == nullptr) throw OposError("PrintBarCode: pRC NULL");
        BarCodeRequest request;
        request.station = Station;
        request.data = data;
        request.symbology = Symbology;
        request.height = Height;
        request.width = Width;
        request.alignment = Alignment;
        request.textPosition = TextPosition;
        request.lineDots = PaperWidthDots(m_paperType);
        // Inside a sideways block or a page the symbol is turned with them.
        request.rotation = (m_outputMode & (kOutputSideways | kOutputPageMode)) ? PTR_RP_NORMAL : RotateSpecial;
        // A sideways block makes room along its lines for the longest symbol.
        const bool sideways = (m_outputMode & kOutputSideways) != 0;
        int lengthDots = 0;
        long rc = AppendBarCode(*m_pCmd, static_cast<int>(MapMode), request, sideways ? &lengthDots : nullptr);
        if (rc == OPOS_SUCCESS && sideways) NoteDeferredSymbol(m_rotation, lengthDots);
        if (rc == OPOS_E_ILLEGAL) kLog.Warn("Warning: PrintBarCode: no data, or wider than the paper with the narrowest bars");
        if (rc == OPOS_E_FAILURE) Fail("PrintBarCode", "out of memory for the barcode");
        if (rc != OPOS_SUCCESS) return rc;
        if (!Deferred()) {
            // Refused now, the barcode stays pending and goes out with the next send.
            rc = ReadyToPrint("<<< PrintBarCode device disable");
            if (rc != OPOS_SUCCESS) return rc;
            rc = SendPending("PrintBarCode");
            if (rc != OPOS_SUCCESS) return rc;
        }
        ResultCodeExtended = kPrintBarCodeExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::PrintBitmap(long Station, BSTR FileName, long Width, long Alignment, long* pRC) {
    return Call("PrintBitmap", pRC, [&]() -> long {
        const std::string fileName = zvcom::AnsiFromBstr(FileName);
        kLog.Trace(">>> PrintBitmap FileName:" + fileName + ", Width:" + NumToString(Width) +
              ", Align:" + NumToString(Alignment) + ", Station:" + NumToString(Station));
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        if (Station != PTR_S_RECEIPT) throw OposError("PrintBitmap:Invalid Station");
        if (pRC == nullptr) throw OposError("PrintBitmap:pRC NULL");
        BitmapFile file;
        long rc = LoadBitmapFile("PrintBitmap", file, fileName);
        if (rc != OPOS_SUCCESS) return rc;
        rc = AppendPrintBitmap(*m_pCmd, file.Width(), file.Raster(), Width, Alignment, static_cast<int>(MapMode),
                               m_paperType);
        ReportPictureRefusal("PrintBitmap", static_cast<int>(rc), fileName);
        if (rc != OPOS_SUCCESS) return rc;
        if (!Deferred()) {
            // Refused now, the picture stays pending and goes out with the next send.
            rc = ReadyToPrint("<<< PrintBitmap device disable");
            if (rc != OPOS_SUCCESS) return rc;
            rc = SendPending("PrintBitmap");
            if (rc != OPOS_SUCCESS) return rc;
            if (!AsyncOutput()) WaitAfterPicture();
        }
        ResultCodeExtended = kPrintBitmapExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::SetBitmap(long BitmapNumber, long Station, BSTR FileName, long Width, long Alignment,
                                      long* pRC) {
    return Call("SetBitmap", pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("SetBitmap NULL pointer");
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        CheckSetBitmapArguments(BitmapNumber, Station, Alignment);
        const std::string fileName = zvcom::AnsiFromBstr(FileName);
        BitmapFile file;
        long rc = LoadBitmapFile("SetBitmap", file, fileName);
        // A file that is no readable bitmap is reported as missing here.
        if (rc != OPOS_SUCCESS) return OPOS_E_NOEXIST;
        rc = StoreBitmap(g_storedBitmaps, BitmapNumber, file.Width(), file.Raster(), Width, Alignment,
                         static_cast<int>(MapMode));
        ReportPictureRefusal("SetBitmap", static_cast<int>(rc), fileName);
        if (rc != OPOS_SUCCESS) return rc;
        ResultCodeExtended = kSetBitmapExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::PrintMemoryBitmap(long Station, BSTR Data, long Type, long Width, long Alignment,
                                              long* pRC) {
    return Call("PrintMemoryBitmap", pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        const std::string data = InputText(Data);
        long rc = AppendMemoryPicture(*m_pCmd, Station, data, Type, Width, Alignment, static_cast<int>(MapMode));
        if (rc == OPOS_E_ILLEGAL && Type != PTR_BMT_BMP) {
            kLog.Warn("Warning: PrintMemoryBitmap: unsupported Type " + NumToString(Type));
        } else if (rc == OPOS_E_ILLEGAL) {
            kLog.Warn("Warning: PrintMemoryBitmap: the data is no picture that can be printed (" +
                 NumToString(static_cast<long>(data.size())) + " bytes)");
        } else if (rc != OPOS_SUCCESS) {
            ReportPictureRefusal("PrintMemoryBitmap", static_cast<int>(rc), std::string());
        }
        if (rc != OPOS_SUCCESS) return rc;
        if (!Deferred()) {
            // Refused now, the picture stays pending and goes out with the next send.
            rc = ReadyToPrint("<<< PrintMemoryBitmap device disable");
            if (rc != OPOS_SUCCESS) return rc;
            rc = SendPending("PrintMemoryBitmap");
            if (rc != OPOS_SUCCESS) return rc;
            if (!AsyncOutput()) WaitAfterPicture();
        }
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::SetLogo(long Location, BSTR Data, long* pRC) {
    return Call("SetLogo", pRC, [&]() -> long {
        const long rc = SetLogoData(g_storedBitmaps, Location, InputText(Data), static_cast<int>(MapMode));
        if (rc != OPOS_SUCCESS) Fail("SetLogo", "out of memory for the logo");
        return rc;
    });
}

HRESULT ZevereCOposPrinter::RotatePrint(long Station, long Rotation, long* pRC) {
    return Call("RotatePrint", pRC, [&]() -> long {
        kLog.Trace(">>> RotatePrint:" + NumToString(Rotation));
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        bool sendNow = false;
        long rc = RotatePrintCommands(*m_pCmd, m_outputMode, m_rotation, Station, Rotation,
                                      m_codeTable, sendNow);
        if (rc != OPOS_SUCCESS) {
            Fail("RotatePrint", "the sideways block could not be framed");
            return rc;
        }
        if (sendNow) {
            // Refused now, the framed block stays pending for the next send.
            rc = ReadyToPrint("<<< RotatePrint device disable");
            if (rc != OPOS_SUCCESS) return rc;
            // The block is the output of earlier calls: no output-complete
            // event of its own.
            rc = SendPending("RotatePrint", false);
            if (rc != OPOS_SUCCESS) return rc;
        }
        ResultCodeExtended = kRotatePrintExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::PageModePrint(long Control, long* pRC) {
    return Call("PageModePrint", pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        long rc = ReadyToPrint("<<< PrintZevere device disable");
        if (rc != OPOS_SUCCESS) return rc;
        PageModeSettings settings;
        settings.printArea = m_pageModePrintArea;
        settings.printDirection = PageModePrintDirection;
        settings.horizontalPosition = PageModeHorizontalPosition;
        settings.verticalPosition = PageModeVerticalPosition;
        settings.characterSet = m_codeTable;
        settings.mapMode = static_cast<int>(MapMode);
        EscCmd separate;
        PageModeOutput output = PageModeOutput::Nothing;
        rc = PageModePrintCommands(*m_pCmd, separate, m_outputMode, m_pageModeControl, Control, settings, output);
        if (rc != OPOS_SUCCESS) {
            Fail("PageModePrint", "the page could not be framed");
            return rc;
        }
        switch (output) {
        case PageModeOutput::Nothing: return OPOS_SUCCESS;
        // The page is kept: the next PageModePrint(2) prints it again.
        case PageModeOutput::Pending: return SendSeparate("PageModePrint", *m_pCmd);
        case PageModeOutput::PendingAndClear: return SendPending("PageModePrint");
        case PageModeOutput::Separate: return SendSeparate("PageModePrint", separate);
        }
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::ClearPrintArea(long* pRC) {
    return Call("ClearPrintArea", pRC, [&]() -> long {
        if (pRC == nullptr) throw OposError("PageModePrint NULL pointer");
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        bool sendNow = false;
        long rc = ClearPrintAreaCommands(*m_pCmd, m_outputMode, PageModeStation, sendNow);
        if (rc == OPOS_SUCCESS && sendNow) rc = SendPending("ClearPrintArea");
        if (rc != OPOS_SUCCESS) return rc;
        ResultCodeExtended = kClearPrintAreaExtended;
        return OPOS_SUCCESS;
    });
}

HRESULT ZevereCOposPrinter::DrawRuledLine(long Station, BSTR, long, long, long, long, long* pRC) {
    return Call("DrawRuledLine", pRC, [&]() -> long {
        if (!Claimed()) return OPOS_E_NOTCLAIMED;
        if (!Enabled()) return OPOS_E_DISABLED;
        return DrawRuledLineResult(Station);
    });
}
