/*
 * Holds POSPrinter constants only, grouped by the method or property they go with. Several groups
 * reuse the same numbers: alignment and barcode text values, page mode and print direction, and
 * extended codes and the PTR_BCS_ values 201 to 207. A value is therefore read by the parameter it
 * arrives in, and aliases that share one value cannot both be case labels of one switch.
 */
#pragma once
// POSPrinter constants of the OPOS standard, under their standard names.

// Stations
constexpr long PTR_S_JOURNAL = 1;
// Stations are single bits (journal 1, receipt 2, slip 4), and each pair is their OR: 3 = 1|2, 6 =
// 2|4.
constexpr long PTR_S_RECEIPT = 2;
constexpr long PTR_S_SLIP = 4;
constexpr long PTR_S_JOURNAL_RECEIPT = 3;
constexpr long PTR_S_JOURNAL_SLIP = 5;
constexpr long PTR_S_RECEIPT_SLIP = 6;
// The TWO_ forms set 0x8000 on top of a pair: 0x8006 = 0x8000 | PTR_S_RECEIPT_SLIP.
constexpr long PTR_TWO_RECEIPT_JOURNAL = 0x8003;
constexpr long PTR_TWO_SLIP_JOURNAL = 0x8005;
constexpr long PTR_TWO_SLIP_RECEIPT = 0x8006;

// CapCharacterSet and CharacterSet
constexpr long PTR_CCS_ALPHA = 1;
constexpr long PTR_CCS_KANA = 10;
constexpr long PTR_CCS_KANJI = 11;
constexpr long PTR_CCS_UNICODE = 997;
constexpr long PTR_CCS_ASCII = 998;
// PTR_CS_UNICODE and PTR_CS_ASCII equal their PTR_CCS_ counterparts, 997 and 998.
constexpr long PTR_CS_UNICODE = 997;
constexpr long PTR_CS_ASCII = 998;
// WINDOWS and ANSI are two names for 999.
constexpr long PTR_CS_WINDOWS = 999;
constexpr long PTR_CS_ANSI = 999;

// ErrorLevel
constexpr long PTR_EL_NONE = 1;
constexpr long PTR_EL_RECOVERABLE = 2;
constexpr long PTR_EL_FATAL = 3;

// MapMode
constexpr long PTR_MM_DOTS = 1;
constexpr long PTR_MM_TWIPS = 2;
constexpr long PTR_MM_ENGLISH = 3;
constexpr long PTR_MM_METRIC = 4;

// Cartridge states
constexpr long PTR_CART_UNKNOWN = 0x10000000;

// CutPaper
constexpr long PTR_CP_FULLCUT = 100;

// PrintBarCode alignment and text position
constexpr long PTR_BC_LEFT = -1;
constexpr long PTR_BC_CENTER = -2;
constexpr long PTR_BC_RIGHT = -3;
constexpr long PTR_BC_TEXT_NONE = -11;
constexpr long PTR_BC_TEXT_ABOVE = -12;
constexpr long PTR_BC_TEXT_BELOW = -13;

// PrintBarCode symbologies
constexpr long PTR_BCS_UPCA = 101;
constexpr long PTR_BCS_UPCE = 102;
constexpr long PTR_BCS_JAN8 = 103;
// The JAN and EAN names share 103 and 104.
constexpr long PTR_BCS_EAN8 = 103;
constexpr long PTR_BCS_JAN13 = 104;
constexpr long PTR_BCS_EAN13 = 104;
constexpr long PTR_BCS_TF = 105;
constexpr long PTR_BCS_ITF = 106;
constexpr long PTR_BCS_Codabar = 107;
constexpr long PTR_BCS_Code39 = 108;
constexpr long PTR_BCS_Code93 = 109;
constexpr long PTR_BCS_Code128 = 110;
constexpr long PTR_BCS_UPCA_S = 111;
constexpr long PTR_BCS_UPCE_S = 112;
constexpr long PTR_BCS_UPCD1 = 113;
constexpr long PTR_BCS_UPCD2 = 114;
constexpr long PTR_BCS_UPCD3 = 115;
constexpr long PTR_BCS_UPCD4 = 116;
constexpr long PTR_BCS_UPCD5 = 117;
constexpr long PTR_BCS_EAN8_S = 118;
constexpr long PTR_BCS_EAN13_S = 119;
constexpr long PTR_BCS_EAN128 = 120;
constexpr long PTR_BCS_OCRA = 121;
constexpr long PTR_BCS_OCRB = 122;
constexpr long PTR_BCS_Code128_Parsed = 123;
constexpr long PTR_BCS_GS1DATABAR = 131;
constexpr long PTR_BCS_GS1DATABAR_E = 132;
constexpr long PTR_BCS_GS1DATABAR_S = 133;
constexpr long PTR_BCS_GS1DATABAR_E_S = 134;
// Symbologies come in three ranges: 101 to 134 with gaps, 201 to 207, and 501.
constexpr long PTR_BCS_PDF417 = 201;
constexpr long PTR_BCS_MAXICODE = 202;
constexpr long PTR_BCS_DATAMATRIX = 203;
constexpr long PTR_BCS_QRCODE = 204;
constexpr long PTR_BCS_UQRCODE = 205;
constexpr long PTR_BCS_AZTEC = 206;
constexpr long PTR_BCS_UPDF417 = 207;
constexpr long PTR_BCS_OTHER = 501;

// PrintBitmap width and alignment
// SetLogo locations.
constexpr long PTR_L_TOP = 1;
constexpr long PTR_L_BOTTOM = 2;
// Bitmap alignment reuses the barcode values -1 to -3, and PTR_BM_ASIS (-11) equals
// PTR_BC_TEXT_NONE.
constexpr long PTR_BM_ASIS = -11;
constexpr long PTR_BM_LEFT = -1;
constexpr long PTR_BM_CENTER = -2;
constexpr long PTR_BM_RIGHT = -3;

// PrintMemoryBitmap type
constexpr long PTR_BMT_BMP = 1;

// RotatePrint
constexpr long PTR_RP_NORMAL = 0x0001;
// Rotations use the low bits (0x0101 to 0x0103), while barcode and bitmap are single higher bits.
// So 0x0101 | 0x1000 = 0x1101 can be split again by masking.
constexpr long PTR_RP_RIGHT90 = 0x0101;
constexpr long PTR_RP_LEFT90 = 0x0102;
constexpr long PTR_RP_ROTATE180 = 0x0103;
constexpr long PTR_RP_BARCODE = 0x1000;
constexpr long PTR_RP_BITMAP = 0x2000;

// MarkFeed
constexpr long PTR_MF_TO_TAKEUP = 1;
// The MarkFeed values are separate bits: 1, 2, 4 and 8.
constexpr long PTR_MF_TO_CUTTER = 2;
constexpr long PTR_MF_TO_CURRENT_TOF = 4;
constexpr long PTR_MF_TO_NEXT_TOF = 8;

// TransactionPrint
constexpr long PTR_TP_TRANSACTION = 11;
constexpr long PTR_TP_NORMAL = 12;

// PageModePrint and PageModePrintDirection
constexpr long PTR_PM_PAGE_MODE = 1;
constexpr long PTR_PM_PRINT_SAVE = 2;
constexpr long PTR_PM_NORMAL = 3;
constexpr long PTR_PM_CANCEL = 4;
// Print directions reuse 1 to 4, like the page mode values above.
constexpr long PTR_PD_LEFT_TO_RIGHT = 1;
constexpr long PTR_PD_BOTTOM_TO_TOP = 2;
constexpr long PTR_PD_RIGHT_TO_LEFT = 3;
constexpr long PTR_PD_TOP_TO_BOTTOM = 4;

// StatusUpdateEvent
constexpr long PTR_SUE_COVER_OPEN = 11;
// Status updates pair each open or empty state with its OK: cover 11/12, paper 21 to 29 in threes
// per station, and station covers 60 to 65.
constexpr long PTR_SUE_COVER_OK = 12;
constexpr long PTR_SUE_JRN_EMPTY = 21;
constexpr long PTR_SUE_JRN_NEAREMPTY = 22;
constexpr long PTR_SUE_JRN_PAPEROK = 23;
constexpr long PTR_SUE_REC_EMPTY = 24;
constexpr long PTR_SUE_REC_NEAREMPTY = 25;
constexpr long PTR_SUE_REC_PAPEROK = 26;
constexpr long PTR_SUE_SLP_EMPTY = 27;
constexpr long PTR_SUE_SLP_NEAREMPTY = 28;
constexpr long PTR_SUE_SLP_PAPEROK = 29;
constexpr long PTR_SUE_JRN_COVER_OPEN = 60;
constexpr long PTR_SUE_JRN_COVER_OK = 61;
constexpr long PTR_SUE_REC_COVER_OPEN = 62;
constexpr long PTR_SUE_REC_COVER_OK = 63;
constexpr long PTR_SUE_SLP_COVER_OPEN = 64;
constexpr long PTR_SUE_SLP_COVER_OK = 65;
constexpr long PTR_SUE_IDLE = 1001;

// ResultCodeExtended for OPOS_E_EXTENDED
constexpr long OPOS_EPTR_COVER_OPEN = 201;
// Extended codes 201 to 207 have the same numbers as PTR_BCS_PDF417 through PTR_BCS_UPDF417.
constexpr long OPOS_EPTR_JRN_EMPTY = 202;
constexpr long OPOS_EPTR_REC_EMPTY = 203;
constexpr long OPOS_EPTR_SLP_EMPTY = 204;
constexpr long OPOS_EPTR_SLP_FORM = 205;
constexpr long OPOS_EPTR_TOOBIG = 206;
constexpr long OPOS_EPTR_BADFORMAT = 207;
