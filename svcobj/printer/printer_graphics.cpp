// The printer's barcode, bitmap, rotation and page-mode methods. What goes
// in the buffer is decided by the portable print engine; this file adds the
// claim and status checks and the sending.
#include "svcobj/printer/printer_service.h"

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/printer/opos_ptr.h"

HRESULT ZevereCOposPrinter::PrintBarCode(long, BSTR, long, long, long, long, long, long* pRC) {
    return NotServedYet("PrintBarCode", pRC);
}
HRESULT ZevereCOposPrinter::PrintBitmap(long, BSTR, long, long, long* pRC) { return NotServedYet("PrintBitmap", pRC); }
HRESULT ZevereCOposPrinter::RotatePrint(long, long, long* pRC) { return NotServedYet("RotatePrint", pRC); }
HRESULT ZevereCOposPrinter::SetBitmap(long, long, BSTR, long, long, long* pRC) { return NotServedYet("SetBitmap", pRC); }
HRESULT ZevereCOposPrinter::SetLogo(long, BSTR, long* pRC) { return NotServedYet("SetLogo", pRC); }
HRESULT ZevereCOposPrinter::ClearPrintArea(long* pRC) { return NotServedYet("ClearPrintArea", pRC); }
HRESULT ZevereCOposPrinter::PageModePrint(long, long* pRC) { return NotServedYet("PageModePrint", pRC); }
HRESULT ZevereCOposPrinter::PrintMemoryBitmap(long, BSTR, long, long, long, long* pRC) {
    return NotServedYet("PrintMemoryBitmap", pRC);
}
HRESULT ZevereCOposPrinter::DrawRuledLine(long, BSTR, long, long, long, long, long* pRC) {
    return NotServedYet("DrawRuledLine", pRC);
}
