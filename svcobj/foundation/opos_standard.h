#pragma once
// The OPOS standard's constants under their standard names, one header for
// the service objects, sotest and the stand-in Control Object: result,
// state and event codes, property indexes, and the POSPrinter and
// CashDrawer values. The parts live in the headers below.
#include "svcobj/foundation/opos_codes.h"
#include "svcobj/foundation/opos_properties.h"
#include "svcobj/foundation/opos_ptr.h"

// BinaryConversion
constexpr long OPOS_BC_NONE = 0;
constexpr long OPOS_BC_NIBBLE = 1;
constexpr long OPOS_BC_DECIMAL = 2;

// OpenResult values the Control Object sets.
constexpr long OPOS_OR_ALREADYOPEN = 301;
constexpr long OPOS_OR_REGBADNAME = 302;
constexpr long OPOS_OR_REGPROGID = 303;
constexpr long OPOS_OR_CREATE = 304;
constexpr long OPOS_OR_BADIF = 305;
constexpr long OPOS_OR_FAILEDOPEN = 306;
constexpr long OPOS_OR_BADVERSION = 307;

// StatusUpdate values of the CashDrawer device class.
constexpr long CASH_SUE_DRAWERCLOSED = 0;
constexpr long CASH_SUE_DRAWEROPEN = 1;
