#pragma once
// What both dialog programs export from their executables (named in each
// program's .def file): BaseGetPOText and the UTF-16 port functions.
#include <windows.h>

#include <span>

#include "dialog_common/po_text.h"
#include "dialog_common/port_names.h"

extern "C" {
int __cdecl BaseGetPOText(const char* name, wchar_t* buffer);
void* __cdecl enumPrinterPorts(int* count);
int __cdecl EnumPortsWdm(dialogs::SSerInfo** list);
dialogs::SSerInfo* __cdecl ReleaseSSerInfo(dialogs::SSerInfo* list);
int __cdecl isCOM(const wchar_t* name);
int __cdecl isLPT(const wchar_t* name);
int __cdecl isPhysicalCOM(const wchar_t* name, dialogs::SSerInfo* list);
int __cdecl wcharIsDigit(wchar_t ch);
}

namespace dialogs {

// BaseGetPOText of a program with its own rows: the language is taken from
// GetSystemDefaultLangID on the first call and kept.
int GetPoText(std::span<const PoTextRow> programRows, const char* name, wchar_t* buffer);

// The spooler's ports (PORT_INFO_2W) as enumPrinterPorts returns them; free
// with ReleasePorts.
void ReleasePorts(void* ports);

}  // namespace dialogs
