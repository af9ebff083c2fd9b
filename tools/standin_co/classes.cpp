// The two stand-in Control Objects as tables: the service object's method
// names in the standard Control Objects' order with the count each minor
// release needs, and every member of the application's interface with its
// standard DISPID and the way it reaches the service object.
#include "control_object.h"

#include "standin_co_h.h"

namespace standin {
namespace {

// Builds a Method member. soMethod is a position in the class's SoName list. args holds one letter
// per argument, read by ConvertArguments: L long, S string, l and s long or string by reference.
// The remaining fields stay zero.
constexpr Member M(DISPID id, int soMethod, const char* args) {
    return {id, Route::Method, soMethod, args, 0, 0, false, 0};
}
// Builds a Property member. propIndex is the service object's property number, passed to its
// Get/SetProperty calls. type is 'L', 'B' or 'S' and picks the conversion. Puts are accepted only
// when writable is true. soMethod is -1 because no SO method name is used.
constexpr Member P(DISPID id, long propIndex, char type, bool writable = false) {
    return {id, Route::Property, -1, "", propIndex, type, writable, 0};
}
// Builds a member the Control Object answers itself, such as ResultCode, State, the descriptions,
// Open or Close, chosen by route.
constexpr Member S(DISPID id, Route route) { return {id, route, -1, "", 0, 0, false, 0}; }
// Builds an SO callback member. eventId is the DISPID fired to the application's sinks; eventId 0
// is answered with the process ID instead of an event.
constexpr Member E(DISPID id, DISPID eventId) { return {id, Route::SoCallback, -1, "", 0, 0, false, eventId}; }

// Members every device class has, DISPIDs 11 to 38.
#define COMMON_MEMBERS                                                                         \
    P(11, 11, 'L', true), P(12, 501, 'L'), P(13, 1000001, 'S'), P(14, 1, 'B'), P(15, 12, 'L'), \
    P(16, 2, 'B', true), P(17, 3, 'B', true), P(18, 4, 'B', true), P(19, 5, 'L'),             \
    P(20, 13, 'L', true), P(21, 14, 'L'), S(22, Route::ResultCode), P(23, 7, 'L'),             \
    S(24, Route::State), S(25, Route::CoDescription), S(26, Route::CoVersion),                 \
    P(27, 1000002, 'S'), P(28, 1000003, 'S'), P(29, 1000004, 'S'), P(30, 8, 'L'),             \
    S(35, Route::Close), S(37, Route::Open)

// The SO... callbacks and the application events they become.
#define CALLBACK_MEMBERS E(1001, 1), E(1002, 2), E(1003, 3), E(1004, 4), E(1005, 5), E(1006, 0)

// The order is binding. Each M entry's soMethod and the fixed positions 1 to 5 in
// control_object.cpp index this list. The second field is an alternative name tried when the first
// is missing, for example Claim for ClaimDevice. Open resolves the list from the top and stops at
// the first name that neither form finds.
const SoName kPrinterNames[] = {
    {L"COFreezeEvents", nullptr}, {L"GetPropertyNumber", nullptr}, {L"SetPropertyNumber", nullptr},
    {L"GetPropertyString", nullptr}, {L"SetPropertyString", nullptr}, {L"OpenService", nullptr},
    {L"CheckHealth", nullptr}, {L"ClaimDevice", L"Claim"}, {L"ClearOutput", nullptr},
    {L"CloseService", L"Close"}, {L"DirectIO", nullptr}, {L"ReleaseDevice", L"Release"},
    {L"BeginInsertion", nullptr}, {L"BeginRemoval", nullptr}, {L"CutPaper", nullptr},
    {L"EndInsertion", nullptr}, {L"EndRemoval", nullptr}, {L"PrintBarCode", nullptr},
    {L"PrintBitmap", nullptr}, {L"PrintImmediate", nullptr}, {L"PrintNormal", nullptr},
    {L"PrintTwoNormal", nullptr}, {L"RotatePrint", nullptr}, {L"SetBitmap", nullptr},
    {L"SetLogo", nullptr}, {L"TransactionPrint", nullptr}, {L"ValidateData", nullptr},
    {L"ChangePrintSide", nullptr}, {L"MarkFeed", nullptr}, {L"ResetStatistics", nullptr},
    {L"RetrieveStatistics", nullptr}, {L"UpdateStatistics", nullptr}, {L"CompareFirmwareVersion", nullptr},
    {L"UpdateFirmware", nullptr}, {L"ClearPrintArea", nullptr}, {L"PageModePrint", nullptr},
    {L"PrintMemoryBitmap", nullptr}, {L"DrawRuledLine", nullptr},
};
// Pairs of (lowest minor release, names needed). Open takes the last pair whose minor is at or
// below the service object's, so minor 9 needs 36 names (up to PageModePrint) and minor 14 needs
// all 38.
const VersionNeed kPrinterNeeds[] = {{0, 25}, {1, 27}, {5, 29}, {8, 32}, {9, 36}, {10, 37}, {13, 38}};

// FindMember scans this table linearly by DISPID, so the first entry with a given DISPID wins. A
// DISPID missing from the table gets DISP_E_MEMBERNOTFOUND.
const Member kPrinterMembers[] = {
    COMMON_MEMBERS,
    CALLBACK_MEMBERS,
    M(31, 6, "L"),         // CheckHealth
    M(32, 7, "L"),         // ClaimDevice
    M(34, 8, ""),          // ClearOutput
    M(36, 10, "Lls"),      // DirectIO
    M(38, 11, ""),         // ReleaseDevice
    M(42, 32, "Sl"),       // CompareFirmwareVersion
    M(43, 33, "S"),        // UpdateFirmware
    M(160, 12, "L"),       // BeginInsertion
    M(161, 13, "L"),       // BeginRemoval
    M(162, 14, "L"),       // CutPaper
    M(163, 15, ""),        // EndInsertion
    M(164, 16, ""),        // EndRemoval
    M(165, 17, "LSLLLLL"), // PrintBarCode
    M(166, 18, "LSLL"),    // PrintBitmap
    M(167, 19, "LS"),      // PrintImmediate
    M(168, 20, "LS"),      // PrintNormal
    M(169, 21, "LSS"),     // PrintTwoNormal
    M(170, 22, "LL"),      // RotatePrint
    M(171, 23, "LLSLL"),   // SetBitmap
    M(172, 24, "LS"),      // SetLogo
    M(173, 25, "LL"),      // TransactionPrint
    M(174, 26, "LS"),      // ValidateData
    M(175, 27, "L"),       // ChangePrintSide
    M(176, 28, "L"),       // MarkFeed
    M(177, 34, ""),        // ClearPrintArea
    M(178, 35, "L"),       // PageModePrint
    M(179, 36, "LSLLL"),   // PrintMemoryBitmap
    M(180, 37, "LSLLLL"),  // DrawRuledLine
    P(50, 8001, 'B', true),   // AsyncMode
    P(51, 8548, 'L'),         // CapCharacterSet
    P(67, 8516, 'B'), P(68, 8517, 'B'), P(69, 8518, 'B'), P(70, 8519, 'B'),  // CapRecBarCode .. CapRecDhigh
    P(71, 8520, 'B'), P(72, 8521, 'B'), P(73, 8522, 'B'), P(74, 8523, 'B'),  // CapRecDwide .. CapRecItalic
    P(75, 8524, 'B'), P(76, 8525, 'B'), P(77, 8526, 'B'), P(78, 8527, 'B'),  // CapRecLeft90 .. CapRecPresent
    P(79, 8528, 'B'), P(80, 8529, 'B'), P(81, 8530, 'B'), P(82, 8531, 'B'),  // CapRecRight90 .. CapRecUnderline
    P(100, 8002, 'L', true),  // CharacterSet
    P(101, 1008001, 'S'),     // CharacterSetList
    P(102, 8003, 'B'),        // CoverOpen
    P(103, 8035, 'L'),        // ErrorLevel
    P(104, 8004, 'L'),        // ErrorStation
    P(105, 1008005, 'S'),     // ErrorString
    P(106, 8005, 'B', true),  // FlagWhenIdle
    P(116, 8013, 'L', true),  // MapMode
    P(118, 8014, 'B'),        // RecEmpty
    P(120, 8016, 'L', true),  // RecLineChars
    P(121, 1008003, 'S'),     // RecLineCharsList
    P(122, 8017, 'L'),        // RecLineHeight
    P(123, 8018, 'L', true),  // RecLineSpacing
    P(124, 8019, 'L'),        // RecLinesToPaperCut
    P(125, 8020, 'L'),        // RecLineWidth
    P(126, 8021, 'B'),        // RecNearEnd
    P(127, 8022, 'L'),        // RecSidewaysMaxChars
    P(128, 8023, 'L'),        // RecSidewaysMaxLines
    P(145, 8552, 'L'),        // CapRecCartridgeSensor
    P(146, 8553, 'L'),        // CapRecColor
    P(147, 8554, 'L'),        // CapRecMarkFeed
    P(195, 8560, 'B'),        // CapRecPageMode
    P(199, 8047, 'L', true),  // PageModeHorizontalPosition
    P(200, 1008012, 'S', true),  // PageModePrintArea
    P(201, 8048, 'L', true),  // PageModePrintDirection
    P(202, 8049, 'L', true),  // PageModeStation
    P(203, 8050, 'L', true),  // PageModeVerticalPosition
    P(204, 8562, 'L'),        // CapRecRuledLine
};

// Only positions 0 to 5 match the printer list. From 6 on the positions differ (CloseService is 8
// here, DirectIO 9), so the drawer's M entries use these positions, not the printer's.
const SoName kDrawerNames[] = {
    {L"COFreezeEvents", nullptr}, {L"GetPropertyNumber", nullptr}, {L"SetPropertyNumber", nullptr},
    {L"GetPropertyString", nullptr}, {L"SetPropertyString", nullptr}, {L"OpenService", nullptr},
    {L"CheckHealth", nullptr}, {L"ClaimDevice", L"Claim"}, {L"CloseService", L"Close"},
    {L"DirectIO", nullptr}, {L"ReleaseDevice", L"Release"}, {L"OpenDrawer", nullptr},
    {L"WaitForDrawerClose", nullptr}, {L"ResetStatistics", nullptr}, {L"RetrieveStatistics", nullptr},
    {L"UpdateStatistics", nullptr}, {L"CompareFirmwareVersion", nullptr}, {L"UpdateFirmware", nullptr},
};
// Minor 0 to 7 needs 13 names (through WaitForDrawerClose), minor 8 needs 16 (through
// UpdateStatistics), and minor 9 and later needs all 18.
const VersionNeed kDrawerNeeds[] = {{0, 13}, {8, 16}, {9, 18}};

// DISPIDs 50 to 52 mean different properties here than in the printer table. Each class resolves
// only against its own table.
const Member kDrawerMembers[] = {
    COMMON_MEMBERS,
    CALLBACK_MEMBERS,
    M(31, 6, "L"),     // CheckHealth
    M(32, 7, "L"),     // ClaimDevice
    M(36, 9, "Lls"),   // DirectIO
    M(38, 10, ""),     // ReleaseDevice
    M(60, 11, ""),     // OpenDrawer
    M(61, 12, "LLLL"), // WaitForDrawerClose
    P(50, 1501, 'B'),  // CapStatus
    P(51, 1001, 'B'),  // DrawerOpened
    P(52, 1502, 'B'),  // CapStatusMultiDrawerDetect
};

// Yields an array's element count at compile time, so the counts in the class tables follow the
// arrays when entries are added.
template <class T, size_t N>
constexpr size_t Count(const T (&)[N]) {
    return N;
}

}  // namespace

// Binds the class identity, the dispatch IID, the events IID and the device class name to the
// tables. The name also forms the registry path in Open and is the first OpenService argument.
const ControlClass kPosPrinterClass = {
    &CLSID_OPOSPOSPrinter, &DIID_IOPOSPOSPrinter, &DIID__IOPOSPOSPrinterEvents, L"POSPrinter",
    kPrinterNames, Count(kPrinterNames), kPrinterNeeds, Count(kPrinterNeeds),
    kPrinterMembers, Count(kPrinterMembers),
};

const ControlClass kCashDrawerClass = {
    &CLSID_OPOSCashDrawer, &DIID_IOPOSCashDrawer, &DIID__IOPOSCashDrawerEvents, L"CashDrawer",
    kDrawerNames, Count(kDrawerNames), kDrawerNeeds, Count(kDrawerNeeds),
    kDrawerMembers, Count(kDrawerMembers),
};

}  // namespace standin
