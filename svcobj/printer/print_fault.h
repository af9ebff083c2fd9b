#pragma once
// What a print, cut, feed, barcode, bitmap or page-mode call reports when the
// printer is not ready: the result code and, with OPOS_E_EXTENDED, the
// extended code an application branches on (cover open, paper out). The
// printer goes off-line when its cover opens or its paper ends as well, so
// the cause is read before the bare off-line code is chosen.
#include "svcobj/foundation/opos_codes.h"

struct PrintFault {
    long resultCode = OPOS_SUCCESS;
    long extended = 0;  // meaningful only with OPOS_E_EXTENDED
};

// The printer answered its status query: printerStatus is the answer to
// DLE EOT 1, coverOpen and recEmpty the states decoded from DLE EOT 2.
PrintFault FaultFromStatus(int printerStatus, bool coverOpen, bool recEmpty);

// The status query failed with this channel code: a printer that cannot be
// reached (connect or port open failed) is OPOS_E_NOHARDWARE, one that is
// reached but does not answer in time OPOS_E_TIMEOUT, anything else
// OPOS_E_FAILURE.
long FaultFromChannel(int channelCode);

// A word or two for the fault, for ErrorString and CheckHealthText.
const char* FaultName(const PrintFault& fault);
