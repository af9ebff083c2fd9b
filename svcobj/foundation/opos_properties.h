/*
 * Holds property index constants only, grouped as common numbers, common strings, POSPrinter
 * numbers and strings, and CashDrawer numbers. The index value alone is what a property call
 * receives, and within the numeric range and within the string range no two constants here share a
 * value.
 */
#pragma once
// OPOS property indexes with their standard names and values, as the Control
// Objects pass them to Get/SetPropertyNumber and Get/SetPropertyString.
// Numeric indexes are below one million, string indexes one million and above.

// Common numeric properties.
constexpr long PIDX_Claimed = 1;
// The common plain numbers run from 1 to 14 without a gap.
constexpr long PIDX_DataEventEnabled = 2;
constexpr long PIDX_DeviceEnabled = 3;
constexpr long PIDX_FreezeEvents = 4;
constexpr long PIDX_OutputID = 5;
constexpr long PIDX_ResultCode = 6;
constexpr long PIDX_ResultCodeExtended = 7;
constexpr long PIDX_ServiceObjectVersion = 8;
constexpr long PIDX_State = 9;
constexpr long PIDX_AutoDisable = 10;
constexpr long PIDX_BinaryConversion = 11;
constexpr long PIDX_DataCount = 12;
constexpr long PIDX_PowerNotify = 13;
constexpr long PIDX_PowerState = 14;
// The common capabilities start at 501, so plain and capability indexes split at 500.
constexpr long PIDX_CapPowerReporting = 501;
constexpr long PIDX_CapStatisticsReporting = 502;
constexpr long PIDX_CapUpdateStatistics = 503;
constexpr long PIDX_CapCompareFirmwareVersion = 504;
constexpr long PIDX_CapUpdateFirmware = 505;

// Common string properties.
constexpr long PIDX_CheckHealthText = 1000001;
constexpr long PIDX_DeviceDescription = 1000002;
constexpr long PIDX_DeviceName = 1000003;
constexpr long PIDX_ServiceObjectDescription = 1000004;

// POS printer numeric properties.
constexpr long PIDXPtr_AsyncMode = 8001;
// Printer numbers start at 8001 and skip values (8005 to 8013, 8023 to 8035). Only the listed ones
// are defined here, so a new property takes its standard value, not the next free number.
constexpr long PIDXPtr_CharacterSet = 8002;
constexpr long PIDXPtr_CoverOpen = 8003;
constexpr long PIDXPtr_ErrorStation = 8004;
constexpr long PIDXPtr_FlagWhenIdle = 8005;
constexpr long PIDXPtr_MapMode = 8013;
constexpr long PIDXPtr_RecEmpty = 8014;
constexpr long PIDXPtr_RecLetterQuality = 8015;
constexpr long PIDXPtr_RecLineChars = 8016;
constexpr long PIDXPtr_RecLineHeight = 8017;
constexpr long PIDXPtr_RecLineSpacing = 8018;
constexpr long PIDXPtr_RecLinesToPaperCut = 8019;
constexpr long PIDXPtr_RecLineWidth = 8020;
constexpr long PIDXPtr_RecNearEnd = 8021;
constexpr long PIDXPtr_RecSidewaysMaxChars = 8022;
constexpr long PIDXPtr_RecSidewaysMaxLines = 8023;
constexpr long PIDXPtr_ErrorLevel = 8035;
constexpr long PIDXPtr_RotateSpecial = 8036;
constexpr long PIDXPtr_JrnCartridgeState = 8038;
constexpr long PIDXPtr_SlpCurrentCartridge = 8044;
constexpr long PIDXPtr_MapCharacterSet = 8045;
constexpr long PIDXPtr_PageModeDescriptor = 8046;
constexpr long PIDXPtr_PageModeHorizontalPosition = 8047;
constexpr long PIDXPtr_PageModePrintDirection = 8048;
constexpr long PIDXPtr_PageModeStation = 8049;
constexpr long PIDXPtr_PageModeVerticalPosition = 8050;
// Printer capabilities start at 8504, above 8500, while the plain printer indexes stay below it;
// this matches the 500 split of the common group.
constexpr long PIDXPtr_CapCoverSensor = 8504;
constexpr long PIDXPtr_CapRec2Color = 8515;
constexpr long PIDXPtr_CapRecBarCode = 8516;
constexpr long PIDXPtr_CapRecBitmap = 8517;
constexpr long PIDXPtr_CapRecBold = 8518;
constexpr long PIDXPtr_CapRecDhigh = 8519;
constexpr long PIDXPtr_CapRecDwide = 8520;
constexpr long PIDXPtr_CapRecDwideDhigh = 8521;
constexpr long PIDXPtr_CapRecEmptySensor = 8522;
constexpr long PIDXPtr_CapRecItalic = 8523;
constexpr long PIDXPtr_CapRecLeft90 = 8524;
constexpr long PIDXPtr_CapRecNearEndSensor = 8525;
constexpr long PIDXPtr_CapRecPapercut = 8526;
constexpr long PIDXPtr_CapRecPresent = 8527;
constexpr long PIDXPtr_CapRecRight90 = 8528;
constexpr long PIDXPtr_CapRecRotate180 = 8529;
constexpr long PIDXPtr_CapRecStamp = 8530;
constexpr long PIDXPtr_CapRecUnderline = 8531;
constexpr long PIDXPtr_CapCharacterSet = 8548;
constexpr long PIDXPtr_CapTransaction = 8549;
constexpr long PIDXPtr_CapRecCartridgeSensor = 8552;
constexpr long PIDXPtr_CapRecColor = 8553;
constexpr long PIDXPtr_CapRecMarkFeed = 8554;
constexpr long PIDXPtr_CapMapCharacterSet = 8558;
constexpr long PIDXPtr_CapRecPageMode = 8560;
constexpr long PIDXPtr_CapRecRuledLine = 8562;

// POS printer string properties.
constexpr long PIDXPtr_CharacterSetList = 1008001;
// Printer strings are 1000000 plus a number from 8001. For example, 1008003 − 1000000 = 8003, the
// same offset as PIDXPtr_CoverOpen, and only the million tells the two apart.
constexpr long PIDXPtr_JrnLineCharsList = 1008002;
constexpr long PIDXPtr_RecLineCharsList = 1008003;
constexpr long PIDXPtr_SlpLineCharsList = 1008004;
constexpr long PIDXPtr_ErrorString = 1008005;
constexpr long PIDXPtr_FontTypefaceList = 1008006;
constexpr long PIDXPtr_RecBarCodeRotationList = 1008007;
constexpr long PIDXPtr_SlpBarCodeRotationList = 1008008;
constexpr long PIDXPtr_RecBitmapRotationList = 1008009;
constexpr long PIDXPtr_SlpBitmapRotationList = 1008010;
constexpr long PIDXPtr_PageModeArea = 1008011;
constexpr long PIDXPtr_PageModePrintArea = 1008012;

// Cash drawer numeric properties.
constexpr long PIDXCash_DrawerOpened = 1001;
// Cash drawer numbers start at 1001, with capabilities from 1501, the same 500 split.
constexpr long PIDXCash_CapStatus = 1501;
constexpr long PIDXCash_CapStatusMultiDrawerDetect = 1502;
