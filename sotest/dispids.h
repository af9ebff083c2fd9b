/*
 * Collects the dispatch ids that sotest passes when it calls Control Object members. They are
 * grouped as common members, POSPrinter members and the one CashDrawer member. Also kept here are
 * a combined rotation value built from the standard header's constants and the class ids passed
 * when the Control Objects are created.
 */
#pragma once
// Dispatch ids of the standard OPOS Control Objects' members that sotest
// calls (the POSPrinter and CashDrawer type libraries share the common ones).
#include <windows.h>

#include "svcobj/foundation/opos_standard.h"

namespace sotest::dispid {

constexpr DISPID StatusUpdateEvent = 5;
constexpr DISPID BinaryConversion = 11;
constexpr DISPID CheckHealthText = 13;
constexpr DISPID DeviceEnabled = 17;
constexpr DISPID ResultCode = 22;
constexpr DISPID ResultCodeExtended = 23;
constexpr DISPID State = 24;
// The common methods run from 31 to 38; 33 is not listed here.
constexpr DISPID CheckHealth = 31;
constexpr DISPID ClaimDevice = 32;
constexpr DISPID ClearOutput = 34;
constexpr DISPID Close = 35;
constexpr DISPID DirectIO = 36;
constexpr DISPID Open = 37;
constexpr DISPID ReleaseDevice = 38;

// POSPrinter
constexpr DISPID AsyncMode = 50;
// The POSPrinter ids are not in numeric order; each is an independent constant, so their order in
// the file does not matter.
constexpr DISPID CapCharacterSet = 51;
constexpr DISPID CapRecBarCode = 67;  // to CapRecUnderline, 82, in the type library's order
constexpr DISPID CapRecBitmap = 68;
constexpr DISPID CapRecBold = 69;
constexpr DISPID CapRecDhigh = 70;
constexpr DISPID CapRecDwide = 71;
constexpr DISPID CapRecDwideDhigh = 72;
constexpr DISPID CapRecEmptySensor = 73;
constexpr DISPID CapRecItalic = 74;
constexpr DISPID CapRecLeft90 = 75;
constexpr DISPID CapRecNearEndSensor = 76;
constexpr DISPID CapRecPapercut = 77;
constexpr DISPID CapRecPresent = 78;
constexpr DISPID CapRecRight90 = 79;
constexpr DISPID CapRecRotate180 = 80;
constexpr DISPID CapRecStamp = 81;
constexpr DISPID CapRecUnderline = 82;
constexpr DISPID CharacterSet = 100;
constexpr DISPID MapMode = 116;
constexpr DISPID RecLineHeight = 122;
constexpr DISPID RecLineSpacing = 123;
constexpr DISPID RecLinesToPaperCut = 124;
constexpr DISPID RecLineWidth = 125;
constexpr DISPID CapRecCartridgeSensor = 145;
constexpr DISPID CapRecColor = 146;
constexpr DISPID CapRecMarkFeed = 147;
constexpr DISPID CapRecPageMode = 195;
constexpr DISPID PageModeHorizontalPosition = 199;
constexpr DISPID PageModePrintArea = 200;
constexpr DISPID PageModePrintDirection = 201;
constexpr DISPID PageModeVerticalPosition = 203;
constexpr DISPID CapRecRuledLine = 204;
// The printer methods start at 162.
constexpr DISPID CutPaper = 162;
constexpr DISPID PrintBarCode = 165;
constexpr DISPID PrintBitmap = 166;
constexpr DISPID PrintImmediate = 167;
constexpr DISPID PrintNormal = 168;
constexpr DISPID RotatePrint = 170;
constexpr DISPID SetBitmap = 171;
constexpr DISPID TransactionPrint = 173;
constexpr DISPID ValidateData = 174;
constexpr DISPID MarkFeed = 176;
constexpr DISPID PageModePrint = 178;
constexpr DISPID PrintMemoryBitmap = 179;

// CashDrawer
constexpr DISPID OpenDrawer = 60;

}  // namespace sotest::dispid

namespace sotest {

// The standard's constants come from svcobj/foundation/opos_standard.h;
// this one is a combination sotest uses.
constexpr long PTR_RP_LEFT90_BARCODE_BITMAP = PTR_RP_LEFT90 | PTR_RP_BARCODE | PTR_RP_BITMAP;

// The standard Control Objects' class ids.
constexpr CLSID kPosPrinterClassId = {0xCCB90152, 0xB81E, 0x11D2, {0xAB, 0x74, 0x00, 0x40, 0x05, 0x4C, 0x37, 0x19}};
// Differs from kPosPrinterClassId only in its first field.
constexpr CLSID kCashDrawerClassId = {0xCCB90042, 0xB81E, 0x11D2, {0xAB, 0x74, 0x00, 0x40, 0x05, 0x4C, 0x37, 0x19}};

}  // namespace sotest
