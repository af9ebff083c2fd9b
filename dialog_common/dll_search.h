#pragma once
// The programs' own DLL search, set first thing in wWinMain: DLLs loaded by
// name come from the program's folder or the system's, never from the
// current folder or PATH, where anyone may have left a file of that name.
namespace dialogs {
void RestrictDllSearch();
}
