/*
 * Maps the printer's code table numbers to Windows code pages through one fixed table.
 * CodePageOfTable searches that table by table number and TableOfCodePage by code page.
 * ResolveCharacterSet turns a CharacterSet value into a table and a code page.
 * CharacterSetListText lists the values whose code pages the caller can convert.
 * PrepareTextFor858Through850 lets 858 text go through an 850 converter.
 */
#include "svcobj/printer/character_sets.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageUsAscii = 20127;
constexpr int kTableUtf8 = 253;

struct CodeTable {
    int table;
    int codePage;
};

// The tables whose code page is known for sure. The printer's other tables
// (Katakana, MIK, Iran, Latvian, Thai and the like) hold no code page that
// Windows converts to exactly, so text for them keeps the ANSI conversion.
const CodeTable kCodeTables[] = {
    {0, 437},      {2, 850},      {3, 860},      {4, 863},      {5, 865},      {6, 1251},     {7, 866},
    {15, 862},     {16, 1252},    {17, 1253},    {18, 852},     {19, 858},     {22, 864},     {23, 28591},
    {24, 737},     {25, 1257},    {27, 720},     {28, 855},     {29, 857},     {30, 1250},    {31, 775},
    {32, 1254},    {33, 1255},    {34, 1256},    {35, 1258},    {36, 28592},   {37, 28593},   {38, 28594},
    {39, 28595},   {40, 28596},   {41, 28597},   {42, 28598},   {43, 28599},   {44, 28605},   {47, 874},
    {251, 949},    {252, 932},    {253, kCodePageUtf8},         {254, 950},    {255, 936},
};

const CodeTable* TableOfCodePage(int codePage) {
    for (const CodeTable& row : kCodeTables)
        if (row.codePage == codePage) return &row;
    return nullptr;
}

bool IsUposCodePageValue(long value) { return (value >= 400 && value <= 990) || value >= 1000; }

}  // namespace

int CodePageOfTable(int table) {
    for (const CodeTable& row : kCodeTables)
        if (row.table == table) return row.codePage;
    return 0;
}

std::optional<CharacterSetChoice> ResolveCharacterSet(long value, int ansiCodePage) {
    // Raw table numbers are returned as they are, even when their code page is unknown and comes
    // back as 0.
    if (value >= 0 && value <= 255) return CharacterSetChoice{static_cast<int>(value), CodePageOfTable(static_cast<int>(value))};
    if (value == PTR_CS_UNICODE) return CharacterSetChoice{kTableUtf8, kCodePageUtf8};
    if (value == PTR_CS_ASCII) return CharacterSetChoice{0, kCodePageUsAscii};
    // A code page value, or the system's ANSI one, selects something only when it has a row: 1252
    // gives table 16.
    if (value == PTR_CS_ANSI) value = ansiCodePage;
    else if (!IsUposCodePageValue(value)) return std::nullopt;
    if (value == kCodePageUtf8) return std::nullopt;  // Unicode is PTR_CS_UNICODE
    const CodeTable* row = TableOfCodePage(static_cast<int>(value));
    if (row == nullptr) return std::nullopt;
    return CharacterSetChoice{row->table, row->codePage};
}

void PrepareTextFor858Through850(std::u16string& text) {
    for (char16_t& c : text) {
        // Each character is tested once, so a euro turned into U+0131 is not replaced afterwards.
        // A dotless i already in the text is replaced, which leaves 0xD5 to the euro alone.
        if (c == u'\u0131') c = u'\uFFFD';  // not in 858: the replacement
        else if (c == u'\u20AC') c = u'\u0131';  // 850's 0xD5, 858's euro
    }
}

std::string CharacterSetListText(int ansiCodePage, const std::function<bool(int codePage)>& convertible) {
    std::vector<long> values;
    for (const CodeTable& row : kCodeTables) {
        // The UTF-8 row is offered only as PTR_CS_UNICODE, and PTR_CS_ANSI is offered only when
        // the system code page has a row.
        if (row.codePage == kCodePageUtf8 || !convertible(row.codePage)) continue;
        values.push_back(row.codePage);
    }
    if (convertible(kCodePageUtf8)) values.push_back(PTR_CS_UNICODE);
    if (convertible(kCodePageUsAscii)) values.push_back(PTR_CS_ASCII);
    if (TableOfCodePage(ansiCodePage) != nullptr && convertible(ansiCodePage)) values.push_back(PTR_CS_ANSI);
    std::sort(values.begin(), values.end());
    std::string text;
    // Comma-separated with nothing before the first value; empty when nothing converts.
    for (long value : values) text += (text.empty() ? "" : ",") + std::to_string(value);
    return text;
}
