// The printer's text and paper methods: PrintNormal, PrintImmediate,
// TransactionPrint, ValidateData, CutPaper, MarkFeed, DirectIO and the
// methods of stations this printer does not have.
#include "svcobj/printer/printer_service.h"

#include "svcobj/com/bstr_text.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/numtext.h"
#include "svcobj/printer/opos_ptr.h"

// Each of these entry points ignores every argument except pRC and passes its own method name with
// pRC to NotServedYet, so the caller gets whatever that helper reports.
HRESULT ZevereCOposPrinter::BeginInsertion(long, long* pRC) { return NotServedYet("BeginInsertion", pRC); }
HRESULT ZevereCOposPrinter::BeginRemoval(long, long* pRC) { return NotServedYet("BeginRemoval", pRC); }
// The cut percentage is never read here.
HRESULT ZevereCOposPrinter::CutPaper(long, long* pRC) { return NotServedYet("CutPaper", pRC); }
HRESULT ZevereCOposPrinter::EndInsertion(long* pRC) { return NotServedYet("EndInsertion", pRC); }
HRESULT ZevereCOposPrinter::EndRemoval(long* pRC) { return NotServedYet("EndRemoval", pRC); }
HRESULT ZevereCOposPrinter::PrintImmediate(long, BSTR, long* pRC) { return NotServedYet("PrintImmediate", pRC); }
// The station and data go unused, so this body composes and sends nothing.
HRESULT ZevereCOposPrinter::PrintNormal(long, BSTR, long* pRC) { return NotServedYet("PrintNormal", pRC); }
HRESULT ZevereCOposPrinter::PrintTwoNormal(long, BSTR, BSTR, long* pRC) { return NotServedYet("PrintTwoNormal", pRC); }
HRESULT ZevereCOposPrinter::TransactionPrint(long, long, long* pRC) { return NotServedYet("TransactionPrint", pRC); }
HRESULT ZevereCOposPrinter::ValidateData(long, BSTR, long* pRC) { return NotServedYet("ValidateData", pRC); }
HRESULT ZevereCOposPrinter::ChangePrintSide(long, long* pRC) { return NotServedYet("ChangePrintSide", pRC); }
HRESULT ZevereCOposPrinter::MarkFeed(long, long* pRC) { return NotServedYet("MarkFeed", pRC); }
// The command, data and string arguments are neither read nor written here; only pRC is passed on.
HRESULT ZevereCOposPrinter::DirectIO(long, long*, BSTR*, long* pRC) { return NotServedYet("DirectIO", pRC); }
