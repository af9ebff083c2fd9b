#pragma once
// Character sets: the printer's code tables (ESC t numbers of this printer
// family, the numbering cfgtool and the registry's CodePage use), the code
// page each one holds, and how a CharacterSet value chooses one of them.
#include <functional>
#include <optional>
#include <string>

#include "svcobj/foundation/opos_ptr.h"

// The code page of a printer table; 0 for a table whose code page is not known.
int CodePageOfTable(int table);

// What a CharacterSet value selects: the printer table for ESC t (and for the
// settings frame), and the code page the application's text is converted to
// (0: none known, the system ANSI code page as before).
struct CharacterSetChoice {
    int table = 0;
    int codePage = 0;
};

// 0 to 255 are the printer's own table numbers; the UPOS values are a code
// page with a table of its own (400 to 990, Windows code pages from 1000),
// PTR_CS_UNICODE (the UTF-8 table), PTR_CS_ASCII (PC437 holding only 0x20 to
// 0x7F) and PTR_CS_ANSI (the table of the system's ANSI code page). Nothing
// for a value that selects no table.
std::optional<CharacterSetChoice> ResolveCharacterSet(long value, int ansiCodePage);

// Code page 858 is 850 with the euro sign at 0xD5, where 850 has the dotless
// i. A system without 858 converts text prepared this way through 850.
constexpr int kCodePage858 = 858;
constexpr int kCodePage850 = 850;
void PrepareTextFor858Through850(std::u16string& text);

// CharacterSetList: the UPOS values that select a table, in ascending order,
// keeping those whose code page the system can convert to.
std::string CharacterSetListText(int ansiCodePage, const std::function<bool(int codePage)>& convertible);
